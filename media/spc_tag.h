// SPDX-License-Identifier: MIT
// The SPC file's tag: ID666 (text or binary layout) and the optional xid6 extension after the
// snapshot. Only the front ends read it; the engine skips it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "media/tag_text.h"

namespace tonvex {

enum class Id666Layout { None, Text, Binary };

// Lengths count 1/64000 s, the unit of xid6; ID666 seconds and milliseconds are converted.
inline constexpr uint64_t kTagTicksPerSecond = 64000;

struct SpcTag {
    Id666Layout id666 = Id666Layout::None;
    bool hasXid6 = false;

    // ID666 fields, each replaced by its xid6 counterpart where the file has one. Text is UTF-8,
    // read by the tag text rule.
    std::string song, game, artist, dumper, comment, date, emulator;
    std::optional<uint64_t> playLength; // before the fade
    std::optional<uint64_t> fadeLength;

    // Fields only xid6 has.
    std::string officialTitle, publisher;
    std::string track; // "12", or "12b" with the letter of a part
    std::optional<uint32_t> trackNumber, disc, copyrightYear, mutedVoices, loopCount, amplification;
    std::optional<uint64_t> introLength, loopLength, endLength;
};

// Reads the tag from a whole file's bytes, its text by `encoding`. Never fails: what is missing
// or unreadable is empty.
SpcTag parseSpcTag(const uint8_t* data, size_t size, TagEncoding encoding = TagEncoding::Auto);

// Reads the tag of the file at `path`; false when the file cannot be opened.
bool readSpcTag(const std::string& path, SpcTag& tag, TagEncoding encoding = TagEncoding::Auto);

// What metadata calls the album: the soundtrack's title where xid6 gives one, else the game.
const std::string& albumOf(const SpcTag& tag);

// The tag as "key: value" pairs in a fixed order, for --info; a file without a tag gives the
// single pair ("tag", "none").
std::vector<std::pair<std::string, std::string>> describeSpcTag(const SpcTag& tag);

} // namespace tonvex
