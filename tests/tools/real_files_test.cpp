// SPDX-License-Identifier: MIT
// Whole-program renders of real SPC files from the shared data (skipped when it is absent) and
// of the demo song: deterministic, sounding where they should, and the DSP stream recorded
// from each renders the same PCM as the SPC file itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/dsp_stream_recorder.h"
#include "support/temp_dir.h"
#include "tools/render.h"

using namespace tonvex;
namespace fs = std::filesystem;

namespace {

constexpr double kSeconds = 8;

const fs::path kSpcDir = fs::path(TONVEX_SHARED_DIR) / "data" / "spc";
const fs::path kDemo = fs::path(TONVEX_SOURCE_DIR) / "examples" / "demo.spc";

std::vector<std::string> songNames() {
    std::vector<std::string> names = {"demo.spc"};
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(kSpcDir, ignored))
        if (entry.path().extension() == ".spc") names.push_back(entry.path().filename().string());
    std::sort(names.begin() + 1, names.end());
    return names;
}

fs::path songPath(const std::string& name) {
    return name == "demo.spc" ? kDemo : kSpcDir / name;
}

OutputFormat defaultFormat() {
    return makeOutputFormat(32000, 16, 2, 1);
}

bool silent(const std::vector<uint8_t>& pcm) {
    return std::all_of(pcm.begin(), pcm.end(), [](uint8_t b) { return b == 0; });
}

class RealFile : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        if (!fs::exists(songPath(GetParam()))) GTEST_SKIP() << songPath(GetParam()) << " is absent";
    }
};

// Two files make no sound: the tracker driver's idle image starts soft-reset and muted, and the
// register-map example's program is a branch to itself at its first instruction.
bool meantToBeSilent(const std::string& name) {
    return name == "snestracker_driver_template.spc" || name == "snestracker_dspregmap.spc";
}

TEST_P(RealFile, RendersDeterministicallyAndSoundsUnlessMeantToBeSilent) {
    Engine engine;
    const std::string path = songPath(GetParam()).string();
    const std::vector<uint8_t> first = renderFile(engine, path, defaultFormat(), kSeconds);
    ASSERT_EQ(first.size(), static_cast<size_t>(kSeconds * 32000 * 4));
    EXPECT_TRUE(renderFile(engine, path, defaultFormat(), kSeconds) == first);
    EXPECT_EQ(silent(first), meantToBeSilent(GetParam()));
}

// Under the console model too, at its own rate and resampled.
TEST_P(RealFile, ConsoleModelRendersDeterministicallyAndSoundsUnlessMeantToBeSilent) {
    Engine engine;
    engine.setSoundModel(SoundModel::Console);
    const std::string path = songPath(GetParam()).string();
    for (const OutputFormat& format :
         {makeOutputFormat(32000, 16, 2, 1), makeOutputFormat(48000, 16, 2, 1)}) {
        SCOPED_TRACE(format.sampleRate);
        const std::vector<uint8_t> first = renderFile(engine, path, format, kSeconds);
        ASSERT_EQ(first.size(), static_cast<size_t>(kSeconds * format.sampleRate * 4));
        EXPECT_TRUE(renderFile(engine, path, format, kSeconds) == first);
        EXPECT_EQ(silent(first), meantToBeSilent(GetParam()));
    }
    engine.setSoundModel(SoundModel::Design);
}

TEST_P(RealFile, RecordedStreamRendersTheSamePcm) {
    Engine engine;
    const std::string path = songPath(GetParam()).string();
    DspStreamRecorder recorder;
    const std::vector<uint8_t> fromSpc =
        renderFile(engine, path, defaultFormat(), kSeconds, &recorder);
    EXPECT_EQ(recorder.frameCount(), static_cast<uint32_t>(kSeconds * 100));
    test::TempDir dir;
    const std::string stream = dir.file("recorded.dst");
    test::writeFile(stream, recorder.streamFile());
    const std::vector<uint8_t> fromStream = renderFile(engine, stream, defaultFormat(), kSeconds);
    ASSERT_EQ(fromStream.size(), fromSpc.size());
    EXPECT_TRUE(fromStream == fromSpc);
}

INSTANTIATE_TEST_SUITE_P(Songs, RealFile, ::testing::ValuesIn(songNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = fs::path(info.param).stem().string();
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char c) {
                                     return !std::isalnum(static_cast<unsigned char>(c));
                                 },
                                 '_');
                             return name;
                         });

// The two files differ only in the seven DSP bytes that switch the echo on.
TEST(RealFiles, EchoOnAndOffTwinsDiffer) {
    Engine engine;
    const fs::path off = kSpcDir / "xmsnes_spcecho_rroll.spc",
                   on = kSpcDir / "xmsnes_spcecho_rrollecho.spc";
    if (!fs::exists(off) || !fs::exists(on)) GTEST_SKIP() << "no shared data";
    const std::vector<uint8_t> dry = renderFile(engine, off.string(), defaultFormat(), kSeconds);
    const std::vector<uint8_t> wet = renderFile(engine, on.string(), defaultFormat(), kSeconds);
    ASSERT_EQ(dry.size(), wet.size());
    EXPECT_FALSE(silent(dry));
    size_t differing = 0;
    for (size_t i = 0; i < dry.size(); i += 2)
        differing += dry[i] != wet[i] || dry[i + 1] != wet[i + 1];
    EXPECT_GT(differing, dry.size() / 2 / 4) << "the echo should change most of the output";
}

} // namespace

namespace {

std::vector<int16_t> samplesOf(const std::vector<uint8_t>& pcm) {
    std::vector<int16_t> samples(pcm.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8);
    return samples;
}

double rmsDecibels(const std::vector<int16_t>& samples) {
    double sum = 0;
    for (const int16_t s : samples)
        sum += double(s) * s;
    return 10 * std::log10(sum / samples.size());
}

// The design plays its noise at half the console's level; this test file is nearly all noise.
bool designNoiseOnly(const std::string& name) {
    return name == "peterlemon_PlayNoise.wrapped.spc";
}

} // namespace

// x2 is the console's own level in both models: each step up or down doubles or halves the
// console model's samples, and at x2 it lands within 1 dB of the design on the median song. Over
// a whole song every one with music comes within 3 dB; over these first seconds the echo, which
// the two models build up differently, leaves less than 5.
TEST(RealFiles, ConsoleModelPlaysAtTheDesignsLevelAtEachAmplification) {
    Engine engine;
    std::vector<double> differences;
    for (const std::string& name : songNames()) {
        const fs::path path = songPath(name);
        if (!fs::exists(path) || meantToBeSilent(name)) continue;
        SCOPED_TRACE(name);
        engine.setSoundModel(SoundModel::Design);
        const double design =
            rmsDecibels(samplesOf(renderFile(engine, path.string(), defaultFormat(), kSeconds)));
        engine.setSoundModel(SoundModel::Console);
        std::vector<int16_t> byExponent[3];
        for (int exponent = 0; exponent < 3; ++exponent)
            byExponent[exponent] = samplesOf(renderFile(
                engine, path.string(), makeOutputFormat(32000, 16, 2, exponent), kSeconds));
        const std::vector<int16_t>& half = byExponent[0];
        const std::vector<int16_t>& own = byExponent[1];
        const std::vector<int16_t>& twice = byExponent[2];
        ASSERT_EQ(half.size(), own.size());
        ASSERT_EQ(twice.size(), own.size());
        for (size_t i = 0; i < own.size(); ++i) {
            ASSERT_LE(std::abs(2 * half[i] - own[i]), 1) << "sample " << i;
            ASSERT_EQ(twice[i], std::clamp(2 * own[i], -32768, 32767)) << "sample " << i;
        }
        const double difference = rmsDecibels(own) - design;
        if (!designNoiseOnly(name)) {
            EXPECT_LT(std::abs(difference), 5.0);
        }
        differences.push_back(difference);
    }
    // A median speaks for a set of real songs; the demo's one synthetic tune is held by the bound
    // above alone (the package's build runs without the shared songs).
    if (differences.size() < 2) GTEST_SKIP() << "no shared songs";
    std::nth_element(differences.begin(), differences.begin() + differences.size() / 2,
                     differences.end());
    EXPECT_LT(std::abs(differences[differences.size() / 2]), 1.0);
    engine.setSoundModel(SoundModel::Design);
}
