// SPDX-License-Identifier: MIT
#include "media/spc_tag.h"

#include <algorithm>
#include <cstdio>

#include "loaders/file_reader.h"

namespace tonvex {

namespace {

constexpr size_t kSnapshotEnd = 0x10200; // the xid6 block follows the snapshot
constexpr size_t kXid6Limit = 0x10000;   // more than any real xid6 block holds

// Bytes of the file at fixed offsets; offsets past the end read as 0.
struct Bytes {
    const uint8_t* data;
    size_t size;

    uint8_t at(size_t offset) const { return offset < size ? data[offset] : 0; }
    uint32_t little(size_t offset, int count) const {
        uint32_t value = 0;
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
    if (plausibleDate(value / 10000, value / 100 % 100, value % 100))
        return formatDate(value / 10000, value / 100 % 100, value % 100);
    if (plausibleDate(value >> 16, value >> 8 & 0xFF, value & 0xFF))
        return formatDate(value >> 16, value >> 8 & 0xFF, value & 0xFF);
    return std::to_string(value);
}

// Lengths above an hour are taken as a damaged tag rather than as a song.
std::optional<uint64_t> believable(std::optional<uint64_t> ticks) {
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
    if (seconds && *seconds > 0)
        tag.playLength = believable(uint64_t{*seconds} * kTagTicksPerSecond);
    if (fadeMs) tag.fadeLength = believable(uint64_t{*fadeMs} * (kTagTicksPerSecond / 1000));
}

bool knownXid6Id(uint8_t id) {
    return (id >= 0x01 && id <= 0x07) || (id >= 0x10 && id <= 0x14) || (id >= 0x30 && id <= 0x36);
}

bool plausibleSubChunk(const Bytes& b, size_t at, size_t end) {
    if (at + 4 > end) return false;
    const uint8_t type = b.at(at + 1);
    return knownXid6Id(b.at(at)) && (type == 0 || type == 1 || type == 4);
}

void readXid6(const Bytes& b, SpcTag& tag) {
    if (b.size < kSnapshotEnd + 8 || b.text(kSnapshotEnd, 4) != "xid6") return;
    tag.hasXid6 = true;
    const size_t declared = b.little(kSnapshotEnd + 4, 4);
    const size_t end =
        kSnapshotEnd + 8 + std::min({declared, kXid6Limit, b.size - kSnapshotEnd - 8});
    std::optional<uint64_t> intro, loop, ending, fade;
    size_t at = kSnapshotEnd + 8;
    while (plausibleSubChunk(b, at, end)) {
        const uint8_t id = b.at(at);
        const uint8_t type = b.at(at + 1);
        const uint32_t word = b.little(at + 2, 2);
        const size_t dataLength = type == 0 ? 0 : word;
        if (at + 4 + dataLength > end) break;
        const uint32_t value = type == 0 ? word
                               : type == 4
                                   ? b.little(at + 4, static_cast<int>(std::min<uint32_t>(word, 4)))
                                   : 0;
        const std::string text = type == 1 ? b.text(at + 4, dataLength) : "";
        switch (id) {
        case 0x01: tag.song = text; break;
        case 0x02: tag.game = text; break;
        case 0x03: tag.artist = text; break;
        case 0x04: tag.dumper = text; break;
        case 0x05: tag.date = binaryDate(value); break;
        case 0x06: tag.emulator = emulatorName(value); break;
        case 0x07: tag.comment = text; break;
        case 0x10: tag.officialTitle = text; break;
        case 0x11: tag.disc = value; break;
        case 0x12: {
            // Track number in the high byte, an optional letter in the low byte.
            tag.track = std::to_string(value >> 8 & 0xFF);
            const char letter = static_cast<char>(value & 0xFF);
            if (letter > ' ' && letter < 0x7F) tag.track.push_back(letter);
            break;
        }
        case 0x13: tag.publisher = text; break;
        case 0x14: tag.copyrightYear = value; break;
        case 0x30: intro = value; break;
        case 0x31: loop = value; break;
        case 0x32: ending = value; break;
        case 0x33: fade = value; break;
        case 0x34: tag.mutedVoices = value & 0xFF; break;
        case 0x35: tag.loopCount = value; break;
        case 0x36: tag.amplification = value; break;
        }
        // Sub-chunks are 4-byte aligned, but some writers leave the padding out.
        const size_t next = at + 4 + dataLength;
        const size_t aligned = (next + 3) & ~size_t{3};
        at = aligned != next && !plausibleSubChunk(b, aligned, end) &&
                     plausibleSubChunk(b, next, end)
                 ? next
                 : aligned;
    }
    tag.introLength = intro;
    tag.loopLength = loop;
    tag.endLength = ending;
    if (intro) {
        const uint64_t loops = tag.loopCount.value_or(1);
        tag.playLength = believable(*intro + loop.value_or(0) * loops + ending.value_or(0));
    }
    if (fade) tag.fadeLength = believable(fade);
}

// Keeps UTF-8 as it is; C0 controls, DEL and any byte of text that is not UTF-8 (often
// Shift-JIS) are shown as \xNN, C1 controls as \uNNNN, so that a tag cannot drive the terminal.
std::string printable(const std::string& s) {
    std::string out;
    auto escape = [&out](uint8_t c) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += hex;
    };
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<uint8_t>(s[i]);
        if (c < 0x80) {
            if (c < ' ' || c == 0x7F)
                escape(c);
            else
                out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        const size_t length = c >= 0xF0 && c <= 0xF4  ? 4
                              : c >= 0xE0             ? 3
                              : c >= 0xC2 && c < 0xE0 ? 2
                                                      : 0;
        bool valid = length != 0 && i + length <= s.size();
        for (size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<uint8_t>(s[i + k]) & 0xC0) == 0x80;
        // Overlong forms, surrogates and code points past U+10FFFF are no UTF-8.
        const uint8_t next = valid ? static_cast<uint8_t>(s[i + 1]) : 0;
        if ((c == 0xE0 && next < 0xA0) || (c == 0xED && next >= 0xA0) ||
            (c == 0xF0 && next < 0x90) || (c == 0xF4 && next >= 0x90))
            valid = false;
        // The C1 controls (U+0080 to U+009F) drive a terminal as ESC sequences do.
        if (valid && c == 0xC2 && next < 0xA0) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04X", next);
            out += code;
            i += 2;
            continue;
        }
        if (valid) {
            out.append(s, i, length);
            i += length;
        } else {
            escape(c);
            ++i;
        }
    }
    return out;
}

std::string seconds(uint64_t ticks) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(ticks) / kTagTicksPerSecond);
    std::string s = text;
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s + " s";
}

std::string milliseconds(uint64_t ticks) {
    return std::to_string(ticks / (kTagTicksPerSecond / 1000)) + " ms";
}

} // namespace

SpcTag parseSpcTag(const uint8_t* data, size_t size) {
    const Bytes b{data, size};
    SpcTag tag;
    if (size > 0x2E && b.at(0x23) == 0x1A) readId666(b, tag);
    readXid6(b, tag);
    return tag;
}

bool readSpcTag(const std::string& path, SpcTag& tag) {
    FileReader file;
    if (!file.open(path)) return false;
    const size_t size =
        static_cast<size_t>(std::min<uint64_t>(file.size(), kSnapshotEnd + 8 + kXid6Limit));
    std::vector<uint8_t> bytes(size);
    bytes.resize(file.readAt(0, bytes.data(), size));
    tag = parseSpcTag(bytes.data(), bytes.size());
    return true;
}

std::vector<std::pair<std::string, std::string>> describeSpcTag(const SpcTag& tag) {
    std::vector<std::pair<std::string, std::string>> lines;
    std::string kind = tag.id666 == Id666Layout::Text     ? "id666 text"
                       : tag.id666 == Id666Layout::Binary ? "id666 binary"
                                                          : "";
    if (tag.hasXid6) kind += kind.empty() ? "xid6" : ", xid6";
    if (kind.empty()) return {{"tag", "none"}};
    lines.emplace_back("tag", kind);
    lines.emplace_back("song", printable(tag.song));
    lines.emplace_back("game", printable(tag.game));
    lines.emplace_back("artist", printable(tag.artist));
    lines.emplace_back("dumper", printable(tag.dumper));
    lines.emplace_back("comment", printable(tag.comment));
    lines.emplace_back("date", printable(tag.date));
    lines.emplace_back("length", tag.playLength ? seconds(*tag.playLength) : "");
    lines.emplace_back("fade", tag.fadeLength ? milliseconds(*tag.fadeLength) : "");
    lines.emplace_back("emulator", tag.emulator);
    if (!tag.hasXid6) return lines;
    auto text = [&lines](const char* key, const std::string& value) {
        if (!value.empty()) lines.emplace_back(key, printable(value));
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

std::string utf8TagText(const std::string& text) {
    bool valid = true;
    for (size_t i = 0; i < text.size() && valid;) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t length = c < 0x80         ? 1
                              : (c >> 5) == 6  ? 2
                              : (c >> 4) == 14 ? 3
                              : (c >> 3) == 30 ? 4
                                               : 0;
        valid = length > 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(text[i + k]) >> 6) == 2;
        i += length ? length : 1;
    }
    std::string out = text;
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            c = ' ';
        else if (!valid && u >= 0x80)
            c = '?';
    }
    return out;
}

} // namespace tonvex
