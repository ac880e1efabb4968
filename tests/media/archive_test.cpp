// SPDX-License-Identifier: MIT
// Archives of songs as the queue and the renderer take them: each kind built from real SPC
// files, members in name order read into memory and played; the hostile ones refused or their
// bad members skipped, each with its reason, without touching the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/engine.h"
#include "media/archive.h"
#include "media/music_set.h"
#include "support/archive_fixture.h"
#include "support/music_files.h"
#include "support/temp_dir.h"

using namespace tonvex;
using namespace tonvex::test;
using Items = std::vector<MusicItem>;
using Shared = std::shared_ptr<const std::vector<uint8_t>>;
namespace fs = std::filesystem;

namespace {

const fs::path kSpcDir = fs::path(TONVEX_SHARED_DIR) / "data" / "spc";

std::vector<std::string> problemsOf(const std::vector<std::string>& inputs,
                                    std::vector<MusicItem>& items) {
    std::vector<std::string> problems;
    items = expandMusicInputs(inputs, problems);
    return problems;
}

bool mentions(const std::vector<std::string>& problems, const std::string& text) {
    return std::any_of(problems.begin(), problems.end(),
                       [&](const std::string& p) { return p.find(text) != std::string::npos; });
}

class EachKind : public ::testing::TestWithParam<ArchiveKind> {};

TEST_P(EachKind, RealSetIsItsMusicMembersInNameOrderReadIntoMemory) {
    Engine engine;
    if (!fs::exists(kSpcDir)) GTEST_SKIP() << "no shared data at " << kSpcDir;
    const std::vector<std::string> songs = {"xmsnes_ysato_01_forest.spc", "peterlemon_Twinkle.spc",
                                            "xmsnes_spcecho_hello.spc"};
    std::vector<Member> members;
    for (const std::string& song : songs) // out of name order, in a folder, beside a text file
        members.push_back({"Set/" + song, readFile((kSpcDir / song).string())});
    members.insert(members.begin() + 1, {"Set/readme.txt", {'h', 'i'}});
    if (GetParam() == ArchiveKind::Zip || GetParam() == ArchiveKind::SevenZip)
        members.insert(members.begin(), {"Set", {}, true});
    TempDir work;
    const std::string path = work.file(std::string("game") + extensionOf(GetParam()));
    ASSERT_TRUE(writeArchive(path, GetParam(), members));

    std::vector<MusicItem> items;
    const std::vector<std::string> problems = problemsOf({path}, items);
    EXPECT_TRUE(problems.empty()) << problems.front();
    std::vector<std::string> sorted = songs;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(items.size(), sorted.size());
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].path, path);
        EXPECT_EQ(items[i].member, "Set/" + sorted[i]);
        // Read in the one pass that listed them, with their size for a batch's budget.
        ASSERT_TRUE(items[i].bytes);
        EXPECT_TRUE(*items[i].bytes == readFile((kSpcDir / sorted[i]).string())) << sorted[i];
        EXPECT_EQ(items[i].size, items[i].bytes->size());
        LoadedSong song;
        std::string error;
        EXPECT_TRUE(loadMusicItem(engine, items[i], ExtensionRule::LastDotOfName, song, error))
            << error;
        EXPECT_EQ(song.kind, PlaybackMode::Spc);
        EXPECT_TRUE(song.hasSpcHeader);
        // Named alone, as a saved queue names it, the member is read again.
        Shared bytes;
        ASSERT_TRUE(readMusicItem(MusicItem{path, items[i].member}, bytes, error)) << error;
        EXPECT_TRUE(*bytes == *items[i].bytes);
    }
    // Nothing was unpacked beside the archive.
    EXPECT_EQ(std::distance(fs::directory_iterator(work.path()), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(Archives, EachKind,
                         ::testing::Values(ArchiveKind::Zip, ArchiveKind::SevenZip,
                                           ArchiveKind::Rar4, ArchiveKind::Rar5),
                         [](const auto& info) { return std::string(extensionOf(info.param) + 1); });

TEST(Archives, FolderTakesArchivesBesideMusicFilesInNameOrder) {
    TempDir work;
    writeFile(work.file("b.spc"), toneSpc());
    ASSERT_TRUE(writeArchive(work.file("a.zip"), ArchiveKind::Zip,
                             {{"2.spc", toneSpc()}, {"1.spc", toneSpc()}}));
    writeFile(work.file("c.txt"), {'x'});
    std::vector<MusicItem> items;
    EXPECT_TRUE(problemsOf({work.path().string()}, items).empty());
    const std::vector<MusicItem> expected = {
        {work.file("a.zip"), "1.spc"}, {work.file("a.zip"), "2.spc"}, {work.file("b.spc"), ""}};
    EXPECT_EQ(items, expected);
    EXPECT_EQ(items[0].name(), "1.spc");
}

TEST(Archives, FilesThatAreNoArchiveStayThemselves) {
    TempDir work;
    writeFile(work.file("song.spc"), toneSpc());
    writeFile(work.file("fake.zip"), {'P', 'K', 3, 4, 0}); // a name is not enough
    // Never read: a FIFO without a writer would block the reader for ever.
    ASSERT_EQ(::mkfifo(work.file("pipe.rsn").c_str(), 0644), 0);
    ::alarm(20); // a FIFO that blocks ends the test here instead of hanging
    for (const std::string& path :
         {work.file("song.spc"), work.file("missing.rsn"), work.file("fake.zip"),
          work.file("pipe.rsn"), std::string("/dev/zero")}) {
        std::vector<MusicItem> items;
        const std::vector<std::string> problems = problemsOf({path}, items);
        SCOPED_TRACE(path);
        if (path.ends_with("fake.zip") && !problems.empty()) {
            // libarchive may take a bare local header for a damaged ZIP: then it is refused.
            EXPECT_TRUE(items.empty());
            continue;
        }
        EXPECT_TRUE(problems.empty());
        EXPECT_EQ(items, (Items{MusicItem{path, ""}}));
    }
    ::alarm(0);
}

// Bad members are skipped, each with its reason; the good member beside them stays.
TEST(Archives, BadMembersAreSkippedWithTheirReason) {
    const std::vector<uint8_t> big(kMaxSpcFileBytes + 1, 0);
    struct Case {
        std::string member;
        std::vector<uint8_t> bytes;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"big.spc", big, "larger than a music file of its kind can be"},
        {"../evil.spc", toneSpc(), "\"..\" in its name"},
        {"sub/../../evil.spc", toneSpc(), "\"..\" in its name"},
        {"a\x01"
         "b.spc",
         toneSpc(), "control character"},
        {"tab\there.spc", toneSpc(), "control character"},
        {"csi\xC2\x9B"
         "2J.spc",
         toneSpc(), "control character"},
        {"good.spc", toneSpc(), "a second member of the same name"},
    };
    for (ArchiveKind kind :
         {ArchiveKind::Zip, ArchiveKind::SevenZip, ArchiveKind::Rar4, ArchiveKind::Rar5}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(extensionOf(kind)) + " " + c.member);
            TempDir work;
            const std::string path = work.file(std::string("set") + extensionOf(kind));
            ASSERT_TRUE(writeArchive(path, kind, {{"good.spc", toneSpc()}, {c.member, c.bytes}}));
            std::vector<MusicItem> items;
            const std::vector<std::string> problems = problemsOf({path}, items);
            EXPECT_EQ(items, (Items{MusicItem{path, "good.spc"}}));
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_NE(problems[0].find(path + ": "), std::string::npos) << problems[0];
            EXPECT_NE(problems[0].find(c.reason), std::string::npos) << problems[0];
            for (char ch : problems[0])
                EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << problems[0];
            EXPECT_EQ(problems[0].find('\x9B'), std::string::npos) << problems[0];
            // Asked for by name anyway, the member is refused, with the reason alone.
            Shared bytes;
            std::string error;
            if (c.member != "good.spc") {
                EXPECT_FALSE(readMusicItem(MusicItem{path, c.member}, bytes, error));
                EXPECT_NE(error.find(c.reason), std::string::npos) << error;
                EXPECT_EQ(error.find(".spc"), std::string::npos) << error;
            }
        }
    }
    // A stream may be far larger than an SPC file.
    TempDir work;
    const std::vector<uint8_t> stream(kMaxSpcFileBytes * 4, 1);
    ASSERT_TRUE(writeArchive(work.file("s.zip"), ArchiveKind::Zip, {{"long.dst", stream}}));
    Shared bytes;
    std::string error;
    EXPECT_TRUE(readMusicItem(MusicItem{work.file("s.zip"), "long.dst"}, bytes, error)) << error;
    EXPECT_EQ(bytes->size(), stream.size());
}

// Sets bit 0 (encrypted) of the general-purpose flags in every ZIP header of a stored archive.
void markZipEncrypted(std::vector<uint8_t>& zip) {
    for (size_t i = 0; i + 8 < zip.size(); ++i) {
        const bool local = zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 3 && zip[i + 3] == 4;
        const bool central =
            zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 1 && zip[i + 3] == 2;
        if (local) zip[i + 6] |= 1;
        if (central) zip[i + 8] |= 1;
    }
}

TEST(Archives, EncryptedMembersAreSkipped) {
    TempDir work;
    // RAR 4 with the member's password flag set.
    const std::string tone = work.file("tone.spc");
    writeFile(tone, toneSpc());
    const std::string rar = work.file("locked.rsn");
    ASSERT_EQ(
        runProgram({"/usr/bin/python3", TONVEX_SOURCE_DIR "/scripts/make-rar-fixture.py",
                    "--encrypted", "secret.spc", rar, tone + "=secret.spc", tone + "=open.spc"},
                   work.path().string())
            .exitCode,
        0);
    // ZIP whose headers say encrypted (libarchive writes no encrypted ZIP here).
    const std::string zip = work.file("locked.zip");
    ASSERT_TRUE(writeArchive(zip, ArchiveKind::Zip, {{"secret.spc", toneSpc()}}));
    std::vector<uint8_t> bytes = readFile(zip);
    markZipEncrypted(bytes);
    writeFile(zip, bytes);

    // Archives whose headers are encrypted, so that not even the names can be read.
    const std::string hidden4 = work.file("hidden.rsn"), hidden5 = work.file("hidden.rar");
    for (const auto& [path, rar5] : {std::pair{hidden4, false}, std::pair{hidden5, true}}) {
        std::vector<std::string> args = {"/usr/bin/python3",
                                         TONVEX_SOURCE_DIR "/scripts/make-rar-fixture.py",
                                         "--encrypted-headers", path, tone + "=a.spc"};
        if (rar5) args.insert(args.begin() + 2, "--rar5");
        ASSERT_EQ(runProgram(args, work.path().string()).exitCode, 0);
    }

    std::vector<MusicItem> items;
    const std::vector<std::string> problems = problemsOf({rar, zip, hidden4, hidden5}, items);
    EXPECT_EQ(items, (Items{MusicItem{rar, "open.spc"}}));
    EXPECT_TRUE(mentions(problems, hidden4 + ": encrypted archive"));
    EXPECT_TRUE(mentions(problems, hidden5 + ": encrypted archive"));
    EXPECT_TRUE(mentions(problems, zip + ": no music files in the archive")); // none left
    EXPECT_EQ(problems.size(), 5u);
    EXPECT_TRUE(mentions(problems, rar + ": secret.spc: encrypted"));
    EXPECT_TRUE(mentions(problems, zip + ": secret.spc: encrypted"));
    std::string error;
    Shared member;
    EXPECT_FALSE(readMusicItem(MusicItem{zip, "secret.spc"}, member, error));
    EXPECT_EQ(error, "encrypted");
}

TEST(Archives, HostileArchivesAreRefusedWhole) {
    TempDir work;
    std::vector<Member> many;
    for (size_t i = 0; i <= kMaxArchiveEntries; ++i)
        many.push_back({"n" + std::to_string(i) + ".txt", {}});
    ASSERT_TRUE(writeArchive(work.file("many.zip"), ArchiveKind::Zip, many));

    ASSERT_TRUE(writeArchive(work.file("whole.7z"), ArchiveKind::SevenZip,
                             {{"a.spc", toneSpc()}, {"b.spc", toneSpc("5")}}));
    std::vector<uint8_t> bytes = readFile(work.file("whole.7z"));
    bytes.resize(bytes.size() / 2);
    writeFile(work.file("cut.7z"), bytes);

    ASSERT_TRUE(writeArchive(work.file("text.zip"), ArchiveKind::Zip, {{"readme.txt", {'x'}}}));
    writeFile(work.file("keep.spc"), toneSpc());

    std::vector<MusicItem> items;
    const std::vector<std::string> problems = problemsOf(
        {work.file("many.zip"), work.file("cut.7z"), work.file("text.zip"), work.file("keep.spc")},
        items);
    EXPECT_EQ(items, (Items{MusicItem{work.file("keep.spc"), ""}}));
    EXPECT_TRUE(mentions(problems, work.file("many.zip") + ": more than 4096 entries"));
    EXPECT_TRUE(mentions(problems, work.file("cut.7z") + ": "));
    EXPECT_TRUE(mentions(problems, work.file("text.zip") + ": no music files in the archive"));
    EXPECT_EQ(problems.size(), 3u);
}

// The set's one pass reads every member's data, so damage is found when the set is opened.
TEST(Archives, DamagedMemberDataIsFoundWhenTheSetIsRead) {
    TempDir work;
    const std::string path = work.file("set.zip");
    ASSERT_TRUE(writeArchive(path, ArchiveKind::Zip, {{"a.spc", toneSpc()}}));
    std::vector<uint8_t> bytes = readFile(path);
    ASSERT_GT(bytes.size(), 200u);
    bytes[100] ^= 0x55; // inside the deflated data, which no longer matches its CRC
    writeFile(path, bytes);

    std::vector<MusicItem> items;
    const std::vector<std::string> problems = problemsOf({path}, items);
    EXPECT_TRUE(items.empty());
    EXPECT_TRUE(mentions(problems, path + ": a.spc: cannot be read"));
    EXPECT_TRUE(mentions(problems, path + ": no music files in the archive"));
    Shared read;
    std::string error;
    EXPECT_FALSE(readMusicItem(MusicItem{path, "a.spc"}, read, error));
    EXPECT_EQ(error.rfind("cannot be read", 0), 0u) << error;
    // Damaged deflated data leaves nothing after it to be read.
    EXPECT_FALSE(readMusicItem(MusicItem{path, "none.spc"}, read, error));
    EXPECT_EQ(error, "the rest of the archive cannot be read");
}

TEST(Archives, MembersAreReadFromMemory) {
    TempDir work;
    ASSERT_TRUE(writeArchive(work.file("m.7z"), ArchiveKind::SevenZip, {{"x.spc", toneSpc()}}));
    const std::vector<uint8_t> archive = readFile(work.file("m.7z"));
    ArchiveContents contents;
    std::string error;
    ASSERT_EQ(readArchive(archive, contents, error), ArchiveResult::Listed) << error;
    ASSERT_EQ(contents.members.size(), 1u);
    EXPECT_EQ(contents.members[0].name, "x.spc");
    EXPECT_TRUE(*contents.members[0].bytes == toneSpc());
    Shared bytes;
    ASSERT_TRUE(readArchiveMember(archive, "x.spc", bytes, error)) << error;
    EXPECT_TRUE(*bytes == toneSpc());
    EXPECT_EQ(readArchive(toneSpc(), contents, error), ArchiveResult::NotArchive);
}

} // namespace
