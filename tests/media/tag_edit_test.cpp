// SPDX-License-Identifier: MIT
// Tag editing on hand-made files: each edit reads back as written with every other byte
// unchanged; what cannot be written is refused and leaves the file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "media/spc_tag.h"
#include "media/tag_edit.h"
#include "support/music_files.h"
#include "support/temp_dir.h"

using namespace tonvex;
using namespace tonvex::test;
namespace fs = std::filesystem;

namespace {

// Half of this, 32000 ticks, is used below as a length that whole seconds cannot express.
constexpr uint64_t kSecond = kTagTicksPerSecond;

// The tone with a text layout tag of a length and a fade, and a binary layout one.
std::vector<uint8_t> textLayout() {
    std::vector<uint8_t> bytes = toneSpc("180", "5000");
    const std::string artist = "Artist";
    // The text layout's artist starts at 0xB1, after the five fade digits.
    std::copy(artist.begin(), artist.end(), bytes.begin() + 0xB1);
    return bytes;
}
std::vector<uint8_t> binaryLayout() {
    std::vector<uint8_t> bytes = toneSpc();
    bytes[0xA9] = 200; // 200 s, little-endian
    bytes[0xAC] = 0x10;
    bytes[0xAD] = 0x27; // 10000 ms
    const std::string artist = "Binary";
    // One byte earlier than in the text layout. The letter at 0xB0 is also a sign of the binary
    // layout, as it cannot be a fade digit.
    std::copy(artist.begin(), artist.end(), bytes.begin() + 0xB0);
    return bytes;
}
// xid6 with the length in its loop fields and a sub-chunk of an id no reader knows.
std::vector<uint8_t> withLoopFields() {
    // The sub-chunks give 30 s and three loops of 10 s, 60 s in total, with a fade of 1 s. They
    // override the 180 s and 5000 ms in ID666, so an edit of ID666 alone would not show.
    std::vector<uint8_t> bytes = textLayout();
    appendXid6(bytes, {xid6Number(0x30, 30 * kSecond),
                       xid6Number(0x31, 10 * kSecond),
                       {0x35, 0, 3, {}},
                       xid6Text(0x20, "private"),
                       xid6Number(0x33, 64000)});
    return bytes;
}

// The bytes of `after` that differ from `before` all lie in [from, to) or past `tail`.
::testing::AssertionResult onlyChanged(const std::vector<uint8_t>& before,
                                       const std::vector<uint8_t>& after,
                                       std::vector<std::pair<size_t, size_t>> ranges) {
    // Compares the length both files share. Bytes added behind the end of the old file are not
    // looked at here; cases where the size matters check it themselves.
    for (size_t i = 0; i < std::min(before.size(), after.size()); ++i) {
        if (before[i] == after[i]) continue;
        bool allowed = false;
        // Ranges are half open: {0x2E, 0x4E} permits changes from 0x2E up to 0x4D.
        for (const auto& [from, to] : ranges)
            allowed = allowed || (i >= from && i < to);
        // Reports the first byte changed outside the ranges by its offset in hex, which can be
        // looked up against the tag's field offsets.
        if (!allowed) return ::testing::AssertionFailure() << "byte $" << std::hex << i;
    }
    return ::testing::AssertionSuccess();
}

// As the upper end of a range it means up to the end of the file, however long that is.
constexpr size_t kAll = SIZE_MAX;

TEST(TagEdit, EditsReadBackWithEveryOtherByteKept) {
    const std::string japanese = "\xE3\x81\x82"; // あ, three bytes
    // Eleven characters of three bytes are 33 bytes, one more than the 32-byte field, so a cut at
    // the byte limit would split the last character.
    std::string elevenKana;
    for (int i = 0; i < 11; ++i)
        elevenKana += japanese;
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        TagEdit edit;
        std::vector<std::pair<size_t, size_t>> changed; // where bytes may differ
        // Gets the tag parsed again from the edited bytes and the bytes themselves, for what the
        // parsed tag cannot show, such as the file size.
        std::function<void(const SpcTag&, const std::vector<uint8_t>&)> check;
    };
    // Builds an edit inside the table's initializer. A field the callback leaves alone is unset
    // and keeps its value in the file, which differs from one set to empty or 0: that clears it.
    const auto edit = [](auto set) {
        TagEdit e;
        set(e);
        return e;
    };
    const std::vector<Case> cases = {
        {"a short title",
         textLayout(),
         edit([](TagEdit& e) { e.song = "New"; }),
         {{0x2E, 0x4E}},
         [](const SpcTag& t, const std::vector<uint8_t>& b) {
             EXPECT_EQ(t.song, "New");
             EXPECT_EQ(b.size(), 0x10200u); // no xid6 needed
         }},
        {"a title longer than its field",
         textLayout(),
         edit([](TagEdit& e) { e.song = "A title of forty characters, more or les"; }),
         {{0x2E, 0x4E}, {0x10200, kAll}},
         [](const SpcTag& t, const std::vector<uint8_t>& b) {
             EXPECT_EQ(t.song, "A title of forty characters, more or les");
             // The field keeps the first 32 of the 40 characters and is filled to its last byte,
             // with no room for a NUL. The full title comes from xid6, which overrides it.
             EXPECT_EQ(std::string(b.begin() + 0x2E, b.begin() + 0x4E),
                       "A title of forty characters, mor");
         }},
        {"a cut between characters",
         textLayout(),
         edit([&](TagEdit& e) { e.game = elevenKana; }),
         {{0x4E, 0x6E}, {0x10200, kAll}},
         [&](const SpcTag& t, const std::vector<uint8_t>& b) {
             EXPECT_EQ(t.game, elevenKana);
             EXPECT_EQ(b[0x4E + 30], 0); // ten whole characters, then NUL
         }},
        {"length and fade, text layout",
         textLayout(),
         edit([](TagEdit& e) {
             e.playLength = 155 * kSecond;
             // 10 s is written as "10000", which uses all five digits of the fade field.
             e.fadeLength = 10 * kSecond;
         }),
         {{0xA9, 0xB1}},
         [](const SpcTag& t, const std::vector<uint8_t>& b) {
             // The fade now reaches 0xB0, where the binary layout has the artist's first letter.
             // The file must still be recognised as text.
             EXPECT_EQ(t.id666, Id666Layout::Text);
             EXPECT_EQ(t.playLength, 155 * kSecond);
             EXPECT_EQ(t.fadeLength, 10 * kSecond);
             EXPECT_EQ(t.artist, "Artist");
             // Whole seconds and milliseconds fit the ID666 fields, so no xid6 block may appear.
             EXPECT_EQ(b.size(), 0x10200u);
         }},
        {"length and artist, binary layout",
         binaryLayout(),
         edit([](TagEdit& e) {
             e.playLength = 95 * kSecond;
             // Shorter than the artist it replaces, so the rest of the field must be cleared: a
             // leftover y would make it "Othery".
             e.artist = "Other";
         }),
         {{0xA9, 0xAC}, {0xB0, 0xD0}},
         [](const SpcTag& t, const std::vector<uint8_t>&) {
             EXPECT_EQ(t.id666, Id666Layout::Binary);
             EXPECT_EQ(t.playLength, 95 * kSecond);
             // Not part of the edit: the 10000 ms set by binaryLayout must survive next to the new
             // length.
             EXPECT_EQ(t.fadeLength, 10 * kSecond);
             EXPECT_EQ(t.artist, "Other");
         }},
        {"a length over xid6's loop fields",
         withLoopFields(),
         edit([](TagEdit& e) { e.playLength = 61 * kSecond + 32000; }),
         {{0xA9, 0xAC}, {0x10200, kAll}},
         [](const SpcTag& t, const std::vector<uint8_t>& b) {
             // ID666 counts whole seconds, so the half second can be kept in xid6 alone.
             EXPECT_EQ(t.playLength, 61 * kSecond + 32000);
             // The new length is stored as one intro, and the loop fields go. Had they stayed, the
             // reader would add three loops of 10 s and give 91.5 s.
             EXPECT_EQ(t.introLength, 61 * kSecond + 32000);
             EXPECT_FALSE(t.loopLength);
             EXPECT_FALSE(t.loopCount);
             // The fade keeps its xid6 value of one second, since the edit did not name it.
             EXPECT_EQ(t.fadeLength, 64000u);
             // The unknown sub-chunk is kept as it was.
             const std::string kept = "\x20\x01\x08\x00private";
             EXPECT_NE(std::search(b.begin(), b.end(), kept.begin(), kept.end()), b.end());
         }},
        {"xid6's own fields",
         textLayout(),
         edit([](TagEdit& e) {
             // ID666 has no place for these fields, so every byte below 0x10200 must stay the same
             // and a block is added behind it.
             e.officialTitle = "OST";
             e.publisher = "Pub";
             e.trackNumber = 12;
             e.trackLetter = 'b';
             e.disc = 2;
             e.copyrightYear = 1994;
         }),
         {{0x10200, kAll}},
         [](const SpcTag& t, const std::vector<uint8_t>&) {
             EXPECT_EQ(t.officialTitle, "OST");
             EXPECT_EQ(t.publisher, "Pub");
             // Number and letter are set separately but share one sub-chunk and read back as one
             // string.
             EXPECT_EQ(t.track, "12b");
             EXPECT_EQ(t.disc, 2u);
             EXPECT_EQ(t.copyrightYear, 1994u);
         }},
        {"clearing takes xid6's copy out",
         soundtrackSpc(),
         edit([](TagEdit& e) {
             // An empty string or a track of 0 asks for removal. A comment may be stored twice, so
             // the ID666 field and the xid6 copy both have to go, or the copy would keep
             // overriding the field.
             e.officialTitle = "";
             e.trackNumber = 0;
             e.comment = "";
         }),
         {{0x7E, 0x9E}, {0x10200, kAll}},
         [](const SpcTag& t, const std::vector<uint8_t>&) {
             EXPECT_EQ(t.officialTitle, "");
             EXPECT_FALSE(t.trackNumber);
             // The neighbours of the removed sub-chunks must survive the rebuilding of the block.
             EXPECT_EQ(t.publisher, "Tonvex Records");
             EXPECT_EQ(t.playLength, 40 * kSecond);
         }},
        {"a file without a tag gets one",
         [] {
             std::vector<uint8_t> b = toneSpc();
             // Marks the file as having no ID666 tag, so the edit has to set the marker at 0x23 as
             // well as the title. The permitted range ends at 0x100, where the sound memory
             // begins.
             b[0x23] = 0x1B;
             return b;
         }(),
         edit([](TagEdit& e) { e.song = "Named"; }),
         {{0x23, 0x100}},
         [](const SpcTag& t, const std::vector<uint8_t>&) {
             // A new tag is made in the text layout.
             EXPECT_EQ(t.id666, Id666Layout::Text);
             EXPECT_EQ(t.song, "Named");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The edit works in place, so it gets a copy and c.file stays as the reference for the
        // comparison.
        std::vector<uint8_t> bytes = c.file;
        std::string error;
        ASSERT_TRUE(applyTagEdit(bytes, c.edit, error)) << error;
        EXPECT_TRUE(onlyChanged(c.file, bytes, c.changed));
        const SpcTag tag = parseSpcTag(bytes.data(), bytes.size());
        c.check(tag, bytes);
        // The same edit again changes nothing more.
        std::vector<uint8_t> again = bytes;
        // Starts from the edited bytes, where the tag may by now have an xid6 block that the first
        // run had to create.
        ASSERT_TRUE(applyTagEdit(again, c.edit, error)) << error;
        EXPECT_EQ(parseSpcTag(again.data(), again.size()).song, tag.song);
        EXPECT_EQ(parseSpcTag(again.data(), again.size()).playLength, tag.playLength);
    }
}

// Fields as people name and write them, for tonvex-tag's --set and the Properties dialog alike.
TEST(TagEdit, FieldsReadAsPeopleWriteThem) {
    const struct {
        const char* key;
        const char* value;
        bool taken;
        // Tells the two kinds of refusal apart: a known field with a bad value gets a hint about
        // what it takes, while an unknown field such as "tempo" gets none.
        bool saysWhatItTakes;
    } cases[] = {
        {"title", "Forest", true, false}, {"publisher", "", true, false},
        {"length", "2:35", true, false},  {"fade", "ten", false, true},
        {"track", "3b", true, false},     {"track", "100", false, true},
        {"disc", "", true, false},        {"year", "1995", true, false},
        {"year", "19950", false, true},   {"disc", "-1", false, true},
        {"tempo", "120", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        TagEdit edit;
        std::string takes;
        EXPECT_EQ(setTagField(edit, c.key, c.value, takes), c.taken);
        EXPECT_EQ(!takes.empty(), c.saysWhatItTakes);
        // A refused value must leave the edit untouched. An accepted empty value still counts as
        // an edit, because it asks for the field to be cleared.
        EXPECT_EQ(edit.empty(), !c.taken);
    }
    TagEdit edit;
    std::string takes;
    ASSERT_TRUE(setTagField(edit, "length", "2:35", takes));
    // 2:35 is minutes and seconds: 2 * 60 + 35 = 155.
    EXPECT_EQ(edit.playLength, 155 * kSecond);
    ASSERT_TRUE(setTagField(edit, "track", "3b", takes));
    EXPECT_EQ(edit.trackNumber, 3u);
    EXPECT_EQ(edit.trackLetter, 'b');
    ASSERT_TRUE(setTagField(edit, "year", "1995", takes));
    EXPECT_EQ(edit.copyrightYear, 1995u);
}

TEST(TagEdit, RefusesWhatCannotBeWritten) {
    const auto edit = [](auto set) {
        TagEdit e;
        set(e);
        return e;
    };
    // Several values lie just outside a limit: 256 bytes against 255, or a lone 0xE9, which begins
    // a UTF-8 sequence that never continues. The date case needs the binary layout, which stores
    // the day as a number.
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        TagEdit edit;
        const char* error;
    } cases[] = {
        {"text past xid6", textLayout(), edit([](TagEdit& e) { e.song = std::string(256, 'x'); }),
         "title: longer than the 255 bytes a tag field holds"},
        {"not UTF-8", textLayout(), edit([](TagEdit& e) { e.artist = "Caf\xE9"; }),
         "artist: not UTF-8 text"},
        {"a control character", textLayout(), edit([](TagEdit& e) { e.comment = "a\nb"; }),
         "comment: control characters or blanks at either end"},
        {"no length", textLayout(), edit([](TagEdit& e) { e.playLength = 0; }),
         "length: takes a length above 0 and up to an hour"},
        {"track 120", textLayout(), edit([](TagEdit& e) { e.trackNumber = 120; }),
         "track: takes 1 to 99, with a letter a to z for a part"},
        {"a binary date that is no day", binaryLayout(),
         edit([](TagEdit& e) { e.date = "someday"; }),
         "date: takes a day, as MM/DD/YYYY or YYYY-MM-DD"},
        {"no header", std::vector<uint8_t>(0x10200, 0), edit([](TagEdit& e) { e.song = "x"; }),
         "not an SPC file with its header: its tag cannot be written"},
        {"a short file",
         [] {
             std::vector<uint8_t> b = toneSpc();
             // Header and tag fields are complete, but the sound data behind them is cut off, so
             // this is refused with the same message as a file without a header.
             b.resize(0x100);
             return b;
         }(),
         edit([](TagEdit& e) { e.song = "x"; }),
         "not an SPC file with its header: its tag cannot be written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = c.file;
        std::string error;
        EXPECT_FALSE(applyTagEdit(bytes, c.edit, error));
        // The exact text is compared, so a change of wording in the editor must be made here too.
        EXPECT_EQ(error, c.error);
        // The check has to come before the first byte is written, so a refused edit leaves no
        // partial change in the buffer.
        EXPECT_TRUE(bytes == c.file);
    }
}

// Reads raw bytes through the stream buffer, so whitespace is not skipped. A file that cannot be
// opened gives an empty vector.
std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Counts links as well as files, so a temporary file left behind shows up as one entry too many.
size_t entriesIn(const TempDir& dir) {
    return size_t(std::distance(fs::directory_iterator(dir.path()), {}));
}

// Writing goes through a temporary file renamed over the file: permissions and links are kept,
// and a read-only file, one that changed or vanished since it was read, leave everything as it
// was and no temporary file behind.
TEST(TagEdit, WritingKeepsTheFileWholeOrAsItWas) {
    TempDir dir;
    const std::string path = dir.file("song.spc");
    writeFile(path, textLayout());
    // An unusual mode, so that a replacement file created with default permissions would be
    // noticed.
    chmod(path.c_str(), 0640);
    const std::string link = dir.file("link.spc");
    fs::create_symlink(path, link);
    TagEdit edit;
    edit.song = "Written";
    std::string error;
    // Writes through the link on purpose: renaming over the link's own path would replace it with
    // a regular file and leave song.spc unedited.
    ASSERT_TRUE(writeTagEdit(link, edit, error)) << error;
    EXPECT_TRUE(fs::is_symlink(link));
    std::vector<uint8_t> bytes = readAll(path);
    EXPECT_EQ(parseSpcTag(bytes.data(), bytes.size()).song, "Written");
    struct stat st {};
    stat(path.c_str(), &st);
    // The mask removes the file type bits, leaving permissions and the set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entriesIn(dir), 2u);

    // Changed, vanished: refused at write.
    TagFile file;
    ASSERT_TRUE(file.open(path, error)) << error;
    const std::vector<uint8_t> other = binaryLayout();
    writeFile(path, other);
    EXPECT_FALSE(file.write(edit, error));
    EXPECT_EQ(error, "changed since it was read: nothing was written; read it again");
    EXPECT_TRUE(readAll(path) == other);
    // Opening again takes the current file as the new reference, so the earlier refusal does not
    // stick to the object.
    ASSERT_TRUE(file.open(path, error)) << error;
    fs::remove(path);
    EXPECT_FALSE(file.write(edit, error));
    EXPECT_EQ(error, "is gone: nothing was written");
    // The refused write must not bring the deleted file back.
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(entriesIn(dir), 1u); // the link alone

    // Read-only, not there, not a file.
    writeFile(path, textLayout());
    // A rename needs write permission on the directory and not on the file, so it would succeed
    // here. The mode must therefore be checked before the write.
    chmod(path.c_str(), 0444);
    EXPECT_FALSE(writeTagEdit(path, edit, error));
    EXPECT_EQ(error, "read-only: its tag cannot be written");
    EXPECT_TRUE(readAll(path) == textLayout());
    EXPECT_FALSE(writeTagEdit(dir.file("none.spc"), edit, error));
    EXPECT_EQ(error, "cannot be opened: No such file or directory");
    EXPECT_FALSE(writeTagEdit(dir.path().string(), edit, error));
    EXPECT_EQ(error, "not a regular file");
    // The song and the link, which resolves again now that the song is back.
    EXPECT_EQ(entriesIn(dir), 2u);
}

TEST(TagEdit, AFullDiskLeavesTheFileAsItWas) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small filesystem needs root";
    TempDir small;
    // 128 KiB has room for the 66048-byte song but not for a second copy of it, which is what the
    // temporary file needs.
    if (mount("tonvex-test", small.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=128k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    // Declared after the TempDir, so it is destroyed first: the filesystem is unmounted before its
    // directory goes away, even when the test returns early.
    struct Unmount {
        std::string path;
        ~Unmount() { umount(path.c_str()); }
    } unmount{small.path().string()};
    const std::string path = small.file("song.spc");
    writeFile(path, textLayout());
    // Fill what is left.
    {
        // The inner scope closes the filler before the unmount, which would fail as busy with a
        // file still open.
        std::ofstream filler(small.file("filler"), std::ios::binary);
        const std::vector<char> block(4096, 'x');
        // Flushing each block makes a full disk show at once, instead of leaving the data in the
        // stream's buffer.
        while (filler.write(block.data(), block.size()) && filler.flush()) {
        }
    }
    TagEdit edit;
    edit.song = "Too late";
    std::string error;
    EXPECT_FALSE(writeTagEdit(path, edit, error));
    EXPECT_EQ(error, "cannot be written: No space left on device");
    EXPECT_TRUE(readAll(path) == textLayout());
    // The song and the filler: the unfinished temporary file must be removed after the failed
    // write.
    EXPECT_EQ(entriesIn(small), 2u);
}

} // namespace
