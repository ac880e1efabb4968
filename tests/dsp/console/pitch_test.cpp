// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "console_fixture.h"

using namespace tonvex;
using namespace tonvex::test;

namespace {

constexpr uint16_t kSampleAt = 0x1000;

struct PeriodCase {
    uint16_t pitch;
    int period; // output samples
};

// A 16-sample loop: 16 output samples at P = $1000 is one source sample per 32 kHz sample.
const PeriodCase kPeriodCases[] = {
    {0x1000, 16}, {0x0800, 32}, {0x2000, 8}, {0x0400, 64}, {0x3000, 16},
};

// Compares span samples with those p later, for p up to span - 1, so the vector needs from + 2 *
// span - 1 samples: 699 for the 300 and 200 used here. 0 means that no period was found.
int smallestPeriod(const std::vector<int>& samples, int from, int span) {
    for (int p = 1; p < span; ++p) {
        bool repeats = true;
        for (int n = from; n < from + span && repeats; ++n)
            repeats = samples[n] == samples[n + p];
        if (repeats) return p;
    }
    return 0;
}

using ConsolePitch = ConsoleDspFixture;

TEST_F(ConsolePitch, LoopPeriodFollowsThePitchRegister) {
    for (const PeriodCase& c : kPeriodCases) {
        SetUp();
        // Sixteen different values, then a loop to the same block.
        putBlock(kSampleAt, 0xA3, {0, 1, 2, 3, 4, 5, 6, 7, -8, -7, -6, -5, -4, -3, -2, -1});
        putDirectory(0, kSampleAt, kSampleAt);
        setUpVoice(0, c.pitch);
        keyOn(0x01);
        const std::vector<int> left = runLeft(800);
        EXPECT_NE(left[300], 0);
        // At 0x3000 each output moves three source samples. Three does not divide 16, so the same
        // place comes round only after 16 outputs, which are three loops.
        EXPECT_EQ(smallestPeriod(left, 300, 200), c.period) << "P = " << c.pitch;
    }
}

TEST_F(ConsolePitch, FirstSourceSampleIsHeardOnTheSixthSampleAfterKeyOn) {
    putBlock(kSampleAt, 0xC3, {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7});
    putDirectory(0, kSampleAt, kSampleAt);
    setUpVoice(0, 0x1000);
    keyOn(0x01);
    const std::vector<int> left = runLeft(7);
    // The last two entries are compared with themselves, so this checks the five leading zeros and
    // the length.
    EXPECT_EQ(left, (std::vector<int>{0, 0, 0, 0, 0, left[5], left[6]}));
    EXPECT_NE(left[5], 0);
}

struct ModulationCase {
    const char* name;
    uint8_t pmon, non;
    bool modulated;
    uint8_t mutedVoices = 0; // left out of the mix by the player
};

const ModulationCase kModulationCases[] = {
    {"voice 1 by voice 0", 0x02, 0x00, true},
    {"not enabled", 0x00, 0x00, false},
    {"bit 0 has no voice before it", 0x01, 0x00, false},
    {"a noise voice is not modulated", 0x02, 0x02, false},
    {"a modulator left out of the mix modulates all the same", 0x02, 0x00, true, 0x01},
};

// How far voice 1's pitch counter moved in one sample: a decoded group takes 0x4000 off.
int32_t advance(int32_t before, int32_t after) {
    // From 0x4100 at pitch 0x0900 the counter goes to 0x0A00: the difference is -0x3700, and
    // adding 0x4000 gives back 0x0900.
    return after - before + (before >= 0x4000 ? 0x4000 : 0);
}

TEST_F(ConsolePitch, ModulationScalesByThePreviousVoicesOutput) {
    for (const ModulationCase& c : kModulationCases) {
        SetUp();
        putBlock(kSampleAt, 0xB3, {7, 5, 3, 1, -1, -3, -5, -7, -8, -6, -4, -2, 0, 2, 4, 6});
        putDirectory(0, kSampleAt, kSampleAt);
        putDirectory(1, kSampleAt, kSampleAt);
        setUpVoice(0, 0x0C00);
        setUpVoice(1, 0x0900);
        write(dsp::PMON, c.pmon);
        write(dsp::NON, c.non);
        chip.mutedVoices = c.mutedVoices;
        keyOn(0x03);
        runLeft(10);
        bool sawNegative = false, sawPositive = false;
        for (int n = 0; n < 300; ++n) {
            const int32_t before = chip.voices[1].position;
            step();
            const int32_t modulator = chip.voices[0].output;
            sawNegative |= modulator < -4000;
            sawPositive |= modulator > 4000;
            const int32_t expected =
                c.modulated ? (0x0900 * ((modulator >> 4) + 0x400)) >> 10 : 0x0900;
            ASSERT_EQ(advance(before, chip.voices[1].position), expected) << c.name << " at " << n;
        }
        EXPECT_TRUE(sawNegative && sawPositive) << c.name;
    }
}

} // namespace

namespace {

// The fastest modulated step, near $7FEE, meets the counter's limit of $7FFF: one group is
// decoded per sample and no more, four source samples per output sample.
TEST_F(ConsolePitch, ModulatedStepStopsAtTheCountersLimit) {
    putBlock(kSampleAt, 0xC3, {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7});
    putDirectory(0, kSampleAt, kSampleAt);
    putDirectory(1, kSampleAt, kSampleAt);
    setUpVoice(0, 0x1000);
    setUpVoice(1, 0x3FFF);
    write(dsp::PMON, 0x02);
    keyOn(0x03);
    runLeft(10);
    for (int n = 0; n < 100; ++n) {
        const int32_t group = chip.voices[1].ringGroup;
        step();
        ASSERT_GT(chip.voices[0].output, 14000);
        EXPECT_EQ(chip.voices[1].position, 0x7FFF) << n;
        EXPECT_EQ(chip.voices[1].ringGroup, group == 8 ? 0 : group + 4) << n;
    }
}

} // namespace
