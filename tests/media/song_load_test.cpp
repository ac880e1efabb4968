// SPDX-License-Identifier: MIT
// What loading a song gives the front ends, all from the bytes read once: the kind, the name,
// the tag of an SPC file, whether it has the SPC header text, the size.
#include <gtest/gtest.h>

#include <algorithm>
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

// Filled up to a whole snapshot, which a file without the header text must hold.
std::vector<uint8_t> padded(std::vector<uint8_t> bytes) {
    bytes.resize(std::max<size_t>(bytes.size(), 0x10200));
    return bytes;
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
        {"stream.spc", padded(streamFile({{0x4C, 0x01}})), PlaybackMode::Spc, "", false},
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

// What is no music is refused before anything stops: the song loaded before stays.
TEST(SongLoad, WhatCannotBeLoadedSaysWhyWithoutTheName) {
    TempDir work;
    writeFile(work.file("tone.spc"), toneSpc());
    writeFile(work.file("noextension"), toneSpc());
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
    const std::string text = "root:x:0:0:root:/root:/bin/sh\n";
    std::vector<uint8_t> cut = streamFile({{0x4C, 0x01}, {0x5C, 0x01}}, 3);
    std::vector<uint8_t> longer = streamFile({{0x4C, 0x01, 0x5C, 0x01}});
    longer.resize(longer.size() - 1); // the last pair's value is missing
    std::vector<uint8_t> image = streamFile({});
    image.pop_back(); // the frame count's last byte
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
        {"empty.spc", {}},
        {"cover.spc", png},
        {"passwd", {text.begin(), text.end()}},
        {"short.spc", std::vector<uint8_t>(0x101FF, 0)},
        {"magic.dst", {'D', 'S', 'P', 'S'}},
        {"image.bin", image},
        {"cut.dst", cut},
        {"pair.dst", longer},
        {"stream.spc", streamFile({{0x4C, 0x01}})},
    };
    for (const auto& [name, bytes] : files)
        writeFile(work.file(name), bytes);
    ASSERT_TRUE(writeArchive(work.file("set.zip"), ArchiveKind::Zip,
                             {{"a.spc", toneSpc()}, {"cover.spc", png}, {"cut.dst", cut}}));
    const std::string notMusic = "not an SPC or DSP stream file";
    const std::string cutShort = "a DSP stream file whose frames run past its end";
    std::filesystem::create_directory(work.file("folder.spc"));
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
        {{work.file("empty.spc"), {}}, ExtensionRule::LastDotOfName, "empty file"},
        {{work.file("cover.spc"), {}}, ExtensionRule::LastDotOfName, notMusic},
        {{work.file("passwd"), {}}, ExtensionRule::LastDotOfName, notMusic},
        {{work.file("short.spc"), {}}, ExtensionRule::LastDotOfName, notMusic},
        {{work.file("stream.spc"), {}}, ExtensionRule::LastDotOfName, notMusic},
        {{work.file("magic.dst"), {}},
         ExtensionRule::LastDotOfName,
         "a DSP stream file too short for its RAM and DSP images"},
        {{work.file("image.bin"), {}},
         ExtensionRule::LastDotOfName,
         "a DSP stream file too short for its RAM and DSP images"},
        {{work.file("cut.dst"), {}}, ExtensionRule::LastDotOfName, cutShort},
        {{work.file("pair.dst"), {}}, ExtensionRule::LastDotOfName, cutShort},
        {{work.file("set.zip"), "cover.spc"}, ExtensionRule::LastDotOfName, notMusic},
        {{work.file("set.zip"), "cut.dst"}, ExtensionRule::LastDotOfName, cutShort},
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
        ASSERT_TRUE(loadMusicItem(engine, MusicItem{work.file("tone.spc")},
                                  ExtensionRule::LastDotOfName, song, error));
        EXPECT_FALSE(loadMusicItem(engine, c.item, c.rule, song, error));
        EXPECT_EQ(error, c.reason);
        EXPECT_TRUE(engine.fileLoaded());
        EXPECT_EQ(engine.loadedFileName(), "tone.spc");
    }
}

} // namespace
