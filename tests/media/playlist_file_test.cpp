// SPDX-License-Identifier: MIT
// Play queues as M3U8 playlists: what is written reads back as the same songs whatever their
// names hold, archive members included; playlists written by hand or by other players are read
// line by line, and what names nothing usable is left out with its line and reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "media/playlist_file.h"
#include "support/archive_fixture.h"
#include "support/music_files.h"
#include "support/temp_dir.h"

using namespace tonvex;
using namespace tonvex::test;
namespace fs = std::filesystem;

namespace {

// Puts songs and archives into a temporary folder, turns them into playlist text or bad files, and
// checks which songs and problems come back. The round trip passes writePlaylist's text through
// bytesOf and writeFile to readPlaylist, so the bytes on disk are tested too. The hand-written
// list goes straight to parsePlaylist, with a path that is not created and tells it where relative
// names belong. Problems are matched by substring, so the tests fix the line number and key words,
// not the full message.
std::vector<uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

bool mentions(const std::vector<std::string>& problems, const std::string& text) {
    return std::any_of(problems.begin(), problems.end(),
                       [&](const std::string& p) { return p.find(text) != std::string::npos; });
}

// Bytes that are UTF-8 text, line ends allowed.
bool isUtf8(const std::string& text) {
    // The step is the length of the sequence just checked, so each round starts at a lead byte.
    // For C3 A9, C3 gives length 2 and A9 passes as a continuation byte; FF fits no lead pattern
    // and gives 0.
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80             ? 1
                              : (lead & 0xE0) == 0xC0 ? 2
                              : (lead & 0xF0) == 0xE0 ? 3
                              : (lead & 0xF8) == 0xF0 ? 4
                                                      : 0;
        // Length 0 must stop here, or i would stand still for ever. The size check keeps the reads
        // of text[i + k] below inside the string when a sequence is cut off at its end.
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

} // namespace

// Names that a careless writer would turn into comments, URIs, other files or broken text.
TEST(PlaylistFile, RoundTripKeepsEverySongWhateverItsName) {
    TempDir dir;
    // "sub/inner.spc" stands before "sub/../dotted.spc" because its turn creates sub, which the
    // dotted path passes through. The FF FE name can't stand in the list as raw bytes, since the
    // text must be UTF-8.
    const std::vector<std::string> names = {"plain.spc",
                                            "a song #1.spc",
                                            "#starts with a hash.spc",
                                            "100% loud.spc",
                                            "Caf\xC3\xA9 \xE3\x82\xBD.spc",
                                            "\xFF\xFE not utf-8.spc",
                                            " leading blank.spc",
                                            "trailing blank.spc ",
                                            "new\nline.spc",
                                            "tab\there.spc",
                                            "file:colon.spc",
                                            "sub/inner.spc",
                                            "sub/../dotted.spc"};
    std::vector<PlaylistEntry> entries;
    for (const std::string& name : names) {
        fs::create_directories(fs::path(dir.file(name)).parent_path());
        writeFile(dir.file(name), toneSpc());
        entries.push_back({MusicItem{dir.file(name), {}}, 3, "Artist", "Title"});
    }
    // A song outside the playlist's folder, and members of an archive.
    TempDir elsewhere;
    writeFile(elsewhere.file("outside.spc"), toneSpc());
    // No length and no artist: the info line must then say -1 and hold the title alone, without
    // the " - " separator.
    entries.push_back({MusicItem{elsewhere.file("outside.spc"), {}}, std::nullopt, "", "Out"});
    const std::string archive = dir.file("set #2.zip");
    // Both names test escaping: a member read back through percent-decoding once too often would
    // turn "%41" into "A", and the # in the archive's or member's name must not be taken for the
    // start of a member name.
    ASSERT_TRUE(writeArchive(archive, ArchiveKind::Zip,
                             {{"01 %41 intro.spc", toneSpc()}, {"dir/02 #boss.spc", toneSpc()}}));
    entries.push_back({MusicItem{archive, "01 %41 intro.spc"}, 1, "", ""});
    entries.push_back({MusicItem{archive, "dir/02 #boss.spc"}, 2, "", ""});

    const std::string list = dir.file("list.m3u8");
    const std::string text = writePlaylist(entries, list);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(text.rfind("#EXTM3U\n", 0), 0u);
    EXPECT_TRUE(isUtf8(text)) << text;
    EXPECT_NE(text.find("#EXTINF:3,Artist - Title\n"), std::string::npos);
    EXPECT_NE(text.find("#EXTINF:-1,Out\n"), std::string::npos);
    EXPECT_NE(text.find("\nplain.spc\n"), std::string::npos) << "relative under its folder";
    EXPECT_NE(text.find("\n" + elsewhere.file("outside.spc") + "\n"), std::string::npos);

    writeFile(list, bytesOf(text));
    std::vector<MusicItem> items;
    std::vector<std::string> problems;
    std::string error;
    ASSERT_TRUE(readPlaylist(list, items, problems, error)) << error;
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(problems.empty()) << problems.front();
    // Stops the test on a differing count, because the loop below indexes entries by the position
    // in items.
    ASSERT_EQ(items.size(), entries.size()) << text;
    for (size_t i = 0; i < items.size(); ++i) {
        // Compares the files, not the spelling of their paths, so "sub/../dotted.spc" may come
        // back in another form. Both files must exist for this.
        EXPECT_TRUE(fs::equivalent(items[i].path, entries[i].item.path)) << items[i].path;
        EXPECT_EQ(items[i].member, entries[i].item.member);
    }
}

// Lines as other players and people write them; each one that names nothing usable is one
// problem with its line number, and the rest are read.
TEST(PlaylistFile, ReadsOtherWritersAndSkipsBadLines) {
    TempDir dir;
    // The comma makes both calls one loop body and runs them left to right: the folder has to
    // exist before the file is written.
    for (const char* name : {"a.spc", "b c.spc", "album/1.spc", "album/2.spc"})
        fs::create_directories(fs::path(dir.file(name)).parent_path()),
            writeFile(dir.file(name), toneSpc());
    const std::string archive = dir.file("set.zip");
    ASSERT_TRUE(
        writeArchive(archive, ArchiveKind::Zip, {{"x.spc", toneSpc()}, {"y.spc", toneSpc()}}));
    writeFile(dir.file("inner.m3u8"), bytesOf("a.spc\n"));
    const std::string text = "\xEF\xBB\xBF#EXTM3U\r\n"            // 1
                             "#EXTINF:12,Someone - Something\r\n" // 2
                             "./a.spc\r\n"                        // 3
                             "file://localhost" +
                             dir.file("b%20c.spc") +
                             "\n"                            // 4
                             "\n"                            // 5
                             "missing.spc\n"                 // 6
                             "http://example.org/song.spc\n" // 7
                             "file://elsewhere/song.spc\n"   // 8
                             "album\n"                       // 9
                             "set.zip\n"                     // 10
                             "#EXTTONVEX-MEMBER:y.spc\n"     // 11
                             "set.zip\n"                     // 12
                             "inner.m3u8\n"                  // 13
                             "#EXTTONVEX-MEMBER:z.spc\n"     // 14
                             "album\n"                       // 15
                             "a.spc   \n"                    // 16
                             "file://" +
                             archive + "#x.spc\n"; // 17
    std::vector<std::string> problems;
    const std::vector<MusicItem> items = parsePlaylist(text, dir.file("list.m3u"), problems);
    const std::vector<std::string> expected = {"a.spc", "b c.spc", "1.spc", "2.spc", "x.spc",
                                               "y.spc", "y.spc",   "a.spc", "x.spc"};
    std::vector<std::string> names;
    for (const MusicItem& item : items)
        names.push_back(item.name());
    EXPECT_EQ(names, expected);
    // A name alone doesn't show where a song came from; the member does, for the member line
    // (index 6) and for the # form (index 8).
    EXPECT_EQ(items[6].member, "y.spc");
    EXPECT_EQ(items[8].member, "x.spc");
    EXPECT_EQ(problems.size(), 5u);
    for (const char* expectedProblem :
         {"line 6: ", "line 7: http://example.org/song.spc: not a local file",
          "line 8: file://elsewhere/song.spc: a file on another computer",
          "line 13: ", "line 15: "})
        EXPECT_TRUE(mentions(problems, expectedProblem)) << expectedProblem;
    EXPECT_TRUE(mentions(problems, "a playlist inside a playlist is not followed"));
    EXPECT_TRUE(mentions(problems, "album: not an archive"));
}

// Covers files refused as a whole, where readPlaylist returns false and sets the error, against a
// readable file without one usable line, which still returns true.
TEST(PlaylistFile, RefusesWhatIsNoPlaylistFile) {
    TempDir dir;
    std::vector<MusicItem> items;
    std::vector<std::string> problems;
    std::string error;
    EXPECT_FALSE(readPlaylist(dir.file("none.m3u8"), items, problems, error));
    EXPECT_FALSE(readPlaylist(dir.path().string(), items, problems, error));
    EXPECT_EQ(error, "cannot be read");
    const std::string large = dir.file("large.m3u8");
    // The comma writes the empty file first and then yields its path, as resize_file needs an
    // existing file. The result is one byte over the limit.
    fs::resize_file((writeFile(large, {}), large), kMaxPlaylistFileBytes + 1);
    EXPECT_FALSE(readPlaylist(large, items, problems, error));
    EXPECT_EQ(error, "too large for a playlist");
    // Binary junk is lines that name nothing, not a crash.
    std::vector<uint8_t> junk(4096);
    // 131 is odd, so 256 steps in a row give every byte value once: 7, 138, 13 and so on. The 4096
    // bytes therefore hold 16 of each, line feeds and zeros included.
    for (size_t i = 0; i < junk.size(); ++i)
        junk[i] = uint8_t(i * 131 + 7);
    writeFile(dir.file("junk.m3u"), junk);
    EXPECT_TRUE(readPlaylist(dir.file("junk.m3u"), items, problems, error));
    EXPECT_TRUE(items.empty());
    EXPECT_FALSE(problems.empty());
}

// The last extension decides, in either case.
TEST(PlaylistFile, KnowsPlaylistNames) {
    for (const char* name : {"a.m3u", "b.M3U8", "dir.x/c.m3u8"})
        EXPECT_TRUE(isPlaylistFileName(name)) << name;
    // "m3u" has no dot and so no extension, "a.m3u9" only resembles one, and in "a.m3u8.spc" the
    // playlist ending isn't last.
    for (const char* name : {"a.spc", "m3u", "a.m3u9", "a.m3u8.spc"})
        EXPECT_FALSE(isPlaylistFileName(name)) << name;
}
