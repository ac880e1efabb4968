// SPDX-License-Identifier: MIT
#include "media/spc_tag.h"

#include <algorithm>
#include <cstdio>

#include "loaders/file_reader.h"
#include "media/song_length.h"

namespace tonvex {

namespace {

constexpr size_t kXid6Limit = 0x10000; // more than any real xid6 block holds

// Bytes of the file at fixed offsets; offsets past the end read as 0.
struct Bytes {
    const uint8_t* data;
    size_t size;

    uint8_t at(size_t offset) const { return offset < size ? data[offset] : 0; }
    uint32_t little(size_t offset, int count) const {
        uint32_t value = 0;
        // Goes from the highest offset down, so the bytes 34 12 give 0x1234. The result has room
        // for four bytes; with more, the highest would be shifted out.
        for (int i = count - 1; i >= 0; --i)
            value = value << 8 | at(offset + i);
        return value;
    }
    // A fixed-size text field: up to its first NUL, trailing spaces dropped.
    std::string text(size_t offset, size_t length) const {
        std::string s;
        for (size_t i = 0; i < length && at(offset + i) != 0; ++i)
            s.push_back(static_cast<char>(at(offset + i)));
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    }
};

bool isDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

// Leading decimal digits of a text field ("80" followed by a NUL reads as 80); none: nothing.
std::optional<uint32_t> textNumber(const Bytes& b, size_t offset, size_t length) {
    size_t i = 0;
    while (i < length && b.at(offset + i) == ' ')
        ++i;
    // An empty field gives nothing rather than 0, which lets readId666 tell a missing fade from a
    // fade of zero.
    if (i == length || !isDigit(b.at(offset + i))) return std::nullopt;
    uint32_t value = 0;
    for (; i < length && isDigit(b.at(offset + i)); ++i)
        value = value * 10 + (b.at(offset + i) - '0');
    return value;
}

// No flag tells the layouts apart. The text layout keeps digits, spaces or NULs in the length
// fields at $A9-$AF, and $B0 is its last fade digit or a NUL; the binary layout starts the
// artist at $B0.
Id666Layout guessLayout(const Bytes& b) {
    // In a binary tag of 180 seconds the byte at $A9 is 0xB4, no digit, which settles it. One of
    // 50 seconds has 0x32 there, which looks like the digit 2, so the later bytes must decide.
    // Fields full of zeros pass as text.
    for (size_t i = 0xA9; i <= 0xAF; ++i) {
        const uint8_t c = b.at(i);
        if (!isDigit(c) && c != ' ' && c != '/' && c != 0) return Id666Layout::Binary;
    }
    const uint8_t c = b.at(0xB0);
    if (c > ' ' && c < 0x7F && !isDigit(c)) return Id666Layout::Binary;
    return Id666Layout::Text;
}

std::string emulatorName(uint32_t code) {
    switch (code) {
    case 0: return "unknown";
    case 1: return "ZSNES";
    case 2: return "Snes9x";
    default: return "other (" + std::to_string(code) + ")";
    }
}

std::string formatDate(uint32_t year, uint32_t month, uint32_t day) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u/%02u/%04u", month, day, year);
    return text;
}

bool plausibleDate(uint32_t year, uint32_t month, uint32_t day) {
    return year >= 1900 && year <= 2999 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// A binary date is written two ways in the wild: the number YYYYMMDD, or the bytes day, month
// and a 16-bit year.
std::string binaryDate(uint32_t value) {
    if (value == 0) return "";
    // 19990214 splits into 1999, 2 and 14 and gives "02/14/1999"; the bytes 0E 02 CF 07 read as
    // 0x07CF020E and reach the same date through the second test. The forms cannot be confused: a
    // plausible YYYYMMDD number has at most 457 in its upper 16 bits, far below 1900.
    if (plausibleDate(value / 10000, value / 100 % 100, value % 100))
        return formatDate(value / 10000, value / 100 % 100, value % 100);
    if (plausibleDate(value >> 16, value >> 8 & 0xFF, value & 0xFF))
        return formatDate(value >> 16, value >> 8 & 0xFF, value & 0xFF);
    return std::to_string(value);
}

// Lengths above an hour are taken as a damaged tag rather than as a song.
std::optional<uint64_t> believable(std::optional<uint64_t> ticks) {
    // Exactly an hour still passes. Without a play length, songLength uses its default unless it
    // is given seconds.
    if (ticks && *ticks > 3600 * kTagTicksPerSecond) return std::nullopt;
    return ticks;
}

void readId666(const Bytes& b, SpcTag& tag) {
    tag.id666 = guessLayout(b);
    tag.song = b.text(0x2E, 32);
    tag.game = b.text(0x4E, 32);
    tag.dumper = b.text(0x6E, 16);
    tag.comment = b.text(0x7E, 32);
    std::optional<uint32_t> seconds, fadeMs;
    // The fade field is one byte longer in the text layout than in the binary one, so the artist
    // and the emulator sit one byte later.
    if (tag.id666 == Id666Layout::Text) {
        tag.date = b.text(0x9E, 11);
        seconds = textNumber(b, 0xA9, 3);
        fadeMs = textNumber(b, 0xAC, 5);
        tag.artist = b.text(0xB1, 32);
        const uint8_t e = b.at(0xD2);
        tag.emulator = emulatorName(isDigit(e) ? e - '0' : e);
    } else {
        tag.date = binaryDate(b.little(0x9E, 4));
        seconds = b.little(0xA9, 3);
        fadeMs = b.little(0xAC, 4);
        tag.artist = b.text(0xB0, 32);
        tag.emulator = emulatorName(b.at(0xD1));
    }
    // A zero play length counts as not given, whereas a zero fade is kept as a real value. The
    // products are 64-bit because a binary fade can fill 32 bits.
    if (seconds && *seconds > 0)
        tag.playLength = believable(uint64_t{*seconds} * kTagTicksPerSecond);
    if (fadeMs) tag.fadeLength = believable(uint64_t{*fadeMs} * (kTagTicksPerSecond / 1000));
}

// The type each known id is written with: 0 a value in the header's word, 1 text, 4 a 32-bit
// number after it. A sub-chunk of another type for its id is damage and is passed over.
std::optional<uint8_t> xid6Type(uint8_t id) {
    switch (id) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x07:
    case 0x10:
    case 0x13: return 1;
    case 0x05:
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x33:
    case 0x36: return 4;
    case 0x06:
    case 0x11:
    case 0x12:
    case 0x14:
    case 0x34:
    case 0x35: return 0;
    default: return std::nullopt;
    }
}

// A sub-chunk header that can be walked over: a type whose length is known, its data inside
// the block. An unknown id is walked over like any other.
bool walkableSubChunk(const Bytes& b, size_t at, size_t end) {
    if (at + 4 > end) return false;
    const uint8_t type = b.at(at + 1);
    const size_t dataLength = type == 0 ? 0 : b.little(at + 2, 2);
    return (type == 0 || type == 1 || type == 4) && at + 4 + dataLength <= end;
}

// One sub-chunk, taken only where its type, size and value are what its id holds.
struct Xid6Lengths {
    std::optional<uint64_t> intro, loop, ending, fade;
};
void readSubChunk(const Bytes& b, size_t at, SpcTag& tag, Xid6Lengths& lengths) {
    const uint8_t id = b.at(at);
    const uint8_t type = b.at(at + 1);
    const uint32_t word = b.little(at + 2, 2);
    if (xid6Type(id) != type) return;
    if (type == 4 && word != 4) return;
    if (type == 1 && (word == 0 || word > 256)) return;
    const uint32_t value = type == 0 ? word : type == 4 ? b.little(at + 4, 4) : 0;
    const std::string text = type == 1 ? b.text(at + 4, word) : "";
    const auto below = [value](uint32_t limit) { return value < limit; };
    switch (id) {
    case 0x01: tag.song = text; break;
    case 0x02: tag.game = text; break;
    case 0x03: tag.artist = text; break;
    case 0x04: tag.dumper = text; break;
    case 0x05: tag.date = binaryDate(value); break;
    case 0x06: tag.emulator = emulatorName(value); break;
    case 0x07: tag.comment = text; break;
    case 0x10: tag.officialTitle = text; break;
    case 0x11:
        if (value >= 1 && below(0x100)) tag.disc = value;
        break;
    case 0x12: {
        // Track number in the high byte, an optional letter in the low byte.
        const uint32_t number = value >> 8;
        const char letter = static_cast<char>(value & 0xFF);
        if (number < 1 || number > 99) break;
        tag.trackNumber = number;
        tag.track = std::to_string(number);
        if ((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z'))
            tag.track.push_back(letter);
        break;
    }
    case 0x13: tag.publisher = text; break;
    case 0x14:
        if (value >= 1900 && below(3000)) tag.copyrightYear = value;
        break;
    case 0x30: lengths.intro = believable(value); break;
    case 0x31: lengths.loop = believable(value); break;
    case 0x32: lengths.ending = believable(value); break;
    case 0x33: lengths.fade = believable(value); break;
    case 0x34:
        if (below(0x100)) tag.mutedVoices = value;
        break;
    case 0x35:
        if (value >= 1 && below(0x100)) tag.loopCount = value;
        break;
    case 0x36:
        if (value > 0) tag.amplification = value;
        break;
    }
}

void readXid6(const Bytes& b, SpcTag& tag) {
    const Xid6Block block = findXid6(b.data, b.size);
    if (!block.present) return;
    tag.hasXid6 = true;
    Xid6Lengths lengths;
    for (const Xid6Chunk& chunk : block.chunks)
        readSubChunk(b, chunk.offset, tag, lengths);
    tag.introLength = lengths.intro;
    tag.loopLength = lengths.loop;
    tag.endLength = lengths.ending;
    if (lengths.intro) {
        const uint64_t loops = tag.loopCount.value_or(1);
        tag.playLength = believable(*lengths.intro + lengths.loop.value_or(0) * loops +
                                    lengths.ending.value_or(0));
    }
    if (lengths.fade) tag.fadeLength = lengths.fade;
}

std::string seconds(uint64_t ticks) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(ticks) / kTagTicksPerSecond);
    std::string s = text;
    // "180.000" loses its zeros down to the point and then the point, giving "180 s"; the point
    // stops the loop before the zero of 180.
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s + " s";
}

std::string milliseconds(uint64_t ticks) {
    return std::to_string(ticks / (kTagTicksPerSecond / 1000)) + " ms";
}

} // namespace

Xid6Block findXid6(const uint8_t* data, size_t size) {
    const Bytes b{data, size};
    Xid6Block block;
    if (size < kXid6Offset + 8 || b.text(kXid6Offset, 4) != "xid6") return block;
    block.present = true;
    const size_t declared = b.little(kXid6Offset + 4, 4);
    block.end = kXid6Offset + 8 + std::min({declared, kXid6Limit, size - kXid6Offset - 8});
    size_t at = kXid6Offset + 8;
    while (walkableSubChunk(b, at, block.end)) {
        const uint8_t type = b.at(at + 1);
        const size_t length = type == 0 ? 0 : b.little(at + 2, 2);
        block.chunks.push_back({at, 4 + length});
        // Sub-chunks are 4-byte aligned, but some writers leave the padding out.
        const size_t next = at + 4 + length;
        const size_t aligned = (next + 3) & ~size_t{3};
        const auto known = [&](size_t p) {
            return walkableSubChunk(b, p, block.end) && xid6Type(b.at(p));
        };
        at = aligned != next && !known(aligned) && known(next) ? next : aligned;
    }
    block.walked = std::min(at, block.end);
    return block;
}

SpcTag parseSpcTag(const uint8_t* data, size_t size, TagEncoding encoding) {
    const Bytes b{data, size};
    SpcTag tag;
    if (size > 0x2E && b.at(0x23) == 0x1A) readId666(b, tag);
    readXid6(b, tag);
    for (std::string* text : {&tag.song, &tag.game, &tag.artist, &tag.dumper, &tag.comment,
                              &tag.date, &tag.officialTitle, &tag.publisher})
        *text = tagTextToUtf8(*text, encoding);
    return tag;
}

bool readSpcTag(const std::string& path, SpcTag& tag, TagEncoding encoding) {
    FileReader file;
    if (!file.open(path)) return false;
    const size_t size =
        static_cast<size_t>(std::min<uint64_t>(file.size(), kXid6Offset + 8 + kXid6Limit));
    std::vector<uint8_t> bytes(size);
    bytes.resize(file.readAt(0, bytes.data(), size));
    tag = parseSpcTag(bytes.data(), bytes.size(), encoding);
    return true;
}

const std::string& albumOf(const SpcTag& tag) {
    return tag.officialTitle.empty() ? tag.game : tag.officialTitle;
}

std::vector<std::pair<std::string, std::string>> describeSpcTag(const SpcTag& tag) {
    std::vector<std::pair<std::string, std::string>> lines;
    std::string kind = tag.id666 == Id666Layout::Text     ? "id666 text"
                       : tag.id666 == Id666Layout::Binary ? "id666 binary"
                                                          : "";
    if (tag.hasXid6) kind += kind.empty() ? "xid6" : ", xid6";
    if (kind.empty()) return {{"tag", "none"}};
    lines.emplace_back("tag", kind);
    lines.emplace_back("song", tag.song);
    lines.emplace_back("game", tag.game);
    lines.emplace_back("artist", tag.artist);
    lines.emplace_back("dumper", tag.dumper);
    lines.emplace_back("comment", tag.comment);
    lines.emplace_back("date", tag.date);
    // Without a length in the tag, the song plays the default, marked as a guess.
    lines.emplace_back("length",
                       tag.playLength
                           ? seconds(*tag.playLength)
                           : seconds(uint64_t{kDefaultRenderSeconds} * kTagTicksPerSecond) + "?");
    lines.emplace_back("fade", tag.fadeLength ? milliseconds(*tag.fadeLength) : "");
    lines.emplace_back("emulator", tag.emulator);
    if (!tag.hasXid6) return lines;
    auto text = [&lines](const char* key, const std::string& value) {
        if (!value.empty()) lines.emplace_back(key, value);
    };
    auto number = [&lines](const char* key, std::optional<uint32_t> value) {
        if (value) lines.emplace_back(key, std::to_string(*value));
    };
    auto length = [&lines](const char* key, std::optional<uint64_t> value) {
        if (value) lines.emplace_back(key, seconds(*value));
    };
    text("official title", tag.officialTitle);
    number("disc", tag.disc);
    text("track", tag.track);
    text("publisher", tag.publisher);
    number("copyright year", tag.copyrightYear);
    length("intro", tag.introLength);
    length("loop", tag.loopLength);
    length("end", tag.endLength);
    number("loop count", tag.loopCount);
    if (tag.mutedVoices) {
        char mask[8];
        std::snprintf(mask, sizeof mask, "$%02X", *tag.mutedVoices);
        lines.emplace_back("muted voices", mask);
    }
    number("amplification", tag.amplification);
    return lines;
}

} // namespace tonvex
