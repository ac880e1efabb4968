// SPDX-License-Identifier: MIT
// The loop finder on songs whose intro, loop and end are known by construction, on bad input,
// and on real songs whose loops are known from how they are made.
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "media/loops/loop_finder.h"
#include "support/loop_songs.h"

namespace tonvex {
namespace {

using test::LoopSongPlan;
using test::SongNote;
using Outcome = LoopReport::Outcome;

// Enough for twenty passes of the songs below.
constexpr double kSearchSeconds = 60;

LoopReport find(const std::vector<uint8_t>& spc, SoundModel model,
                double seconds = kSearchSeconds) {
    Engine engine;
    engine.setSoundModel(model);
    EXPECT_TRUE(engine.openMusicData(spc, "song.spc"));
    return findLoop(engine, {}, seconds);
}

// Notes of one voice and source, at these pitches, each `ticks` long.
std::vector<SongNote> notes(uint8_t voice, uint8_t source, std::vector<uint16_t> pitches,
                            std::vector<uint8_t> ticks) {
    std::vector<SongNote> out;
    for (size_t i = 0; i < pitches.size(); ++i)
        out.push_back({voice, source, pitches[i], ticks[i % ticks.size()]});
    return out;
}

LoopSongPlan introAndLoop() {
    LoopSongPlan plan;
    plan.intro = notes(1, 1, {0x0900, 0x0A40, 0x0B80, 0x0CC0}, {25});
    plan.loop = notes(0, 0, {0x1000, 0x1400, 0x1800, 0x1300, 0x1000, 0x0C00, 0x1600, 0x1200}, {30});
    return plan;
}

// A loop of 151 ticks of 15.875 ms: 2.397125 s, no whole number of 10 ms chunks.
LoopSongPlan offTheGrid() {
    LoopSongPlan plan;
    plan.timerTarget = 127;
    plan.intro = notes(1, 1, {0x0A00, 0x0D00}, {30});
    plan.loop = notes(0, 0, {0x1000, 0x1500, 0x1900, 0x1200, 0x0E00, 0x1700}, {25, 26});
    return plan;
}

// Two halves of the same rhythm and source but other pitches, and pitch writes that never
// repeat: the key-ons alone repeat every note, the sound only every loop.
LoopSongPlan vibratoHalves() {
    LoopSongPlan plan;
    plan.vibrato = true;
    plan.intro = notes(0, 1, {0x0800, 0x0900}, {40});
    plan.loop = notes(0, 0, {0x1000, 0x1400, 0x1800, 0x0C00, 0x1100, 0x0E00}, {20, 20, 21});
    return plan;
}

TEST(LoopFinder, FindsTheIntroAndTheLoopOfHandMadeSongs) {
    struct Case {
        const char* name;
        LoopSongPlan plan;
        SoundModel model;
    };
    const Case cases[] = {
        {"intro and loop, as designed", introAndLoop(), SoundModel::Design},
        {"intro and loop, like the console", introAndLoop(), SoundModel::Console},
        {"off the 10 ms grid, as designed", offTheGrid(), SoundModel::Design},
        {"off the 10 ms grid, like the console", offTheGrid(), SoundModel::Console},
        {"pitch writes never repeat", vibratoHalves(), SoundModel::Design},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LoopReport r = find(test::loopSongSpc(c.plan), c.model);
        ASSERT_EQ(r.outcome, Outcome::Loops) << r.reason;
        EXPECT_NEAR(r.lengthSeconds, c.plan.loopSeconds(), 0.002);
        EXPECT_NEAR(r.introSeconds, c.plan.introSeconds(), 0.1);
        EXPECT_GT(r.confidence, 0.5);
        EXPECT_LE(r.confidence, 1);
    }
}

// The song renders afterwards as it would have without the search.
TEST(LoopFinder, LeavesTheEngineAtTheSongsStart) {
    const std::vector<uint8_t> spc = test::loopSongSpc(introAndLoop());
    OutputFormat format;
    format.sampleRate = 44100;
    const auto firstSecond = [&](bool search) {
        Engine engine;
        engine.applyOutputFormat(format);
        EXPECT_TRUE(engine.openMusicData(spc, "song.spc"));
        if (search) {
            EXPECT_EQ(findLoop(engine, {}, 10).outcome, Outcome::Loops);
        }
        EXPECT_EQ(engine.outputFormat().sampleRate, format.sampleRate);
        std::vector<uint8_t> pcm(format.sampleRate * format.bytesPerFrame());
        EXPECT_EQ(engine.render(pcm), pcm.size());
        return pcm;
    };
    EXPECT_EQ(firstSecond(true), firstSecond(false));
}

TEST(LoopFinder, FindsWhereASongEnds) {
    LoopSongPlan plan = introAndLoop();
    plan.ends = true;
    for (SoundModel model : {SoundModel::Design, SoundModel::Console}) {
        const LoopReport r = find(test::loopSongSpc(plan), model);
        ASSERT_EQ(r.outcome, Outcome::Ends) << r.reason;
        EXPECT_NEAR(r.endsSeconds, plan.introSeconds() + plan.loopSeconds(), 0.1);
        EXPECT_GT(r.confidence, 0.9);
    }
}

TEST(LoopFinder, SaysUnknownRatherThanGuess) {
    struct Case {
        const char* name;
        std::vector<uint8_t> spc;
        double seconds;
        const char* reason;
    };
    LoopSongPlan once = introAndLoop(); // a loop too long to hear twice in the time given
    const Case cases[] = {
        {"one pass only", test::loopSongSpc(once), 4,
         "the writes repeat every 0.30 s but the sound does not"},
        {"a program that writes the DSP without pause", test::floodingSpc(), kLoopSearchSeconds,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LoopReport r = find(c.spc, SoundModel::Design, c.seconds);
        EXPECT_EQ(r.outcome, Outcome::Unknown);
        EXPECT_EQ(r.confidence, 0);
        if (*c.reason) {
            EXPECT_EQ(r.reason, c.reason);
        }
    }
    Engine empty;
    EXPECT_EQ(findLoop(empty).reason, "no song loaded");
    Engine engine;
    ASSERT_TRUE(engine.openMusicData(test::loopSongSpc(introAndLoop()), "song.spc"));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(findLoop(engine, stop.get_token()).reason, "stopped");
}

TEST(LoopFinder, DescribesWhatItFound) {
    LoopReport loops;
    loops.outcome = Outcome::Loops;
    loops.introSeconds = 6.24;
    loops.lengthSeconds = 76.0;
    LoopReport ends;
    ends.outcome = Outcome::Ends;
    ends.endsSeconds = 123.46;
    LoopReport unknown;
    unknown.reason = "silent";
    EXPECT_EQ(describeLoop(loops), "intro 0:06.2, loop 1:16.0");
    EXPECT_EQ(describeLoop(ends), "ends 2:03.5");
    EXPECT_EQ(describeLoop(unknown), "unknown (silent)");
}

std::vector<uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Loops known from how the songs are made, not from the finder: the demo's 16 bars at 120 a
// minute from its first tick (its generator); Twinkle's tune, whose writes repeat every 12.288 s
// from its first note; PlayNoise's four noise hits, the same writes every 1.92 s.
TEST(LoopFinder, FindsTheLoopsOfRealSongs) {
    namespace fs = std::filesystem;
    struct Case {
        fs::path file;
        double intro, length;
    };
    const fs::path spc = fs::path(TONVEX_SHARED_DIR) / "data" / "spc";
    const Case cases[] = {
        {fs::path(TONVEX_SOURCE_DIR) / "examples" / "demo.spc", 0, 32},
        {spc / "peterlemon_Twinkle.spc", 0.3, 12.288},
        {spc / "peterlemon_PlayNoise.wrapped.spc", 0.03, 1.92},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        if (!fs::exists(c.file)) continue;
        const LoopReport r = find(readFile(c.file), SoundModel::Design, kLoopSearchSeconds);
        ASSERT_EQ(r.outcome, Outcome::Loops) << r.reason;
        EXPECT_NEAR(r.lengthSeconds, c.length, 0.005);
        EXPECT_NEAR(r.introSeconds, c.intro, 0.2);
    }
}

} // namespace
} // namespace tonvex
