// The songs a user names: music files, folders of them and archives of a game's songs,
// as one list in the order a player's queue or a batch render takes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace tonvex {

// No music file is larger: a stream's frames are kept up to 128 MiB.
inline constexpr uint64_t kMaxMusicFileBytes = uint64_t{192} << 20;

// One song: a music file, or a member of an archive read into memory when it is played.
struct MusicItem {
    std::string path;   // the file or archive, as the bytes the system gave
    std::string member; // the member's name inside the archive; empty for a plain file

    // The member's name, or the file's name, for captions and messages (undecoded bytes).
    std::string name() const;
    // "path" or "path: member", for messages that must say where a song is.
    std::string label() const;
    bool operator==(const MusicItem&) const = default;
};

// ".rsn", ".rar", ".zip" and ".7z", in any case: the archives a folder's songs are taken from.
bool isArchiveFileName(const std::string& name);

// ".spc", ".sp0" to ".sp9" and ".dst", in any case.
bool isMusicFileName(const std::string& name);

// The songs of `inputs`, in order: an archive (recognised by content) as its music members in
// name order, any other file as itself (whatever its name: the loaders recognise what is no
// music file by content), a folder's music files and archives in name order (not its
// subfolders). What cannot be read, an archive refused, a member skipped, goes to `problems` as
// "path: reason" (for a member "path: member: reason") and is left out.
std::vector<MusicItem> expandMusicInputs(const std::vector<std::string>& inputs,
                                         std::vector<std::string>& problems);

// Loads `item` through the engine's door; a plain file by `rule`, a member by its name's
// extension. False, with `error` set to the reason, when it cannot be loaded; nothing changes
// then.
bool openMusicItem(Engine& engine, const MusicItem& item, ExtensionRule rule, std::string& error);

// The item's bytes (a tag is read from them); false, with `error` set, when they cannot be read.
bool readMusicItem(const MusicItem& item, std::vector<uint8_t>& bytes, std::string& error);

} // namespace tonvex
