// SPDX-License-Identifier: MIT
// Archives of a game's songs (RAR 4 and 5, ZIP, 7z, recognised by content): read in one pass
// from memory, every music member's bytes kept. Nothing is ever unpacked to disk, so no member
// name can write anywhere; what a real set never holds is refused or skipped with its reason.
// Touches no engine and no process-wide state: safe on any thread, several at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace tonvex {

// An SPC file is its 64 KB snapshot and header ($10200 bytes) plus an xid6 tag, whose real
// ones are a few hundred bytes; 64 KB of tag is far more than any has.
inline constexpr uint64_t kMaxSpcFileBytes = 0x10200 + (uint64_t{64} << 10);
// Far more entries (songs, text files, folders) than any game's set.
inline constexpr size_t kMaxArchiveEntries = 4096;

// What one pass decompresses at most. What is no music (a text file, a picture, a member
// skipped) is still decompressed on the way to the songs after it in a solid archive; no real
// set holds near the limit of it. All the music of an archive is held at once; 4,096 ordinary
// SPC files fit.
struct ArchiveLimits {
    uint64_t otherBytes = uint64_t{16} << 20;
    uint64_t musicBytes = uint64_t{512} << 20;
};

using SharedBytes = std::shared_ptr<const std::vector<uint8_t>>;

struct ArchiveMember {
    // As the archive stores it: UTF-8 where the archive says the name is Unicode (whatever the
    // program's locale), otherwise its bytes unchanged, as file names are.
    std::string name;
    SharedBytes bytes;
};

struct ArchiveContents {
    std::vector<ArchiveMember> members; // the music members, in byte order of their names
    // "member: reason" for each member left out (encrypted, too large, a ".." or a control
    // character in its name, a second one of a name, unreadable data); a last line says why
    // the rest of the archive was not read when a limit stopped it, the songs before kept.
    std::vector<std::string> skipped;
};

enum class ArchiveResult {
    Listed,     // an archive; `contents` holds what it gave
    NotArchive, // no archive of a kind we read (a music file, say)
    Refused,    // an archive that cannot be used; `error` says why
};

// Reads every entry of the archive in `bytes` once, in archive order, keeping the music
// members. A stop request ends the reading as refused ("stopped").
ArchiveResult readArchive(std::span<const uint8_t> bytes, ArchiveContents& contents,
                          std::string& error, std::stop_token stop = {},
                          const ArchiveLimits& limits = {});

// Reads entries only up to the music member `member` and gives its bytes, under the same
// limits; false, with `error` set to the reason (without the member's name), when it cannot.
bool readArchiveMember(std::span<const uint8_t> bytes, const std::string& member,
                       SharedBytes& memberBytes, std::string& error);

// The most a member of that name may hold: an SPC file's size, or a stream's for ".dst".
uint64_t memberSizeLimit(const std::string& name);

} // namespace tonvex
