// SPDX-License-Identifier: MIT
// How a set is read: one pass in archive order for every member, whatever the set's size or
// kind; member names the same under any locale; what a pass decompresses bounded; problems
// summarised once; the expansion on a worker thread, stopped on request.
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "media/archive.h"
#include "media/music_set.h"
#include "support/archive_fixture.h"
#include "support/music_files.h"
#include "support/temp_dir.h"

using namespace tonvex;
using namespace tonvex::test;

namespace {

std::vector<MusicItem> expand(const std::vector<std::string>& inputs,
                              std::vector<std::string>& problems) {
    problems.clear();
    return expandMusicInputs(inputs, problems);
}

bool mentions(const std::vector<std::string>& problems, const std::string& text) {
    for (const std::string& p : problems)
        if (p.find(text) != std::string::npos) return true;
    return false;
}

// An ordinary 66,048-byte SPC file that says which song it is in its title.
std::vector<uint8_t> numberedSong(size_t n) {
    std::vector<uint8_t> song = toneSpc();
    const std::string title = "song " + std::to_string(n);
    std::memcpy(&song[0x2E], title.data(), title.size());
    return song;
}

std::string memberName(size_t n) {
    char name[16];
    std::snprintf(name, sizeof name, "s%04zu.spc", n);
    return name;
}

// The most entries a set may hold, written in reverse name order: every member comes out, in
// name order, from a single pass. A reader that walked the archive again for each member took
// minutes here; the bound is only there to fail loudly, far above the second it takes.
TEST(SetReading, TheLargestSetIsReadInOnePass) {
    const size_t count = kMaxArchiveEntries - 1;
    std::vector<Member> members;
    for (size_t i = count; i-- > 0;) {
        std::vector<uint8_t> bytes(512, static_cast<uint8_t>(i));
        std::memcpy(bytes.data(), &i, sizeof i);
        members.push_back({memberName(i), bytes});
    }
    members.push_back({"readme.txt", {'h', 'i'}});
    for (ArchiveKind kind : {ArchiveKind::Zip, ArchiveKind::SevenZip, ArchiveKind::Rar4}) {
        SCOPED_TRACE(extensionOf(kind));
        TempDir work;
        const std::string path = work.file(std::string("big") + extensionOf(kind));
        ASSERT_TRUE(writeArchive(path, kind, members));
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::string> problems;
        const std::vector<MusicItem> items = expand({path}, problems);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_TRUE(problems.empty()) << problems.front();
        ASSERT_EQ(items.size(), count);
        for (size_t i = 0; i < count; ++i) {
            ASSERT_EQ(items[i].member, memberName(i));
            ASSERT_TRUE(items[i].bytes);
            size_t n = 0;
            std::memcpy(&n, items[i].bytes->data(), sizeof n);
            ASSERT_EQ(n, i);
        }
        EXPECT_LT(seconds, 10.0);
    }
}

// Solid 7z data skipped in multiples of 64 KiB made libarchive 3.6 fail every 128th ordinary
// SPC file; each member is read, by the pass and when one is asked for by name.
TEST(SetReading, EveryMemberOfALargeSolid7zIsRead) {
    const size_t count = 132;
    std::vector<Member> members;
    for (size_t i = 0; i < count; ++i)
        members.push_back({memberName(i), numberedSong(i)});
    TempDir work;
    const std::string path = work.file("solid.7z");
    ASSERT_TRUE(writeArchive(path, ArchiveKind::SevenZip, members));
    std::vector<std::string> problems;
    const std::vector<MusicItem> items = expand({path}, problems);
    EXPECT_TRUE(problems.empty()) << problems.front();
    ASSERT_EQ(items.size(), count);
    for (size_t i = 0; i < count; ++i)
        ASSERT_TRUE(items[i].bytes && *items[i].bytes == numberedSong(i)) << i;
    for (size_t i : {size_t{127}, size_t{128}, size_t{131}}) {
        std::shared_ptr<const std::vector<uint8_t>> bytes;
        std::string error;
        ASSERT_TRUE(readMusicItem(MusicItem{path, memberName(i)}, bytes, error)) << error;
        EXPECT_TRUE(*bytes == numberedSong(i)) << i;
    }
}

// Names stored as Unicode come out as UTF-8 and names stored as other bytes as those bytes,
// whatever the program's locale.
TEST(SetReading, MemberNamesReadTheSameUnderAnyLocale) {
    const std::vector<std::string> unicode = {"Caf\xC3\xA9.spc", "\xE3\x82\xBD\xE3\x83\xB3\xE3"
                                                                 "\x82\xB0.spc"};
    const std::string latin1 = "Caf\xE9-latin.spc";
    TempDir work;
    struct Set {
        std::string path;
        std::vector<std::string> names; // in name order
    };
    std::vector<Set> sets;
    for (ArchiveKind kind :
         {ArchiveKind::Zip, ArchiveKind::SevenZip, ArchiveKind::Rar4, ArchiveKind::Rar5}) {
        const std::string path = work.file(std::string("names") + extensionOf(kind));
        ASSERT_TRUE(writeArchive(path, kind, {{unicode[1], toneSpc()}, {unicode[0], toneSpc()}}));
        sets.push_back({path, unicode});
    }
    const std::string raw = work.file("raw.zip");
    ASSERT_TRUE(writeArchive(raw, ArchiveKind::Zip, {{latin1, toneSpc()}}));
    sets.push_back({raw, {latin1}});

    const std::string before = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : {"C", "C.UTF-8"}) {
        if (!std::setlocale(LC_ALL, locale)) continue;
        for (const Set& set : sets) {
            SCOPED_TRACE(set.path + " under " + locale);
            std::vector<std::string> problems;
            const std::vector<MusicItem> items = expand({set.path}, problems);
            EXPECT_TRUE(problems.empty()) << problems.front();
            std::vector<std::string> names;
            for (const MusicItem& item : items)
                names.push_back(item.member);
            EXPECT_EQ(names, set.names);
        }
    }
    std::setlocale(LC_ALL, before.c_str());
}

// A solid archive hides a member far larger than its file before its songs: what the pass
// decompresses of what is no music is bounded, by the size the member declares and by what is
// really read; songs before it stay.
TEST(SetReading, WhatAPassDecompressesIsBounded) {
    const uint64_t over = ArchiveLimits{}.otherBytes + 1;
    TempDir work;
    const std::string before = work.file("before.7z"), first = work.file("first.7z");
    ASSERT_TRUE(writeArchive(before, ArchiveKind::SevenZip,
                             {{"a.spc", toneSpc()},
                              {"video.bin", std::vector<uint8_t>(over, 0)},
                              {"b.spc", toneSpc()}}));
    ASSERT_TRUE(writeArchive(first, ArchiveKind::SevenZip,
                             {{"video.bin", std::vector<uint8_t>(over, 0)}, {"b.spc", toneSpc()}}));
    std::vector<std::string> problems;
    std::vector<MusicItem> items = expand({before}, problems);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].member, "a.spc");
    EXPECT_TRUE(mentions(problems, before + ": video.bin: not read, nor what follows: more "
                                            "than 16 MiB in the archive that is no music"));
    items = expand({first}, problems);
    EXPECT_TRUE(items.empty());
    EXPECT_TRUE(mentions(problems, first + ": video.bin: not read"));
    EXPECT_TRUE(mentions(problems, first + ": no music files in the archive"));

    // Smaller limits, so that the fixtures stay small: the music an archive holds, and data
    // that is no music counted as it is read.
    ASSERT_TRUE(writeArchive(work.file("three.7z"), ArchiveKind::SevenZip,
                             {{"a.spc", toneSpc()},
                              {"notes.txt", std::vector<uint8_t>(5000, 'x')},
                              {"b.spc", toneSpc()},
                              {"c.spc", toneSpc()}}));
    const std::vector<uint8_t> zip = readFile(work.file("three.7z"));
    struct Case {
        ArchiveLimits limits;
        std::vector<std::string> kept;
        std::string reason;
    };
    const Case cases[] = {
        {{4999, 1 << 20}, {"a.spc"}, "notes.txt: not read, nor what follows: more than 4999 bytes"},
        {{5000, 2 * toneSpc().size()}, {"a.spc", "b.spc"}, "c.spc: not read, nor what follows"},
        {{5000, 3 * toneSpc().size()}, {"a.spc", "b.spc", "c.spc"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        ArchiveContents contents;
        std::string error;
        ASSERT_EQ(readArchive(zip, contents, error, {}, c.limits), ArchiveResult::Listed);
        std::vector<std::string> kept;
        for (const ArchiveMember& m : contents.members)
            kept.push_back(m.name);
        EXPECT_EQ(kept, c.kept);
        if (c.reason.empty())
            EXPECT_TRUE(contents.skipped.empty());
        else
            EXPECT_TRUE(mentions(contents.skipped, c.reason)) << contents.skipped.size();
    }
}

// In a ZIP what is no music is passed over by its name, unread: covers and texts of any size
// beside the songs cost nothing, and every song is found, also by --member.
TEST(SetReading, ZipMembersThatAreNoMusicAreSkippedUnread) {
    TempDir work;
    const std::string zip = work.file("covers.zip");
    const std::vector<uint8_t> cover(size_t{17} << 20, 0);
    ASSERT_TRUE(writeArchive(zip, ArchiveKind::Zip,
                             {{"a.spc", toneSpc()},
                              {"cover.jpg", cover},
                              {"scans/back.png", cover},
                              {"b.spc", toneSpc()},
                              {"notes.txt", cover},
                              {"c.spc", toneSpc()}}));
    std::vector<std::string> problems;
    const std::vector<MusicItem> items = expand({zip}, problems);
    std::vector<std::string> names;
    for (const MusicItem& item : items)
        names.push_back(item.member);
    EXPECT_EQ(names, (std::vector<std::string>{"a.spc", "b.spc", "c.spc"}));
    EXPECT_TRUE(problems.empty()) << problems.front();
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    std::string error;
    ASSERT_TRUE(readMusicItem(MusicItem{zip, "c.spc"}, bytes, error)) << error;
    EXPECT_TRUE(*bytes == toneSpc());
}

TEST(SetReading, ProblemsAreSummarisedOnce) {
    TempDir work;
    const std::string path = work.file("same.zip");
    std::vector<Member> members(60, Member{"same.spc", toneSpc()});
    ASSERT_TRUE(writeArchive(path, ArchiveKind::Zip, members));
    std::vector<std::string> problems;
    const std::vector<MusicItem> items = expand({path}, problems);
    EXPECT_EQ(items.size(), 1u);
    ASSERT_EQ(problems.size(), 59u);
    const std::string line = path + ": same.spc: a second member of the same name";
    EXPECT_EQ(summarizeProblems(problems), line + "\n" + line + "\n" + line + "\nand 56 more");

    const struct {
        std::vector<std::string> problems;
        size_t shown;
        std::string summary;
    } cases[] = {
        {{}, 3, ""},
        {{"a: x"}, 3, "a: x"},
        {{"a: x", "b: y"}, 1, "a: x\nand 1 more"},
        {{"a: x", "b: y", "c: z"}, 3, "a: x\nb: y\nc: z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(summarizeProblems(c.problems, c.shown), c.summary);
}

// The player opens a set off its interface thread; closing it meanwhile stops the reading.
TEST(SetReading, AnExpansionRunsOnAWorkerAndStopsOnRequest) {
    TempDir work;
    std::vector<Member> members;
    for (size_t i = 0; i < 40; ++i)
        members.push_back({memberName(i), numberedSong(i)});
    ASSERT_TRUE(writeArchive(work.file("set.7z"), ArchiveKind::SevenZip, members));
    writeFile(work.file("song.spc"), toneSpc());
    const std::vector<std::string> inputs = {work.file("set.7z"), work.file("song.spc")};

    std::vector<std::string> problems;
    std::vector<MusicItem> onWorker;
    std::jthread worker([&] { onWorker = expandMusicInputs(inputs, problems); });
    worker.join();
    EXPECT_EQ(onWorker.size(), 41u);
    EXPECT_TRUE(problems.empty());

    std::stop_source stop;
    stop.request_stop();
    problems.clear();
    EXPECT_TRUE(expandMusicInputs(inputs, problems, stop.get_token()).empty());
    ArchiveContents contents;
    std::string error;
    EXPECT_EQ(readArchive(readFile(work.file("set.7z")), contents, error, stop.get_token()),
              ArchiveResult::Refused);
    EXPECT_EQ(error, "stopped");
}

} // namespace
