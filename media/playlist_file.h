// SPDX-License-Identifier: MIT
// Play queues kept as M3U8 playlists (UTF-8 text; plain M3U is read the same way).
//
// Written: "#EXTM3U", then per song "#EXTINF:<seconds>,<artist> - <title>" and its location.
// A song under the playlist's folder is written relative to it, any other with its absolute
// path; a path that is not plain text (not UTF-8, control characters, blanks at either end)
// is written as a file:// URI, its bytes percent-encoded. A member of an archive is the
// archive's location preceded by "#EXTTONVEX-MEMBER:<member>" (the member's name
// percent-encoded where it is not plain text): players that do not know the line see the
// archive, and a Tonvex that lost the line still plays the archive's songs.
//
// Read: absolute and relative paths (from the playlist's folder) and file:// URIs; a folder or
// an archive stands for its songs as on the command line. Lines that name nothing usable are
// left out, each with its reason.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "media/music_set.h"

namespace tonvex {

// No real playlist is near this large; a larger file is refused rather than read.
inline constexpr uint64_t kMaxPlaylistFileBytes = uint64_t{16} << 20;

inline constexpr char kMemberDirective[] = "#EXTTONVEX-MEMBER:";

// ".m3u" and ".m3u8", in any case.
bool isPlaylistFileName(const std::string& name);

// What a playlist says of one song besides where it is.
struct PlaylistEntry {
    MusicItem item;
    std::optional<uint64_t> seconds; // none: written as -1
    std::string artist;              // UTF-8
    std::string title;               // UTF-8
};

// The playlist's text for a file at `playlistPath` (which decides the relative paths; it
// need not exist yet). Relative song paths are taken from the current folder.
std::string writePlaylist(const std::vector<PlaylistEntry>& entries,
                          const std::string& playlistPath);

// The songs of `text`, read as the playlist at `playlistPath`: in order, folders and archives
// expanded. What is left out goes to `problems` as "line N: reason".
std::vector<MusicItem> parsePlaylist(const std::string& text, const std::string& playlistPath,
                                     std::vector<std::string>& problems, std::stop_token stop = {});

// Reads the file at `playlistPath` and parses it. False, with `error` set, when the file cannot
// be read or is too large to be a playlist.
bool readPlaylist(const std::string& playlistPath, std::vector<MusicItem>& items,
                  std::vector<std::string>& problems, std::string& error,
                  std::stop_token stop = {});

// The songs of `inputs` as expandMusicInputs gives them, except that a playlist file (by its
// name, a regular file) stands for the songs of its lines. `listed`, when given, says for each
// song whether a playlist's line named it. Problems are "input: reason", a playlist's lines
// "input: line N: reason". A stop request ends it early with what it has.
std::vector<MusicItem> expandInputsAndPlaylists(const std::vector<std::string>& inputs,
                                                std::vector<std::string>& problems,
                                                std::vector<bool>* listed = nullptr,
                                                std::stop_token stop = {});

} // namespace tonvex
