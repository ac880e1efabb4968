// Archives of a game's songs (RAR 4 and 5, ZIP, 7z, recognised by content): their music members
// listed and read into memory. Nothing is ever unpacked to disk, so no member name can write
// anywhere; what a real set never holds is refused or skipped with its reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tonvex {

// An SPC file is its 64 KB snapshot and header ($10200 bytes) plus an xid6 tag, whose real
// ones are a few hundred bytes; 64 KB of tag is far more than any has.
inline constexpr uint64_t kMaxSpcFileBytes = 0x10200 + (uint64_t{64} << 10);
// Far more entries (songs, text files, folders) than any game's set.
inline constexpr size_t kMaxArchiveEntries = 4096;

// Where an archive's bytes are: a file, or memory that outlives the call.
struct ArchiveSource {
    std::string path;              // used when `data` is null
    const uint8_t* data = nullptr; // in memory
    size_t size = 0;
};

// What listArchive found.
enum class ArchiveResult {
    Listed,     // an archive; `members` holds its music members
    NotArchive, // no archive of a kind we read (a music file, say)
    Refused,    // an archive that cannot be used; `error` says why
};

// The music members' names in byte order. A member that cannot be used (encrypted, too large,
// its name with a ".." component or control characters, a second one of the same name) is left
// out and goes to `skipped` as "member: reason".
ArchiveResult listArchive(const ArchiveSource& source, std::vector<std::string>& members,
                          std::vector<std::string>& skipped, std::string& error);

// The bytes of the music member `member`, under the same limits as listArchive; false, with
// `error` set, when it cannot be read.
bool readArchiveMember(const ArchiveSource& source, const std::string& member,
                       std::vector<uint8_t>& bytes, std::string& error);

// The most a member of that name may hold: an SPC file's size, or a stream's for ".dst".
uint64_t memberSizeLimit(const std::string& name);

} // namespace tonvex
