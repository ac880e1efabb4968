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

// Where an xid6 block stands in a file: after the snapshot.
inline constexpr size_t kXid6Offset = 0x10200;

// The sub-chunks of a file's xid6 block that can be walked over (a header, then its data
// inside the block), whatever their ids; the walk stops at a type of unknown length. `end` is
// where the block ends (its size as declared, as far as the file holds it), `walked` where the
// walk stopped.
struct Xid6Chunk {
    size_t offset; // of the sub-chunk's header
    size_t size;   // header and data, without padding
};
struct Xid6Block {
    bool present = false;
    size_t end = 0, walked = 0;
    std::vector<Xid6Chunk> chunks;
};
Xid6Block findXid6(const uint8_t* data, size_t size);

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
