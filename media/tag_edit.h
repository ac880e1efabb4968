// SPDX-License-Identifier: MIT
// Changing an SPC file's tag: the ID666 fields where they fit, xid6 where they do not (or where
// xid6 would override them), every other byte kept; and writing the file back so that no crash,
// full disk or change meanwhile can leave it half written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tonvex {

// What to change; a field left empty (nullopt) keeps what the file has. Text is UTF-8 ("" clears
// the field), lengths count 1/64000 s, a number 0 clears it.
struct TagEdit {
    std::optional<std::string> song, game, artist, dumper, comment, date;
    std::optional<std::string> officialTitle, publisher; // only xid6 has these
    std::optional<uint64_t> playLength, fadeLength;
    std::optional<uint32_t> trackNumber, disc, copyrightYear; // only xid6 has these
    std::optional<char> trackLetter; // with trackNumber: the part, 'a' to 'z', or 0 for none

    bool empty() const;
};

// The longest text a field can hold: what xid6 holds, 255 bytes before its NUL.
inline constexpr size_t kMaxTagTextBytes = 255;

// A time as people write it, "155", "2:35", "1:02:03", "10.5", in 1/64000 s (at most a day;
// minutes and seconds after a colon below 60, a fraction only in the last part); and back,
// "2:35", "2:35.5", "0:10".
std::optional<uint64_t> parseTagTime(const std::string& text);
std::string tagTimeText(uint64_t ticks);
// A soundtrack track as people write it, "3" or "3b" (a part): the number (1 to 99) and the
// letter (0 for none); "" is 0, no track.
std::optional<std::pair<uint32_t, char>> parseTrack(const std::string& text);

// The fields people name, in the order they are shown: title, game, artist, dumper, comment,
// date, length, fade, soundtrack, publisher, track, disc, year.
extern const std::vector<std::string> kTagFieldNames;
// Sets the field named `key` from `value` as people write it (a time as parseTagTime reads it,
// a track as parseTrack, a disc or year a number up to 9999; "" clears the field). False when it
// cannot: `takes` then says what the field takes, or is empty for a key that names no field.
bool setTagField(TagEdit& edit, const std::string& key, const std::string& value,
                 std::string& takes);

// Applies `edit` to a whole SPC file's bytes. Text that fits its ID666 field goes there (and a
// copy in xid6, which would override it, goes); longer text goes whole into xid6 and, cut
// between characters, into the ID666 field. A length that ID666 cannot hold exactly, or that
// xid6's loop fields would override, goes into xid6 as the intro, its loop, end and loop count
// dropped. False with `error` ("title: ...") when the edit cannot be written: nothing changes.
bool applyTagEdit(std::vector<uint8_t>& bytes, const TagEdit& edit, std::string& error);

// An SPC file whose tag is to be changed: read once, written back with an edit. Writing goes to
// a temporary file in the same folder with the file's permissions, renamed over the file only
// when complete and only while the file is still what was read (a symbolic link keeps pointing
// at it). Errors are for people, without the path; the file is then as it was.
class TagFile {
  public:
    // Reads the file; false when it cannot be read or is no regular file.
    bool open(const std::string& path, std::string& error);
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    // Why the tag cannot be written ("read-only", ...), empty when it can.
    std::string whyNotWritable() const;
    // Writes the file with `edit` applied; nothing is written for an edit that changes no byte.
    bool write(const TagEdit& edit, std::string& error);

  private:
    // Why the file is no longer what was read (gone, replaced, changed), empty when it is.
    std::string whyChanged() const;

    std::string path_; // the file itself, links resolved
    std::vector<uint8_t> bytes_;
    struct FileState {
        uint64_t device = 0, inode = 0, size = 0;
        int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
        uint32_t mode = 0, owner = 0, group = 0;
        bool operator==(const FileState&) const = default;
    } read_;
};

// TagFile's open and write in one.
bool writeTagEdit(const std::string& path, const TagEdit& edit, std::string& error);

} // namespace tonvex
