// SPDX-License-Identifier: MIT
// The door as the front ends use it: the extension rules, what a successful or failed open
// sets, the format applied before a load, and the program-start state.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/sound_module.h"
#include "engine/engine.h"
#include "playback/player.h"
#include "support/music_files.h"
#include "support/temp_dir.h"

using namespace tonvex;
using namespace tonvex::test;

namespace {

enum class Content { Spc, Stream };

struct OpenCase {
    const char* path; // under the test's directory
    Content content;
    ExtensionRule rule;
    bool opens;
    PlaybackMode mode; // when it opens
};

constexpr ExtensionRule kFirst = ExtensionRule::FirstDotOfPath;
constexpr ExtensionRule kLast = ExtensionRule::LastDotOfName;

// The extension picks the loader even against the content; a name that picks none goes by
// content. The first-dot rule reads the extension from the first "." of the whole path, so a
// dotted folder or a double extension leaves no loader's name and the content decides.
const OpenCase kOpenCases[] = {
    {"tone.spc", Content::Spc, kLast, true, PlaybackMode::Spc},
    {"tone.SPC", Content::Spc, kFirst, true, PlaybackMode::Spc},
    {"stream.dst", Content::Stream, kLast, true, PlaybackMode::DspStream},
    {"tone.dst", Content::Spc, kLast, true, PlaybackMode::DspStream},
    {"stream.spc", Content::Stream, kFirst, true, PlaybackMode::Spc},
    {"stream.sp1", Content::Stream, kLast, true, PlaybackMode::DspStream},
    {"stream", Content::Stream, kLast, true, PlaybackMode::DspStream},
    {"tone", Content::Spc, kFirst, false, PlaybackMode::Spc},
    {"set.v2/tone.dst", Content::Spc, kFirst, true, PlaybackMode::Spc},
    {"set.v2/tone.dst", Content::Spc, kLast, true, PlaybackMode::DspStream},
    {"stream.tar.spc", Content::Stream, kFirst, true, PlaybackMode::DspStream},
    {"stream.tar.spc", Content::Stream, kLast, true, PlaybackMode::Spc},
};

// The stream's one frame is long enough for the file to hold a whole snapshot too, as the
// SPC loader asks of a file without the header text.
std::vector<uint8_t> bytesOf(Content content) {
    if (content == Content::Spc) return toneSpc();
    Frame frame = {0x4C, 0x01};
    while (frame.size() < 0x200)
        frame.insert(frame.end(), {kMarkRegister, 0});
    return streamFile({frame});
}

// A state no open leaves: a file loaded under another name, in the other mode.
void markLoaded(Engine& engine) {
    engine.player().fileLoaded = true;
    engine.player().loadedFileName = "before";
    engine.player().playbackMode = PlaybackMode::DspStream;
}

TEST(EngineOpen, TheRulePicksTheLoaderAndTheOpenSetsTheFile) {
    Engine engine;
    TempDir dir;
    if (dir.path().string().find('.') != std::string::npos)
        GTEST_SKIP() << "the first-dot rule needs a temporary folder without a dot";
    std::filesystem::create_directory(dir.path() / "set.v2");
    for (const OpenCase& c : kOpenCases) {
        const std::string path = dir.file(c.path);
        SCOPED_TRACE(std::string(c.path) + (c.rule == kFirst ? " first dot" : " last dot"));
        writeFile(path, bytesOf(c.content));
        engine.resetToProgramStart();
        const std::optional<PlaybackMode> opened = engine.openMusicFile(path, c.rule);
        ASSERT_EQ(opened.has_value(), c.opens);
        EXPECT_EQ(engine.player().fileLoaded, c.opens);
        if (!c.opens) {
            EXPECT_EQ(engine.player().loadedFileName, "");
            EXPECT_FALSE(engine.openMusicFileData(readFile(path), path, c.rule));
            continue;
        }
        EXPECT_EQ(opened, c.mode);
        EXPECT_EQ(engine.player().playbackMode, c.mode);
        EXPECT_EQ(engine.player().loadedFileName,
                  std::filesystem::path(c.path).filename().string());
        const bool stream = c.mode == PlaybackMode::DspStream && c.content == Content::Stream;
        EXPECT_EQ(engine.player().dspStream.frames.size(), stream ? 1u : 0u);
        // The file's bytes read by the caller go by the same rule.
        markLoaded(engine);
        engine.resetToProgramStart();
        EXPECT_EQ(engine.openMusicFileData(readFile(path), path, c.rule), c.mode);
        EXPECT_EQ(engine.player().playbackMode, c.mode);
        EXPECT_EQ(engine.player().loadedFileName,
                  std::filesystem::path(c.path).filename().string());
    }
}

TEST(EngineOpen, WhatCannotBeOpenedChangesNothing) {
    Engine engine;
    TempDir dir;
    for (ExtensionRule rule : {kFirst, kLast}) {
        for (const std::string& path : {dir.file("absent.spc"), dir.path().string() + "/"}) {
            SCOPED_TRACE(path);
            markLoaded(engine);
            EXPECT_FALSE(engine.openMusicFile(path, rule));
            EXPECT_TRUE(engine.player().fileLoaded);
            EXPECT_EQ(engine.player().loadedFileName, "before");
            EXPECT_EQ(engine.player().playbackMode, PlaybackMode::DspStream);
        }
    }
}

// From memory the name is an archive member's: the last-dot rule, then the content.
TEST(EngineOpen, DataIsNamedByItsMember) {
    Engine engine;
    const struct {
        const char* name;
        Content content;
        PlaybackMode mode;
    } cases[] = {
        {"songs/tone.spc", Content::Spc, PlaybackMode::Spc},
        {"stream.DST", Content::Stream, PlaybackMode::DspStream},
        {"tone.dst", Content::Spc, PlaybackMode::DspStream},
        {"README", Content::Stream, PlaybackMode::DspStream},
        {"a.b/tone", Content::Spc, PlaybackMode::Spc},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.resetToProgramStart();
        const std::vector<uint8_t> bytes = bytesOf(c.content);
        EXPECT_EQ(engine.openMusicData(bytes, c.name), c.mode);
        EXPECT_TRUE(engine.player().fileLoaded);
        EXPECT_EQ(engine.player().playbackMode, c.mode);
        EXPECT_EQ(engine.player().loadedFileName, c.name);
    }
}

// A load derives envelope steps from the mixer's rate, so the format applied before it is the
// one the steps are for; a format the engine cannot render is kept but changes no derivation.
TEST(EngineFormat, AppliedBeforeTheLoadItDerivesTheSteps) {
    Engine engine;
    std::vector<uint8_t> tone = toneSpc();
    tone[0x10100 + 0x05] = 0x80; // ADSR1: attack 4100 ms
    auto stepAt = [&](const OutputFormat& format) {
        engine.resetToProgramStart();
        engine.applyOutputFormat(format);
        EXPECT_TRUE(engine.openMusicData(tone, "tone.spc"));
        return engine.player().module.dsp.mixer.voices[0].envelopeStep;
    };
    const int32_t at32000 = stepAt(makeOutputFormat(32000, 16, 2, 1));
    EXPECT_EQ(at32000, 15);
    EXPECT_EQ(engine.player().module.dsp.mixer.outputRate, 32000);
    EXPECT_EQ(engine.player().module.dsp.mixer.stereo, 1);
    EXPECT_EQ(engine.player().module.dsp.mixer.sixteenBit, 1);

    const int32_t at16000 = stepAt(makeOutputFormat(16000, 8, 1, 0));
    EXPECT_NEAR(at16000, 2 * at32000, 1);
    EXPECT_EQ(engine.player().module.dsp.mixer.outputRate, 16000);
    EXPECT_EQ(engine.player().module.dsp.mixer.stereo, 0);
    EXPECT_EQ(engine.player().module.dsp.mixer.sixteenBit, 0);

    const OutputFormat refused = makeOutputFormat(32000, 12, 2, 1);
    engine.applyOutputFormat(refused);
    EXPECT_EQ(engine.player().outputFormat.bitsPerSample, 12);
    EXPECT_EQ(engine.player().module.dsp.mixer.outputRate, 16000);
    EXPECT_EQ(engine.player().module.dsp.mixer.sixteenBit, 0);
    EXPECT_NE(engine.outputState(), OutputState::Open);
}

TEST(EngineReset, ProgramStartForgetsTheFile) {
    Engine engine;
    ASSERT_TRUE(engine.openMusicData(streamFile({{0x4C, 0x01}, {}}), "stream.dst"));
    engine.player().streamPosition = 1;
    engine.resetToProgramStart();
    EXPECT_FALSE(engine.player().fileLoaded);
    EXPECT_EQ(engine.player().loadedFileName, "");
    EXPECT_EQ(engine.player().playbackMode, PlaybackMode::Spc);
    EXPECT_TRUE(engine.player().dspStream.frames.empty());
    EXPECT_EQ(engine.player().streamPosition, 0u);
    const uint8_t* ram = engine.player().module.SoundRam;
    EXPECT_TRUE(std::all_of(ram, ram + kSoundRamSize, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(engine.player().snapshot.ram,
                            engine.player().snapshot.ram + kSoundRamSize,
                            [](uint8_t b) { return b == 0; }));
}

} // namespace

namespace {

// The one extension rule, as the loaders and the front ends' file lists go by it.
TEST(LoaderExtension, EachRuleFindsItsDot) {
    const struct {
        const char* path;
        ExtensionRule rule;
        std::optional<std::string> extension;
    } cases[] = {
        {"music/song.SPC", ExtensionRule::LastDotOfName, "spc"},
        {"music/song.tar.dst", ExtensionRule::LastDotOfName, "dst"},
        {"v1.2/song", ExtensionRule::LastDotOfName, ""},
        {"song.", ExtensionRule::LastDotOfName, ""},
        {"C:\\games\\a.b\\song", ExtensionRule::LastDotOfName, ""},
        {"music/song.tar.spc", ExtensionRule::FirstDotOfPath, "tar.spc"},
        {"v1.2/song.spc", ExtensionRule::FirstDotOfPath, "2/song.spc"},
        {"song", ExtensionRule::FirstDotOfPath, std::nullopt},
        {"", ExtensionRule::FirstDotOfPath, std::nullopt},
        {"", ExtensionRule::LastDotOfName, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(loaderExtension(c.path, c.rule), c.extension)
            << c.path << (c.rule == ExtensionRule::FirstDotOfPath ? " first dot" : " last dot");
}

} // namespace
