// SPDX-License-Identifier: MIT
// What loading a song gives the front ends, all from the bytes read once: the kind, the name,
// the tag of an SPC file, whether it has the SPC header text, the size.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "media/music_set.h"
#include "support/archive_fixture.h"
#include "support/music_files.h"
#include "support/temp_dir.h"

using namespace tonvex;
using namespace tonvex::test;

namespace {

std::vector<uint8_t> headless() {
    std::vector<uint8_t> song = toneSpc("7");
    std::memset(song.data(), 0, 0x21);
    return song;
}

TEST(SongLoad, TheLoadSaysWhatItLoaded) {
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        PlaybackMode kind;
        const char* song; // the tag's title
        bool header;
    } cases[] = {
        {"tone.spc", toneSpc("7"), PlaybackMode::Spc, "Tone", true},
        {"bare.spc", headless(), PlaybackMode::Spc, "Tone", false},
        {"stream.dst", streamFile({{0x4C, 0x01}}), PlaybackMode::DspStream, "", false},
        {"stream.spc", streamFile({{0x4C, 0x01}}), PlaybackMode::Spc, "", false},
        {"empty.spc", {}, PlaybackMode::Spc, "", false},
        {"tone", toneSpc(), PlaybackMode::Spc, "Tone", true},
        {"stream.bin", streamFile({}), PlaybackMode::DspStream, "", false},
    };
    TempDir work;
    Engine engine;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(work.file(c.name), c.bytes);
        const std::string zip = work.file(std::string(c.name) + ".zip");
        ASSERT_TRUE(writeArchive(zip, ArchiveKind::Zip, {{c.name, c.bytes}}));
        std::vector<std::string> problems;
        std::vector<MusicItem> items = expandMusicInputs({work.file(c.name), zip}, problems);
        // A set's members have music files' names; the others are not in it.
        ASSERT_EQ(items.size(), isMusicFileName(c.name) ? 2u : 1u);
        // Plain as named (a music file's name read when loaded, another name read when it was
        // named, to tell a set from a song), as a queue of a folder names it, and as a member.
        EXPECT_EQ(items[0].bytes != nullptr, !isMusicFileName(c.name));
        items.push_back(MusicItem{work.file(c.name)});
        for (const MusicItem& item : items) {
            LoadedSong song;
            std::string error;
            ASSERT_TRUE(loadMusicItem(engine, item, ExtensionRule::LastDotOfName, song, error))
                << error;
            EXPECT_EQ(song.kind, c.kind);
            EXPECT_EQ(engine.playbackMode(), c.kind);
            EXPECT_EQ(song.name, c.name);
            EXPECT_EQ(song.tag.song, c.song);
            EXPECT_EQ(song.hasSpcHeader, c.header);
            EXPECT_EQ(song.size, c.bytes.size());
        }
    }
}

TEST(SongLoad, WhatCannotBeLoadedSaysWhyWithoutTheName) {
    TempDir work;
    writeFile(work.file("noextension"), toneSpc());
    std::filesystem::create_directory(work.file("folder.spc"));
    ASSERT_TRUE(writeArchive(work.file("set.zip"), ArchiveKind::Zip, {{"a.spc", toneSpc()}}));
    const struct {
        MusicItem item;
        ExtensionRule rule;
        std::string reason;
    } cases[] = {
        {{work.file("absent.spc"), {}}, ExtensionRule::LastDotOfName, "No such file or directory"},
        {{work.file("folder.spc"), {}}, ExtensionRule::LastDotOfName, "is a folder"},
        {{work.file("noextension"), {}},
         ExtensionRule::FirstDotOfPath,
         "its name has no extension to choose a loader by"},
        {{work.file("set.zip"), "b.spc"}, ExtensionRule::LastDotOfName, "no such member"},
        {{work.file("absent.zip"), "a.spc"},
         ExtensionRule::LastDotOfName,
         "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item.label());
        if (c.rule == ExtensionRule::FirstDotOfPath &&
            work.path().string().find('.') != std::string::npos)
            continue; // the first-dot rule needs a folder without a dot
        Engine engine;
        engine.resetToProgramStart();
        LoadedSong song;
        std::string error;
        EXPECT_FALSE(loadMusicItem(engine, c.item, c.rule, song, error));
        EXPECT_EQ(error, c.reason);
        EXPECT_FALSE(engine.fileLoaded());
    }
}

} // namespace
