// SPDX-License-Identifier: MIT
// The songs a user names: music files, folders of them and archives of a game's songs, as one
// list in the order a player's queue or a batch render takes them; and loading one of them.
#pragma once

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "media/spc_tag.h"

namespace tonvex {

// No music file is larger: a stream's frames are kept up to 128 MiB. A longer file is read
// this far; a loader never needs more of it.
inline constexpr uint64_t kMaxMusicFileBytes = uint64_t{192} << 20;
// The bytes one expansion keeps in its items; the songs past it are read again when loaded.
inline constexpr uint64_t kMaxKeptSetBytes = uint64_t{512} << 20;

// One song: a music file, or a member of an archive.
struct MusicItem {
    MusicItem() = default;
    MusicItem(std::string path, std::string member = {},
              std::shared_ptr<const std::vector<uint8_t>> bytes = nullptr, uint64_t size = 0)
        : path(std::move(path)), member(std::move(member)), bytes(std::move(bytes)), size(size) {}

    std::string path;   // the file or archive, as the bytes the system gave
    std::string member; // the member's name inside the archive; empty for a plain file
    // The song's bytes when they are in memory already (an archive's members from its one
    // pass, a file without a music file's name looked at when it was named); null: read when
    // loaded.
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    // The song's size once decompressed, 0 when not known: what loading it holds in memory
    // (a stream's frames take up to about twice it more; see kMaxMusicFileBytes).
    uint64_t size = 0;

    // The member's name, or the file's name, for captions and messages (undecoded bytes).
    std::string name() const;
    // "path" or "path: member", for messages that must say where a song is.
    std::string label() const;
    // The same song, whatever is held of its bytes.
    bool operator==(const MusicItem& other) const {
        return path == other.path && member == other.member;
    }
};

// ".rsn", ".rar", ".zip" and ".7z", in any case: the archives a folder's songs are taken from.
bool isArchiveFileName(const std::string& name);

// ".spc", ".sp0" to ".sp9" and ".dst", in any case.
bool isMusicFileName(const std::string& name);

// The songs of `inputs`, in order: a file with a music file's name as itself; any other file
// recognised by content: an archive as its music members in name order, anything else as
// itself (the loaders recognise what is no music file by content); a folder's music files and
// archives in name order (not its subfolders). What cannot be read, an archive refused, a member
// skipped, goes to `problems` as "path: reason" (for a member "path: member: reason") and is left
// out. Each file is opened once; touches no engine, so it may run on a worker thread while the
// player plays on, and a stop request ends it early with what it has.
std::vector<MusicItem> expandMusicInputs(const std::vector<std::string>& inputs,
                                         std::vector<std::string>& problems,
                                         std::stop_token stop = {});

// The problems of an expansion as one message, for a front end that shows them once: the first
// `shown` of them, then how many more. Empty when there are none.
std::string summarizeProblems(const std::vector<std::string>& problems, size_t shown = 3);

// The item's bytes: those it holds, or else read (a file opened once, an archive read up to
// the member). False, with `error` set to the reason (without the item's name), when they
// cannot be read.
bool readMusicItem(const MusicItem& item, std::shared_ptr<const std::vector<uint8_t>>& bytes,
                   std::string& error);

// What a load gives the front ends, all from the bytes it loaded.
struct LoadedSong {
    PlaybackMode kind = PlaybackMode::Spc;
    std::string name; // the engine's loadedFileName
    SpcTag tag;       // empty for a stream
    // An SPC file that begins with the header text ("SNES-SPC700 Sound File Data"). One
    // without it loads all the same (nothing in a file is checked), but is seldom music.
    bool hasSpcHeader = false;
    uint64_t size = 0; // the bytes loaded
};

// The tag (its text by `encoding`) and the header's presence, as a load reads them, from an SPC
// file's bytes.
void describeSpcBytes(std::span<const uint8_t> bytes, LoadedSong& song,
                      TagEncoding encoding = TagEncoding::Auto);

// Reads `item` (unless it holds its bytes) and loads them through the engine's door: a plain
// file by `rule`, a member by its name's extension. False, with `error` set to the reason
// (without the item's name), when it cannot be loaded; nothing changes then.
bool loadMusicItem(Engine& engine, const MusicItem& item, ExtensionRule rule, LoadedSong& song,
                   std::string& error, TagEncoding encoding = TagEncoding::Auto);

} // namespace tonvex
