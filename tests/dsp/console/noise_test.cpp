// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <set>

#include "console_fixture.h"
#include "dsp/console/noise.h"

using namespace tonvex;
using namespace tonvex::console;
using namespace tonvex::test;

namespace {

// Tests the noise generator in two ways: noiseStep and noiseSample by themselves, then the chip
// stepping its own register. The low five bits of FLG choose how often chip.noise moves on, and a
// voice flagged in NON outputs that register, scaled by its envelope, in place of its sample.
TEST(ConsoleNoise, SequenceFromReset) {
    // Bits 0 and 1 are 0 until the single bit reaches bit 1; then their XOR enters at bit 14.
    const int32_t expected[] = {0x4000, 0x2000, 0x1000, 0x0800, 0x0400, 0x0200,
                                0x0100, 0x0080, 0x0040, 0x0020, 0x0010, 0x0008,
                                0x0004, 0x0002, 0x4001, 0x6000, 0x3000, 0x1800};
    int32_t noise = kNoiseReset;
    for (int32_t value : expected) {
        EXPECT_EQ(noise, value);
        noise = noiseStep(noise);
    }
    EXPECT_EQ(noiseSample(kNoiseReset), -16384);
}

TEST(ConsoleNoise, RunsThroughEveryNonZeroState) {
    std::set<int32_t> seen;
    int32_t noise = kNoiseReset;
    for (int n = 0; n < 32767; ++n) {
        // Zero would be a dead end: the XOR of two 0 bits shifts in another 0.
        ASSERT_NE(noise, 0);
        seen.insert(noise);
        noise = noiseStep(noise);
    }
    EXPECT_EQ(noise, kNoiseReset);
    // 15 bits have 32767 non-zero states, so no repeats before the return to reset means all were
    // visited.
    EXPECT_EQ(seen.size(), 32767u);
}

struct NoiseClockCase {
    uint8_t rate;
    int steps; // in 30720 samples
};

// Steps are 30720 over the rate's period: rate 28 moves every 4 samples, giving 7680. Rate 0 never
// moves.
const NoiseClockCase kNoiseClockCases[] = {{0, 0}, {31, 30720}, {28, 7680}, {1, 15}, {15, 384}};

using ConsoleNoiseClock = ConsoleDspFixture;

TEST_F(ConsoleNoiseClock, FlagsSetTheClock) {
    for (const NoiseClockCase& c : kNoiseClockCases) {
        SetUp();
        write(dsp::FLG, static_cast<uint8_t>(0x20 | c.rate));
        int32_t expected = chip.noise;
        for (int n = 0; n < c.steps; ++n)
            expected = noiseStep(expected);
        for (int n = 0; n < 30720; ++n)
            step();
        EXPECT_EQ(chip.noise, expected) << "rate " << int{c.rate};
    }
}

TEST_F(ConsoleNoiseClock, NoiseVoiceOutputsTheRegisterThroughItsEnvelope) {
    putDirectory(0, 0x1000, 0x1000);
    ram[0x1000] = 0x03;
    setUpVoice(0, 0x1000, 0x40); // level 0x400: half scale
    write(dsp::NON, 0x01);
    // Rate 31 steps the noise every sample, so each comparison below sees a new register value.
    write(dsp::FLG, 0x20 | 31);
    keyOn(0x01);
    for (int n = 0; n < 10; ++n)
        step();
    for (int n = 0; n < 50; ++n) {
        step();
        ASSERT_EQ(chip.voices[0].output, (noiseSample(chip.noise) * 0x400) >> 11) << n;
    }
}

} // namespace
