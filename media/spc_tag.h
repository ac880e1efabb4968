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

namespace tonvex {

enum class Id666Layout { None, Text, Binary };

// Lengths count 1/64000 s, the unit of xid6; ID666 seconds and milliseconds are converted.
inline constexpr uint64_t kTagTicksPerSecond = 64000;

struct SpcTag {
    Id666Layout id666 = Id666Layout::None;
    bool hasXid6 = false;

    // ID666 fields, each replaced by its xid6 counterpart where the file has one.
    std::string song, game, artist, dumper, comment, date, emulator;
    std::optional<uint64_t> playLength; // before the fade
    std::optional<uint64_t> fadeLength;

    // Fields only xid6 has.
    std::string officialTitle, publisher, track;
    std::optional<uint32_t> disc, copyrightYear, mutedVoices, loopCount, amplification;
    std::optional<uint64_t> introLength, loopLength, endLength;
};

// Reads the tag from a whole file's bytes. Never fails: what is missing or unreadable is empty.
SpcTag parseSpcTag(const uint8_t* data, size_t size);

// Reads the tag of the file at `path`; false when the file cannot be opened.
bool readSpcTag(const std::string& path, SpcTag& tag);

// The tag as "key: value" pairs in a fixed order, for --info; a file without a tag gives the
// single pair ("tag", "none"). Text is made safe to print on a terminal.
std::vector<std::pair<std::string, std::string>> describeSpcTag(const SpcTag& tag);

// Tag text for metadata that must be UTF-8 (audio files, the library, GStreamer tags): valid
// UTF-8 as it is; otherwise every byte outside ASCII becomes '?' (old tags are often Shift-JIS).
// Control characters become ' '.
std::string utf8TagText(const std::string& text);

} // namespace tonvex
