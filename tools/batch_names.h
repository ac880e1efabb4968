// SPDX-License-Identifier: MIT
// The names of a batch's files: one per song in the output folder, from the tag's song title or
// else the file's or member's name, safe on any system and never the same twice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/music_set.h"

namespace tonvex {

// `text` cut down to characters safe in a file name on any system: ASCII letters, digits,
// space and - _ . , ( ) ' & + ! #; runs of others become one '_'; no leading or trailing space
// or dot; at most 100 bytes. Empty when nothing is left.
std::string safeFileName(const std::string& text);

// The output paths for `items` in `folder`: the tag's song title, or the file's or member's
// name without its extension, made safe, with `extension`. Names that would repeat (in any
// case) get their source file's name added, "Title (file)"; what still repeats gets " (2)",
// " (3)". `sizes`, when given, receives each item's size in bytes (0 when it cannot be read).
std::vector<std::string> batchOutputNames(const std::vector<MusicItem>& items,
                                          const std::string& folder, const std::string& extension,
                                          std::vector<uint64_t>* sizes = nullptr);

} // namespace tonvex
