// SPDX-License-Identifier: MIT
// The names of a batch's files: one per song in the output folder, from the tag's song title or
// else the file's or member's name, safe on any system and never the same twice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/music_set.h"

namespace tonvex {

// `text` (UTF-8) with what a file system refuses replaced: runs of control characters and of
// / \ : * ? " < > | (refused by Linux or by the FAT and NTFS of a memory stick) become one
// '_'; letters of any script stay. No leading or trailing space, dot or '_'; at most 200
// bytes, cut between characters. Empty when nothing is left.
std::string safeFileName(const std::string& text);

// The output paths for `items` in `folder`: the song's number, then the tag's song title, or
// the file's or member's name without its extension, made safe, with `extension`:
// "03 Title.flac". The number is xid6's track where the tag gives one, else the song's place in
// the set, two digits or as many as the set's size needs. Names that would repeat (in any case)
// get their source file's name added, "03 Title (file)"; what still repeats gets " (2)",
// " (3)". `sizes`, when given, receives each item's size in bytes (0 when it cannot be read).
std::vector<std::string> batchOutputNames(const std::vector<MusicItem>& items,
                                          const std::string& folder, const std::string& extension,
                                          std::vector<uint64_t>* sizes = nullptr,
                                          TagEncoding encoding = TagEncoding::Auto);

} // namespace tonvex
