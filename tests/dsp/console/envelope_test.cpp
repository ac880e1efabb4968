// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "console_fixture.h"

using namespace tonvex;
using namespace tonvex::test;

namespace {

constexpr uint16_t kSampleAt = 0x1000;

struct ConsoleEnvelope : ConsoleDspFixture {
    void SetUp() override {
        ConsoleDspFixture::SetUp();
        // Header 0xA3 has the end and loop bits set, and the directory names this block as both
        // start and loop point, so the voice never runs out of data.
        putBlock(kSampleAt, 0xA3, {1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 0, -1, -2});
        putDirectory(0, kSampleAt, kSampleAt);
        setUpVoice(0, 0x1000);
    }
    int32_t level() const { return chip.voices[0].envelope; }
    // Samples until `done` holds, at most `limit`.
    template <typename Done> int samplesUntil(Done done, int limit) {
        for (int n = 1; n <= limit; ++n) {
            step();
            if (done()) return n;
        }
        // Counts start at 1, so -1 cannot be a count; the release test expects it to show that a
        // level stayed at 0.
        return -1;
    }
};

struct AttackCase {
    int attack;
    int period; // samples per step of the attack's rate
};

const AttackCase kAttackCases[] = {{0, 2048}, {4, 320}, {9, 32}, {14, 3}, {15, 1}};

TEST_F(ConsoleEnvelope, AttackTakesSixtyFourStepsOfItsRate) {
    for (const AttackCase& c : kAttackCases) {
        SetUp();
        writeVoice(0, dsp::ADSR1, static_cast<uint8_t>(0x80 | c.attack));
        writeVoice(0, dsp::ADSR2, 0xE0); // sustain level 7, held
        keyOn(0x01);
        const int firstStep = samplesUntil([&] { return read(dsp::ENVX) != 0; }, 5000);
        // ENVX is the level >> 4. After 63 steps the level is 63 * 32 = 0x7E0 and ENVX reads 0x7E;
        // only the 64th step, clamped to 0x7FF, gives 0x7F. The slowest case needs 63 * 2048 =
        // 129024 samples, within the limit.
        const int top = samplesUntil([&] { return read(dsp::ENVX) == 0x7F; }, 200000);
        // +32 per step, or +1024 at the fastest attack; the first step can come up to one period
        // early, the rest are exact.
        const int steps = c.attack == 15 ? 2 : 64;
        EXPECT_EQ(top, (steps - 1) * c.period) << "A = " << c.attack;
        EXPECT_LE(firstStep, c.period + 5) << "A = " << c.attack;
        EXPECT_EQ(level(), 0x7FF);
    }
}

TEST_F(ConsoleEnvelope, DecayStopsAtTheSustainLevel) {
    writeVoice(0, dsp::ADSR1, 0xFF); // fastest attack and decay
    writeVoice(0, dsp::ADSR2, 0x60); // sustain level 3, held
    keyOn(0x01);
    samplesUntil([&] { return chip.voices[0].phase == ConsoleEnvelopePhase::Sustain; }, 5000);
    // Decay ends once the top three bits of the 11-bit level equal the sustain level, so 0x300 to
    // 0x3FF all pass.
    EXPECT_EQ(level() >> 8, 3);
    const int32_t held = level();
    runLeft(3000);
    EXPECT_EQ(level(), held);
}

struct GainCase {
    const char* name;
    uint8_t startGain; // direct, held until the level is set
    uint8_t gain;
    int samples;
    int32_t expected;
};

// With bit 7 set, bits 5 and 6 pick the mode and the low five the rate; rate 31 steps every
// sample. The exponential fall takes ((level - 1) >> 8) + 1: 3 + 1 = 4 from 0x400, and 1 from
// 0x10.
const GainCase kGainCases[] = {
    {"direct sets value x 16", 0x40, 0x7F, 1, 0x7F0},
    {"linear decrease", 0x40, 0x9F, 1, 0x400 - 32},
    {"linear decrease stops at 0", 0x40, 0x9F, 40, 0},
    {"exponential decrease", 0x40, 0xBF, 1, 0x400 - 4},
    {"exponential decrease of a small level", 0x01, 0xBF, 1, 0x10 - 1},
    {"linear increase", 0x40, 0xDF, 1, 0x400 + 32},
    {"linear increase stops at the top", 0x40, 0xDF, 40, 0x7FF},
    {"bent increase below 0x600", 0x40, 0xFF, 1, 0x400 + 32},
    {"bent increase from 0x600", 0x60, 0xFF, 2, 0x600 + 16},
    {"rate 0 never steps", 0x40, 0xC0, 3000, 0x400},
};

TEST_F(ConsoleEnvelope, GainModes) {
    for (const GainCase& c : kGainCases) {
        SetUp();
        writeVoice(0, dsp::GAIN, c.startGain);
        keyOn(0x01);
        samplesUntil([&] { return level() == (c.startGain & 0x7F) * 16; }, 100);
        writeVoice(0, dsp::GAIN, c.gain);
        runLeft(c.samples);
        EXPECT_EQ(level(), c.expected) << c.name;
    }
}

struct RateCase {
    int rate;
    int steps; // in one turn of the global counter, 30720 samples
};

const RateCase kRateCases[] = {{1, 15}, {2, 20}, {3, 24}, {4, 30}, {5, 40}, {6, 48}, {7, 60}};

TEST_F(ConsoleEnvelope, RatesStepAtTheirPeriodsOverACounterTurn) {
    for (const RateCase& c : kRateCases) {
        SetUp();
        writeVoice(0, dsp::GAIN, 0x00);
        keyOn(0x01);
        runLeft(10);
        writeVoice(0, dsp::GAIN, static_cast<uint8_t>(0xC0 | c.rate)); // linear increase
        // A whole counter turn holds the same number of steps wherever it starts. The counts must
        // stay below 64, as 64 * 32 would reach the clamp at 0x7FF.
        runLeft(30720);
        EXPECT_EQ(level(), c.steps * 32) << "rate " << c.rate;
    }
}

struct ReleaseCase {
    const char* name;
    uint8_t keyOff;
    uint8_t flags;
    int32_t firstDrop;
};

const ReleaseCase kReleaseCases[] = {
    {"key-off", 0x01, 0x20, 8},
    {"soft reset drops to 0 at once", 0x00, 0xA0, 0x7F0},
};

TEST_F(ConsoleEnvelope, ReleaseFallsByEightPerSample) {
    for (const ReleaseCase& c : kReleaseCases) {
        SetUp();
        keyOn(0x01);
        samplesUntil([&] { return level() == 0x7F0; }, 100);
        write(dsp::KOF, c.keyOff);
        write(dsp::FLG, c.flags);
        int32_t before = level();
        // The direct gain holds the level until the release begins, and the sample that changes
        // the phase has already made the first drop.
        samplesUntil([&] { return chip.voices[0].phase == ConsoleEnvelopePhase::Release; }, 3);
        EXPECT_EQ(before - level(), c.firstDrop) << c.name;
        while (level() > 0) {
            before = level();
            step();
            ASSERT_EQ(before - level(), std::min(before, 8)) << c.name;
        }
        EXPECT_EQ(samplesUntil([&] { return level() != 0; }, 100), -1) << c.name;
    }
}

TEST_F(ConsoleEnvelope, KeyOffFromTheTopTakes255Samples) {
    writeVoice(0, dsp::ADSR1, 0x8F);
    writeVoice(0, dsp::ADSR2, 0xE0);
    keyOn(0x01);
    samplesUntil([&] { return level() == 0x7FF; }, 100);
    write(dsp::KOF, 0x01);
    samplesUntil([&] { return chip.voices[0].phase == ConsoleEnvelopePhase::Release; }, 3);
    // From 2047, steps of 8 reach 0 in 256 samples; the first was taken in the sample that entered
    // Release, so 255 are left.
    EXPECT_EQ(samplesUntil([&] { return level() == 0; }, 1000), 255);
}

} // namespace

namespace {

// A key-on leaves the global counter alone: the first attack step falls on a sample where the
// rate fires by the counter, however long after the key-on that is.
TEST_F(ConsoleEnvelope, FirstStepAfterKeyOnFallsOnTheCountersPhase) {
    for (const int wait : {0, 333, 1000, 1777}) {
        SetUp();
        writeVoice(0, dsp::ADSR1, 0x80); // attack 0: rate 1, every 2048 samples, offset 0
        runLeft(wait);
        keyOn(0x01);
        samplesUntil([&] { return level() != 0; }, 3000);
        EXPECT_EQ(chip.counter % 2048, 0) << "keyed on after " << wait;
        EXPECT_EQ(level(), 32);
    }
}

// The attack, decay and sustain phases run on while GAIN sets the level, the sustain level then
// from GAIN's top three bits; switching back to ADSR resumes the phase reached.
TEST_F(ConsoleEnvelope, PhasesRunOnUnderGain) {
    writeVoice(0, dsp::ADSR1, 0x70); // GAIN; decay 7 when ADSR returns
    writeVoice(0, dsp::ADSR2, 0x00); // sustain level 0, sustain rate 0: held
    writeVoice(0, dsp::GAIN, 0x7F);
    keyOn(0x01);
    samplesUntil([&] { return level() == 0x7F0; }, 100);
    writeVoice(0, dsp::GAIN, 0xDF); // linear increase past the top ends the attack
    samplesUntil([&] { return level() == 0x7FF; }, 10);
    EXPECT_EQ(chip.voices[0].phase, ConsoleEnvelopePhase::Decay);
    writeVoice(0, dsp::GAIN, 0xBF); // exponential decrease; sustain level 5 from these bits
    samplesUntil([&] { return level() >> 8 == 4; }, 1000);
    EXPECT_EQ(chip.voices[0].phase, ConsoleEnvelopePhase::Sustain);
    writeVoice(0, dsp::ADSR1, 0xF0); // ADSR again: sustain at rate 0 holds the level
    step();
    const int32_t held = level();
    runLeft(3000);
    EXPECT_EQ(level(), held);
}

// The bent increase steps +32 below $600 and +8 from there, by the level its last step made.
TEST_F(ConsoleEnvelope, BentIncreaseSlowsAtThreeQuarters) {
    writeVoice(0, dsp::GAIN, 0x00);
    keyOn(0x01);
    runLeft(10);
    writeVoice(0, dsp::GAIN, 0xFF);
    std::vector<int32_t> steps;
    for (int32_t before = level(); level() < 0x7FF; before = level()) {
        step();
        steps.push_back(level() - before);
    }
    const size_t fast = 0x600 / 32;
    ASSERT_EQ(steps.size(), fast + (0x7FF - 0x600 + 7) / 8);
    for (size_t n = 0; n < steps.size(); ++n)
        EXPECT_EQ(steps[n], n < fast ? 32 : std::min(8, 0x7FF - 0x600 - 8 * int(n - fast))) << n;
}

} // namespace
