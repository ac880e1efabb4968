// SPDX-License-Identifier: MIT
#include "media/tag_edit.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "media/spc_tag.h"
#include "media/tag_date.h"
#include "media/tag_text.h"

namespace tonvex {

namespace {

// Applies an edit of tag fields to an SPC file's bytes and replaces the file on disk. setTagField
// turns typed keys and values into a TagEdit; changesOf checks it and collects byte fields and
// xid6 sub-chunks in one Changes; applyTagEdit patches a copy and rebuilds the xid6 block only if
// needed. Because xid6 overrides ID666 on reading, the functions for text, dates and lengths
// settle both places. TagFile keeps the bytes and file state seen by open, and write compares the
// file with them before renaming a new copy over it, so open has to succeed first.
constexpr char kHeaderText[] = "SNES-SPC700 Sound File Data";
constexpr uint64_t kMaxLengthTicks = 3600 * kTagTicksPerSecond; // what the reader believes
constexpr uint64_t kTicksPerMs = kTagTicksPerSecond / 1000;

using Chunk = std::vector<uint8_t>; // a sub-chunk's header and data, unpadded

// Type 0 has no data after its header: the value sits in the two bytes that hold the length
// elsewhere, low byte first. Year 1993 (0x07C9) under id 0x14 becomes 14 00 C9 07.
Chunk wordChunk(uint8_t id, uint16_t word) {
    return {id, 0, static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
}

Chunk numberChunk(uint8_t id, uint32_t value) {
    return {id,
            4,
            4,
            0,
            static_cast<uint8_t>(value),
            static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

// The stored length counts the closing NUL but not the padding, which rebuiltXid6 adds.
Chunk textChunk(uint8_t id, const std::string& text) {
    const size_t length = text.size() + 1;
    Chunk chunk{id, 1, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
    chunk.insert(chunk.end(), text.begin(), text.end());
    chunk.push_back(0);
    return chunk;
}

// The edit as it lands in the file: bytes at ID666 offsets and xid6 sub-chunks to put in (a
// chunk) or to take out (nullopt), by id.
struct Changes {
    std::vector<std::pair<size_t, std::vector<uint8_t>>> id666;
    std::map<uint8_t, std::optional<Chunk>> xid6;
};

void putField(Changes& c, size_t offset, size_t size, const std::string& bytes) {
    std::vector<uint8_t> field(size, 0);
    std::copy_n(bytes.begin(), std::min(size, bytes.size()), field.begin());
    c.id666.emplace_back(offset, field);
}

// Refuses text that would not read back as given: parseSpcTag runs each text through
// tagTextToUtf8, so its result must equal the input.
bool plainText(const std::string& name, const std::string& text, std::string& error) {
    if (!isUtf8(text)) {
        error = name + ": not UTF-8 text";
        return false;
    }
    if (tagTextToUtf8(text, TagEncoding::Utf8) != text) {
        error = name + ": control characters or blanks at either end";
        return false;
    }
    if (text.size() > kMaxTagTextBytes) {
        error = name + ": longer than the " + std::to_string(kMaxTagTextBytes) +
                " bytes a tag field holds";
        return false;
    }
    return true;
}

// A text field of ID666 (`size` 0 for one only xid6 has) and its xid6 counterpart.
bool putText(Changes& c, const std::string& name, const std::string& text, size_t offset,
             size_t size, uint8_t id, std::string& error) {
    if (!plainText(name, text, error)) return false;
    if (size > 0) putField(c, offset, size, utf8Prefix(text, size));
    // Since xid6 wins on reading, text that fits ID666 takes the old sub-chunk out. A 40-byte
    // title goes whole into 0x01, a 20-byte one removes it. With size 0 any text but the empty one
    // needs a sub-chunk, and the empty one clears the field.
    if (text.size() > size)
        c.xid6[id] = textChunk(id, text);
    else
        c.xid6[id] = std::nullopt;
    return true;
}

std::string digits(uint64_t value, size_t width) {
    std::string text = std::to_string(value);
    return text.size() > width ? std::string() : text;
}

void little(Changes& c, size_t offset, uint32_t value, size_t count) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    c.id666.emplace_back(offset, bytes);
}

// The play length: whole seconds into ID666; into xid6 as the intro when ID666 cannot hold it
// or when xid6's loop fields would override it.
bool putPlayLength(Changes& c, bool inXid6, bool text, uint64_t ticks, std::string& error) {
    if (ticks == 0 || ticks > kMaxLengthTicks) {
        error = "length: takes a length above 0 and up to an hour";
        return false;
    }
    const uint64_t seconds = ticks / kTagTicksPerSecond;
    if (text)
        putField(c, 0xA9, 3, digits(std::min<uint64_t>(seconds, 999), 3));
    else
        little(c, 0xA9, static_cast<uint32_t>(seconds), 3);
    // ID666 alone will do only for whole seconds that fit the field. 2:35.5 is 9,952,000 ticks:
    // ID666 gets 155, the remaining 32,000 ticks make it inexact, and 0x30 carries the full count.
    // In the text layout 1200 s stores 999 and also needs 0x30.
    const bool exact = ticks % kTagTicksPerSecond == 0 && (!text || seconds <= 999);
    if (exact && !inXid6) return true;
    c.xid6[0x30] = numberChunk(0x30, static_cast<uint32_t>(ticks));
    // readXid6 adds the loop, times its count, and the ending to the intro. With the whole length
    // now in the intro, leftovers would make the song longer than asked.
    for (const uint8_t id : {0x31, 0x32, 0x35})
        c.xid6[id] = std::nullopt;
    return true;
}

bool putFadeLength(Changes& c, bool inXid6, bool text, uint64_t ticks, std::string& error) {
    if (ticks > kMaxLengthTicks) {
        error = "fade: takes a length up to an hour";
        return false;
    }
    const uint64_t ms = ticks / kTicksPerMs;
    if (text)
        putField(c, 0xAC, 5, digits(std::min<uint64_t>(ms, 99999), 5));
    else
        little(c, 0xAC, static_cast<uint32_t>(ms), 4);
    // A millisecond is 64 ticks, so a fade of 100 ticks stores 1 ms in ID666 and the exact 100 in
    // 0x33. An existing 0x33 is rewritten even for an exact value, as it would override the new
    // one.
    const bool exact = ticks % kTicksPerMs == 0 && (!text || ms <= 99999);
    if (exact && !inXid6) return true;
    c.xid6[0x33] = numberChunk(0x33, static_cast<uint32_t>(ticks));
    return true;
}

// ID666's date: text as given in the text layout, YYYYMMDD in the binary one; xid6's, which
// overrides it, as YYYYMMDD or taken out.
bool putDate(Changes& c, bool text, const std::string& date, std::string& error) {
    if (!plainText("date", date, error)) return false;
    const std::optional<std::string> iso = isoDate(date);
    uint32_t number = 0;
    if (iso && iso->size() == 10)
        number = static_cast<uint32_t>(
            std::stoul(iso->substr(0, 4) + iso->substr(5, 2) + iso->substr(8, 2)));
    if (text) {
        if (date.size() > 11) {
            error = "date: at most 11 characters, as MM/DD/YYYY";
            return false;
        }
        putField(c, 0x9E, 11, date);
    } else {
        // The binary field holds only a number, so a bare year or other text is refused here,
        // though the text layout keeps it as typed. An empty date passes and stores 0, which
        // binaryDate reads as no date.
        if (!date.empty() && number == 0) {
            error = "date: takes a day, as MM/DD/YYYY or YYYY-MM-DD";
            return false;
        }
        little(c, 0x9E, number, 4);
    }
    if (number != 0)
        c.xid6[0x05] = numberChunk(0x05, number);
    else
        c.xid6[0x05] = std::nullopt;
    return true;
}

bool putNumbers(Changes& c, const TagEdit& e, std::string& error) {
    if (e.trackNumber) {
        const char letter = e.trackLetter.value_or(0);
        if (*e.trackNumber > 99 || (letter != 0 && (letter < 'a' || letter > 'z'))) {
            error = "track: takes 1 to 99, with a letter a to z for a part";
            return false;
        }
        // The number goes in the high byte and the letter in the low one: 3b is 3 << 8 | 0x62 =
        // 0x0362. A track number of 0 asks for removal, as it does for disc and year below.
        c.xid6[0x12] =
            *e.trackNumber == 0
                ? std::nullopt
                : std::optional<Chunk>(wordChunk(
                      0x12, static_cast<uint16_t>(*e.trackNumber << 8 | uint8_t(letter))));
    }
    if (e.disc) {
        if (*e.disc > 255) {
            error = "disc: takes 1 to 255";
            return false;
        }
        c.xid6[0x11] =
            *e.disc == 0 ? std::nullopt : std::optional<Chunk>(wordChunk(0x11, uint16_t(*e.disc)));
    }
    if (e.copyrightYear) {
        if (*e.copyrightYear != 0 && (*e.copyrightYear < 1900 || *e.copyrightYear > 2999)) {
            error = "year: takes a year from 1900 to 2999";
            return false;
        }
        c.xid6[0x14] = *e.copyrightYear == 0
                           ? std::nullopt
                           : std::optional<Chunk>(wordChunk(0x14, uint16_t(*e.copyrightYear)));
    }
    return true;
}

// `inXid6(id)`: whether the file's xid6 block has a sub-chunk of that id, which overrides ID666.
template <typename InXid6>
bool changesOf(const SpcTag& tag, const TagEdit& e, InXid6 inXid6, Changes& c, std::string& error) {
    // Any layout but binary is written as text. applyTagEdit zeroes a tag area that was not in
    // use, and guessLayout reads zeros as text, so a new tag gets the text layout.
    const bool text = tag.id666 != Id666Layout::Binary;
    const struct {
        const char* name;
        const std::optional<std::string>& value;
        size_t offset, size;
        uint8_t id;
    } texts[] = {
        {"title", e.song, 0x2E, 32, 0x01},
        {"game", e.game, 0x4E, 32, 0x02},
        {"artist", e.artist, size_t(text ? 0xB1 : 0xB0), 32, 0x03},
        {"dumper", e.dumper, 0x6E, 16, 0x04},
        {"comment", e.comment, 0x7E, 32, 0x07},
        {"soundtrack", e.officialTitle, 0, 0, 0x10},
        {"publisher", e.publisher, 0, 0, 0x13},
    };
    for (const auto& field : texts)
        if (field.value &&
            !putText(c, field.name, *field.value, field.offset, field.size, field.id, error))
            return false;
    if (e.date && !putDate(c, text, *e.date, error)) return false;
    // Only the intro's id is asked about: without an intro readXid6 leaves the play length alone,
    // so loop and ending lengths cannot override ID666.
    if (e.playLength && !putPlayLength(c, inXid6(0x30), text, *e.playLength, error)) return false;
    if (e.fadeLength && !putFadeLength(c, inXid6(0x33), text, *e.fadeLength, error)) return false;
    return putNumbers(c, e, error);
}

// The file's xid6 block with `changes` made: sub-chunks kept as they are (each padded to four
// bytes), changed ones in their place, new ones at the end, and what the walk could not read
// kept after them. Nothing when no block is needed.
std::vector<uint8_t> rebuiltXid6(const std::vector<uint8_t>& bytes, const Xid6Block& block,
                                 std::map<uint8_t, std::optional<Chunk>> changes) {
    // Padding is counted from the start of the body, which lands at 0x10208 in the file. That is a
    // multiple of 4, so sub-chunks padded here are also aligned where findXid6 looks for them.
    std::vector<uint8_t> body;
    const auto append = [&body](const uint8_t* data, size_t size) {
        body.insert(body.end(), data, data + size);
        while (body.size() % 4)
            body.push_back(0);
    };
    for (const Xid6Chunk& chunk : block.chunks) {
        const uint8_t id = bytes[chunk.offset];
        const auto changed = changes.find(id);
        if (changed == changes.end()) {
            append(bytes.data() + chunk.offset, chunk.size);
            continue;
        }
        if (changed->second) append(changed->second->data(), changed->second->size());
        changed->second.reset(); // in its place once; a repeat of the id goes
    }
    // `changes` is this function's own copy, and placed entries were reset above, so what still
    // holds a chunk is new to the file. The map puts these in ascending id order.
    for (const auto& [id, chunk] : changes)
        if (chunk) append(chunk->data(), chunk->size());
    if (block.present)
        body.insert(body.end(), bytes.begin() + std::ptrdiff_t(block.walked),
                    bytes.begin() + std::ptrdiff_t(block.end));
    // Nothing left means no header either, so removing the last sub-chunk removes the block.
    if (body.empty()) return {};
    std::vector<uint8_t> out{'x', 'i', 'd', '6'};
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(body.size() >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Taking out an id the file does not have is no change. Without this test, editing a short title
// would rebuild the block and pad its sub-chunks, though only ID666 bytes differ.
bool xid6Changes(const Xid6Block& block, const std::vector<uint8_t>& bytes,
                 const std::map<uint8_t, std::optional<Chunk>>& changes) {
    for (const auto& [id, chunk] : changes) {
        if (chunk) return true;
        for (const Xid6Chunk& existing : block.chunks)
            if (bytes[existing.offset] == id) return true;
    }
    return false;
}

} // namespace

std::optional<uint64_t> parseTagTime(const std::string& text) {
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        const size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    if (parts.size() > 3) return std::nullopt;
    double seconds = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        const bool last = i + 1 == parts.size();
        if (part.empty() || part.size() > 9 ||
            part.find_first_not_of(last ? "0123456789." : "0123456789") != std::string::npos ||
            part.front() == '.' || std::count(part.begin(), part.end(), '.') > 1)
            return std::nullopt;
        const double value = std::strtod(part.c_str(), nullptr);
        if (i > 0 && value >= 60) return std::nullopt;
        // Each step shifts what came before by 60: 1:02:03 runs 1, 62, 3723 seconds.
        seconds = seconds * 60 + value;
    }
    if (seconds > 86400) return std::nullopt;
    return static_cast<uint64_t>(std::llround(seconds * kTagTicksPerSecond));
}

std::string tagTimeText(uint64_t ticks) {
    // Rounds to the nearest millisecond: 9,952,000 ticks give 155,500 ms, shown as 2:35.5. Minutes
    // are not split into hours, so an hour is 60:00.
    const uint64_t ms = (ticks + kTicksPerMs / 2) / kTicksPerMs;
    char text[48];
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(ms / 60000),
                  static_cast<unsigned long long>(ms / 1000 % 60));
    std::string out = text;
    if (ms % 1000) {
        std::snprintf(text, sizeof text, ".%03llu", static_cast<unsigned long long>(ms % 1000));
        out += text;
        while (out.back() == '0')
            out.pop_back();
    }
    return out;
}

// Gives number and letter, with 0 for no letter: 3b is {3, 'b'}. Empty text gives {0, 0}, which
// putNumbers takes as removal, while a typed 0 is refused.
std::optional<std::pair<uint32_t, char>> parseTrack(const std::string& text) {
    if (text.empty()) return std::pair<uint32_t, char>{0, 0};
    const char last = text.back();
    const bool letter = last >= 'a' && last <= 'z';
    const std::string digits = letter ? text.substr(0, text.size() - 1) : text;
    if (digits.empty() || digits.size() > 2 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const uint32_t number = static_cast<uint32_t>(std::stoul(digits));
    if (number < 1) return std::nullopt;
    return std::pair<uint32_t, char>{number, letter ? last : 0};
}

const std::vector<std::string> kTagFieldNames = {
    "title", "game",       "artist",    "dumper", "comment", "date", "length",
    "fade",  "soundtrack", "publisher", "track",  "disc",    "year"};

bool setTagField(TagEdit& edit, const std::string& key, const std::string& value,
                 std::string& takes) {
    // Cleared first so that a false result tells two cases apart: empty `takes` means an unknown
    // key, filled means a value that does not fit the key.
    takes.clear();
    std::optional<std::string>* text = key == "title"        ? &edit.song
                                       : key == "game"       ? &edit.game
                                       : key == "artist"     ? &edit.artist
                                       : key == "dumper"     ? &edit.dumper
                                       : key == "comment"    ? &edit.comment
                                       : key == "date"       ? &edit.date
                                       : key == "soundtrack" ? &edit.officialTitle
                                       : key == "publisher"  ? &edit.publisher
                                                             : nullptr;
    if (text) {
        *text = value;
        return true;
    }
    if (key == "length" || key == "fade") {
        const std::optional<uint64_t> ticks = parseTagTime(value);
        if (!ticks)
            takes = "seconds, or minutes and seconds as 2:35";
        else
            (key == "length" ? edit.playLength : edit.fadeLength) = *ticks;
        return ticks.has_value();
    }
    if (key == "track") {
        const std::optional<std::pair<uint32_t, char>> track = parseTrack(value);
        if (!track) {
            takes = "a number from 1 to 99, with a letter for a part, as 3b";
            return false;
        }
        edit.trackNumber = track->first;
        edit.trackLetter = track->second;
        return true;
    }
    if (key == "disc" || key == "year") {
        // Empty text passes and becomes 0, which asks for removal. Four digits at most keep stoul
        // from overflowing; the ranges are checked in putNumbers.
        const bool digits =
            value.size() <= 4 && value.find_first_not_of("0123456789") == std::string::npos;
        if (!digits)
            takes = "a number";
        else
            (key == "disc" ? edit.disc : edit.copyrightYear) =
                value.empty() ? 0 : static_cast<uint32_t>(std::stoul(value));
        return digits;
    }
    return false;
}

bool TagEdit::empty() const {
    return !song && !game && !artist && !dumper && !comment && !date && !officialTitle &&
           !publisher && !playLength && !fadeLength && !trackNumber && !disc && !copyrightYear;
}

bool applyTagEdit(std::vector<uint8_t>& bytes, const TagEdit& edit, std::string& error) {
    const size_t headerLength = sizeof kHeaderText - 1;
    // The ID666 offsets written later are all below 0x100, so this size check is what keeps those
    // writes in bounds.
    if (bytes.size() < kXid6Offset ||
        std::memcmp(bytes.data(), kHeaderText, std::min(bytes.size(), headerLength)) != 0) {
        error = "not an SPC file with its header: its tag cannot be written";
        return false;
    }
    // The work happens on a copy that replaces `bytes` at the very end, so a refused edit leaves
    // them as they were.
    std::vector<uint8_t> out = bytes;
    if (out[0x23] != 0x1A) {
        // No ID666 tag: the bytes it would hold mean nothing yet.
        out[0x23] = 0x1A;
        std::fill(out.begin() + 0x2E, out.begin() + 0x100, 0);
    }
    // Read after the clearing above, since the layout is guessed from the same bytes. Only the
    // layout is used from here on, so the encoding does not affect the result.
    const SpcTag tag = parseSpcTag(out.data(), out.size(), TagEncoding::Utf8);
    const Xid6Block block = findXid6(out.data(), out.size());
    const auto inXid6 = [&](uint8_t id) {
        return std::any_of(block.chunks.begin(), block.chunks.end(),
                           [&](const Xid6Chunk& chunk) { return out[chunk.offset] == id; });
    };
    Changes changes;
    if (!changesOf(tag, edit, inXid6, changes, error)) return false;
    // These writes keep the size and stay ahead of the xid6 block, so the chunk offsets in `block`
    // still hold for the rebuild.
    for (const auto& [offset, field] : changes.id666)
        std::copy(field.begin(), field.end(), out.begin() + std::ptrdiff_t(offset));
    if (xid6Changes(block, out, changes.xid6)) {
        const std::vector<uint8_t> xid6 = rebuiltXid6(out, block, changes.xid6);
        std::vector<uint8_t> rebuilt(out.begin(), out.begin() + std::ptrdiff_t(kXid6Offset));
        rebuilt.insert(rebuilt.end(), xid6.begin(), xid6.end());
        const size_t tail = block.present ? block.end : kXid6Offset;
        rebuilt.insert(rebuilt.end(), out.begin() + std::ptrdiff_t(tail), out.end());
        out = std::move(rebuilt);
    }
    bytes = std::move(out);
    return true;
}

namespace {

constexpr size_t kMaxTagFileBytes = kXid6Offset + 8 + 0x10000 + 0x10000;

template <typename Stat> bool statOf(int fd, Stat& out) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    out.device = st.st_dev;
    out.inode = st.st_ino;
    out.size = uint64_t(st.st_size);
    out.modifiedSeconds = st.st_mtim.tv_sec;
    out.modifiedNanoseconds = st.st_mtim.tv_nsec;
    out.mode = st.st_mode;
    out.owner = st.st_uid;
    out.group = st.st_gid;
    return true;
}

std::string reason(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

// write may take fewer bytes than offered, so the loop goes on from where it stopped. A call
// interrupted by a signal is retried; a result of 0 counts as failure, or the loop could spin.
bool writeAll(int fd, const std::vector<uint8_t>& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Owns one descriptor and closes it on leaving scope; copying is barred so that it is not closed
// twice. A negative value from a failed open is allowed and is not closed.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now, as a write's last error may show only here.
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

  private:
    int fd_;
};

// The whole of what `fd` holds, up to `limit` bytes and one more.
bool readAllOf(int fd, std::vector<uint8_t>& bytes, size_t limit) {
    bytes.clear();
    uint8_t block[16384];
    // Reading past the limit also returns true, so the caller has to compare the size with the
    // limit, as open does.
    while (bytes.size() <= limit) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        bytes.insert(bytes.end(), block, block + n);
    }
    return true;
}

} // namespace

bool TagFile::open(const std::string& path, std::string& error) {
    // Links are resolved first: write renames a file over path_, which would otherwise replace the
    // link and leave its target unedited.
    char* real = realpath(path.c_str(), nullptr);
    if (!real) {
        error = reason("cannot be opened", errno);
        return false;
    }
    path_ = real;
    std::free(real);
    const Descriptor fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0 || !statOf(fd.get(), read_)) {
        error = reason("cannot be opened", errno);
        return false;
    }
    if (!S_ISREG(read_.mode)) {
        error = "not a regular file";
        return false;
    }
    if (read_.size > kMaxTagFileBytes) {
        error = "larger than any SPC file";
        return false;
    }
    if (!readAllOf(fd.get(), bytes_, kMaxTagFileBytes)) {
        error = reason("cannot be read", errno);
        return false;
    }
    if (bytes_.size() > kMaxTagFileBytes) {
        error = "larger than any SPC file";
        return false;
    }
    return true;
}

// Empty when the file is still the one read. Device and inode catch a file put in its place even
// if the bytes are equal.
std::string TagFile::whyChanged() const {
    const Descriptor fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    FileState now;
    if (fd.get() < 0 || !statOf(fd.get(), now)) return "is gone: nothing was written";
    std::vector<uint8_t> bytes;
    // Times alone miss a change within the clock's tick: the bytes are compared too.
    if (now.device != read_.device || now.inode != read_.inode ||
        !readAllOf(fd.get(), bytes, kMaxTagFileBytes) || bytes != bytes_)
        return "changed since it was read: nothing was written; read it again";
    return {};
}

// Replacing a file by rename asks permission of the folder only, so without the check on the file
// itself a read-only file would be replaced.
std::string TagFile::whyNotWritable() const {
    // The mode bits first: access() lets root write anything.
    if ((read_.mode & 0222) == 0 || access(path_.c_str(), W_OK) != 0)
        return "read-only: its tag cannot be written";
    const std::string folder = path_.substr(0, path_.rfind('/') + 1);
    if (access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) != 0)
        return "its folder is read-only: its tag cannot be written";
    return {};
}

bool TagFile::write(const TagEdit& edit, std::string& error) {
    for (const std::string& why : {whyChanged(), whyNotWritable()}) {
        if (why.empty()) continue;
        error = why;
        return false;
    }
    std::vector<uint8_t> bytes = bytes_;
    if (!applyTagEdit(bytes, edit, error)) return false;
    if (bytes == bytes_) return true;
    const size_t slash = path_.rfind('/');
    // The copy sits in the same folder because rename cannot cross file systems: /music/a.spc gets
    // /music/.a.spc.XXXXXX, whose X's mkostemp replaces in this string.
    std::string temporary = path_.substr(0, slash + 1) + "." + path_.substr(slash + 1) + ".XXXXXX";
    Descriptor fd(mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        error = reason("cannot be written", errno);
        return false;
    }
    // Deletes the copy on each early return below. It holds a reference to the name mkostemp made;
    // `keep` is set only after the rename, when that name is gone.
    struct Remove {
        const std::string& path;
        bool keep = false;
        ~Remove() {
            if (!keep) unlink(path.c_str());
        }
    } remove{temporary};
    // The owner only where the system lets us; the permissions always.
    if (fchown(fd.get(), read_.owner, read_.group) != 0) errno = 0;
    // The mode follows fchown, which can clear set-user-ID bits. Data is flushed and closed before
    // the rename, so that a crash does not leave the file's name on unwritten content.
    if (fchmod(fd.get(), read_.mode & 07777) != 0 || !writeAll(fd.get(), bytes) ||
        fsync(fd.get()) != 0 || !fd.close()) {
        error = reason("cannot be written", errno);
        return false;
    }
    // Writing the copy takes time, so the original is compared once more; if it changed, it stays
    // and the copy is deleted.
    if (const std::string why = whyChanged(); !why.empty()) {
        error = why;
        return false;
    }
    if (rename(temporary.c_str(), path_.c_str()) != 0) {
        error = reason("cannot be written", errno);
        return false;
    }
    remove.keep = true;
    // The path now names a new inode. Without refreshing the bytes and state here, the next write
    // on this object would find the file changed and refuse.
    bytes_ = std::move(bytes);
    const Descriptor written(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    if (written.get() >= 0) statOf(written.get(), read_);
    return true;
}

bool writeTagEdit(const std::string& path, const TagEdit& edit, std::string& error) {
    TagFile file;
    return file.open(path, error) && file.write(edit, error);
}

} // namespace tonvex
