// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "dsp_fixture.h"
#include "support/module.h"

using namespace tonvex;
using namespace tonvex::test;

namespace {

// Checks the envelope of voice 0: slope arithmetic, which mode may replace which, and the course
// from attack to the stop. The tests that play a voice key it through registers and then call
// stepEnvelope by hand, so no audio is mixed and time is counted in frames. All state lives in the
// one live player, so powerOn has to come before the registers are written. Expected frame counts
// follow from one level being 1 << 14 units of the step.
VoiceState& voice0() {
    return test::livePlayer().module.dsp.mixer.voices[0];
}

// KON is written last so that the key-on finds volumes, ADSR and GAIN in place. Bit 7 of adsr1
// picks the source: set, the ADSR values count; clear, gain does.
void keyOnWith(uint8_t adsr1, uint8_t adsr2, uint8_t gain) {
    writeDsp(voiceReg(0, dsp::VOLL), 127);
    writeDsp(voiceReg(0, dsp::VOLR), 127);
    writeDsp(voiceReg(0, dsp::ADSR1), adsr1);
    writeDsp(voiceReg(0, dsp::ADSR2), adsr2);
    writeDsp(voiceReg(0, dsp::GAIN), gain);
    writeDsp(dsp::KON, 0x01);
}

// Steps voice 0 until its level equals `level` or it stops; returns the frames taken, or -1.
int framesUntilLevel(int32_t level, int limit) {
    // Levels are compared for equality, so one that a steep slope jumps over is missed. The stop
    // is tested first: a fall that ends the voice at 0 gives -1 even when asked for level 0.
    for (int frame = 1; frame <= limit; ++frame) {
        if (stepEnvelope(test::liveDsp(), voice0(), 0)) return -1;
        if (voice0().envelope == level) return frame;
    }
    return -1;
}

// Steps voice 0 until it stops; returns the frames taken, or -1 if it still sounds.
int framesUntilStop(int limit) {
    for (int frame = 1; frame <= limit; ++frame)
        if (stepEnvelope(test::liveDsp(), voice0(), 0)) return frame;
    return -1;
}

} // namespace

TEST(EnvelopeSlope, StepPerFrameForTimeAndOutputRate) {
    // The step is (127 << 14) divided by the frames in timeMs, rounded down: 8 ms at 32000 Hz is
    // 256 frames, and 2080768 / 256 = 8128. Time -1 clears step and direction, while time 0 or
    // rate 0 gives step 0 and keeps the direction.
    struct SlopeCase {
        int32_t timeMs, rate, direction, step, directionAfter;
    } const cases[] = {
        {8, 32000, -1, 8128, -1}, {8, 44100, -1, 5897, -1}, {4100, 32000, 1, 15, 1},
        {2, 4000, 1, 260096, 1},  {-1, 32000, 1, 0, 0},     {0, 32000, -1, 0, -1},
        {8, 0, -1, 0, -1},
    };
    powerOn();
    for (const SlopeCase& c : cases) {
        test::livePlayer().module.dsp.mixer.outputRate = c.rate;
        setEnvelopeSlope(test::liveDsp(), 0, c.timeMs, c.direction, 42);
        EXPECT_EQ(voice0().envelopeStep, c.step) << c.timeMs << " ms at " << c.rate;
        EXPECT_EQ(voice0().envelopeDirection, c.directionAfter) << c.timeMs << " ms at " << c.rate;
        EXPECT_EQ(voice0().envelopeTarget, 42);
    }
}

TEST(EnvelopeGate, WhichModeReplacesWhich) {
    // taken[requested][current]
    const bool taken[5][5] = {
        {true, true, true, true, true},     // none
        {true, false, false, false, false}, // ADSR only from none
        {true, true, true, true, true},     // direct
        {true, false, false, false, true},  // increase from none or decrease
        {true, true, true, true, true},     // decrease
    };
    powerOn();
    for (int32_t r = 0; r < 5; ++r) {
        for (int32_t c = 0; c < 5; ++c) {
            const auto requested = static_cast<EnvelopeMode>(r),
                       current = static_cast<EnvelopeMode>(c);
            // The current mode is written straight into the voice, so no pair depends on the one
            // before. Where both modes are equal, taken and refused give the same result.
            voice0().envelopeMode = current;
            const EnvelopeMode expected = taken[r][c] ? requested : current;
            EXPECT_EQ(requestEnvelopeMode(test::liveDsp(), 0, requested), expected)
                << r << " over " << c;
            EXPECT_EQ(voice0().envelopeMode, expected);
        }
    }
}

TEST(EnvelopeKeyOn, StartingPhaseAndLevelPerSetting) {
    // An attack of 0 ms is skipped: the voice starts at 127, in Decay if the sustain level is
    // lower (SL 0 is 15), or held in Sustain if it is 127 already.
    struct KeyOnCase {
        const char* name;
        uint8_t adsr1, adsr2, gain;
        EnvelopePhase phase;
        int32_t level, target;
        bool moves;
    } const cases[] = {
        {"ADSR attack from 0", 0x80, 0xE0, 0x00, EnvelopePhase::Attack, 0, 127, true},
        {"ADSR attack 0 ms, SL 7: held sustain", 0x8F, 0xE0, 0x00, EnvelopePhase::Sustain, 127, 0,
         false},
        {"ADSR attack 0 ms: decay from 127", 0xFF, 0x00, 0x00, EnvelopePhase::Decay, 127, 15, true},
        {"direct GAIN", 0x00, 0x00, 0x40, EnvelopePhase::Sustain, 64, 0, false},
        {"GAIN increase", 0x00, 0x00, 0xDF, EnvelopePhase::Attack, 0, 127, true},
        {"GAIN increase at rate 0 stays at 0", 0x00, 0x00, 0xC0, EnvelopePhase::Attack, 0, 127,
         false},
        {"GAIN decrease holds 127 until GAIN is written again", 0x00, 0x00, 0x9C,
         EnvelopePhase::Sustain, 127, 0, false},
    };
    for (const KeyOnCase& c : cases) {
        powerOn();
        keyOnWith(c.adsr1, c.adsr2, c.gain);
        EXPECT_EQ(voice0().phase, c.phase) << c.name;
        EXPECT_EQ(voice0().envelope, c.level) << c.name;
        EXPECT_EQ(voice0().envelopeTarget, c.target) << c.name;
        // The left volume is 127, so level 127 gives 16129 >> 7 = 126 and level 64 gives 63. The
        // gain has to be right at key-on, before any step has run.
        EXPECT_EQ(voice0().gainLeft, (127 * c.level) >> 7) << c.name;
        EXPECT_EQ(voice0().envelopeStep != 0, c.moves) << c.name;
        EXPECT_EQ(readDsp(voiceReg(0, dsp::ENVX)), c.level) << c.name;
    }
}

TEST(EnvelopeAdsr, SustainWithoutRateNeverMoves) {
    powerOn();
    keyOnWith(0x8F, 0xE0, 0x00);
    EXPECT_EQ(framesUntilStop(200000), -1);
    EXPECT_EQ(voice0().envelope, 127);
    EXPECT_EQ(voice0().phase, EnvelopePhase::Sustain);
}

TEST(EnvelopeAdsr, DecayFallsLinearlyToTheSustainLevelAndHolds) {
    powerOn();
    keyOnWith(0xFF, 0x00, 0x00);
    // 112 of 127 levels at 37 ms per 127 levels: about 32.6 ms, 1044 frames.
    const int frames = framesUntilLevel(15, 5000);
    EXPECT_GE(frames, 1040);
    EXPECT_LE(frames, 1050);
    // Reaching the target leaves the phase alone; the step after it makes the change, so Decay is
    // still seen here.
    EXPECT_EQ(voice0().phase, EnvelopePhase::Decay);
    EXPECT_EQ(framesUntilStop(100000), -1);
    EXPECT_EQ(voice0().phase, EnvelopePhase::Sustain);
    EXPECT_EQ(voice0().envelope, 15);
}

TEST(EnvelopeAdsr, SlowestAttackStepsEvery1092Or1093Frames) {
    powerOn();
    keyOnWith(0x80, 0xE0, 0x00);
    EXPECT_EQ(voice0().envelopeStep, 15);
    int total = 0;
    // A level takes 16384 / 15 = 1092.27 frames. The remainder has to carry over from level to
    // level; dropping it would make every level take 1093.
    for (int32_t level = 1; level <= 127; ++level) {
        const int frames = framesUntilLevel(level, 2000);
        ASSERT_TRUE(frames == 1092 || frames == 1093) << "level " << level << ": " << frames;
        total += frames;
    }
    // 127 x 16384 / 15 is about 138718 frames. That is longer than the nominal 4.1 s because a
    // step of 15.86 is rounded down to 15.
    EXPECT_NEAR(total / 32000.0, 4.33, 0.01);
    EXPECT_EQ(framesUntilStop(5000), -1);
    EXPECT_EQ(voice0().phase, EnvelopePhase::Sustain);
    EXPECT_EQ(voice0().envelope, 127);
}

TEST(EnvelopeAdsr, SeveralLevelsPerFrameStopExactlyAtTheTarget) {
    powerOn(4000);
    keyOnWith(0x00, 0x00, 0xDF); // GAIN increase, 2 ms: about 15.9 levels per frame
    ASSERT_EQ(voice0().envelopeStep, 260096);
    // Each frame adds 260096 / 16384 = 15.875 levels and keeps the fraction: 15.875, 31.75,
    // 47.625, up to exactly 127 on the eighth.
    const int32_t rising[] = {15, 31, 47, 63, 79, 95, 111, 127};
    for (int32_t level : rising) {
        ASSERT_FALSE(stepEnvelope(test::liveDsp(), voice0(), 0));
        EXPECT_EQ(voice0().envelope, level);
        EXPECT_EQ(voice0().phase, EnvelopePhase::Attack);
    }
    // The phase changes on the following frame, without moving the level.
    ASSERT_FALSE(stepEnvelope(test::liveDsp(), voice0(), 0));
    EXPECT_EQ(voice0().phase, EnvelopePhase::Sustain);
    EXPECT_EQ(voice0().envelope, 127);
    EXPECT_EQ(voice0().envelopeStep, 0);

    // Falling at the same speed from 100: clamped at 0, which stops the voice.
    powerOn(4000);
    keyOnWith(0x00, 0x00, 0x64);
    readDsp(dsp::ENDX);
    writeDsp(voiceReg(0, dsp::GAIN), 0x9F);
    // The whole levels passed are taken from 100: 100 - 15 = 85, 100 - 31 = 69, down to 5. The
    // seventh step would reach -11, hence the clamp.
    const int32_t falling[] = {85, 69, 53, 37, 21, 5};
    for (int32_t level : falling) {
        ASSERT_FALSE(stepEnvelope(test::liveDsp(), voice0(), 0));
        EXPECT_EQ(voice0().envelope, level);
    }
    EXPECT_TRUE(stepEnvelope(test::liveDsp(), voice0(), 0));
    EXPECT_EQ(voice0().envelope, 0);
    EXPECT_EQ(voice0().phase, EnvelopePhase::Silent);
    EXPECT_EQ(readDsp(dsp::ENDX), 0x01);
}

TEST(EnvelopeRelease, KeyOffDuringAttackReleasesToZeroAndEndsTheVoice) {
    powerOn();
    keyOnWith(0x88, 0xE0, 0x00); // 96 ms attack
    // 96 ms is 3072 frames, so the step is 677, and 40 levels take 655360 / 677 = 968.03, thus 969
    // frames.
    ASSERT_EQ(framesUntilLevel(40, 2000), 969);
    readDsp(dsp::ENDX);
    writeDsp(dsp::KOF, 0x01);
    EXPECT_EQ(voice0().phase, EnvelopePhase::Release);
    EXPECT_EQ(voice0().envelopeMode, EnvelopeMode::None);
    EXPECT_EQ(readDsp(voiceReg(0, dsp::ENVX)), 0); // no longer keyed
    // 127 levels per 8 ms: 40 levels in about 2.5 ms, 80 frames.
    const int frames = framesUntilStop(1000);
    EXPECT_GE(frames, 79);
    EXPECT_LE(frames, 83);
    EXPECT_EQ(voice0().phase, EnvelopePhase::Silent);
    EXPECT_EQ(voice0().envelope, 0);
    EXPECT_EQ(readDsp(dsp::ENDX), 0x01);
    EXPECT_EQ(readDsp(dsp::KON), 0x00);
}

TEST(EnvelopeGain, DecreaseWrittenWhileSoundingRunsToZero) {
    powerOn();
    keyOnWith(0x00, 0x00, 0x64); // direct 100
    ASSERT_EQ(voice0().envelope, 100);
    // At key-on this same value only holds 127; written to a sounding voice it starts a fall from
    // the current level.
    writeDsp(voiceReg(0, dsp::GAIN), 0x9C); // linear decrease, 8 ms per 127 levels
    EXPECT_EQ(voice0().phase, EnvelopePhase::Decay);
    EXPECT_EQ(voice0().envelopeMode, EnvelopeMode::GainDecrease);
    // About 6.3 ms: 202 frames.
    const int frames = framesUntilStop(1000);
    EXPECT_GE(frames, 199);
    EXPECT_LE(frames, 205);
}

TEST(EnvelopeGain, DirectGainAfterKeyOffHoldsTheLevel) {
    powerOn();
    keyOnWith(0x00, 0x00, 0x7F);
    writeDsp(dsp::KOF, 0x01);
    // Release adds 8128 units a frame, so 7 levels, or 114688 units, are passed on the 15th frame.
    ASSERT_EQ(framesUntilLevel(120, 100), 15);
    writeDsp(voiceReg(0, dsp::GAIN), 0x40);
    EXPECT_EQ(voice0().envelope, 64);
    // At release speed 64 levels would be gone in about 130 frames, so lasting 100000 shows that
    // the direct GAIN ended the release.
    EXPECT_EQ(framesUntilStop(100000), -1);
    EXPECT_EQ(voice0().envelope, 64);
    EXPECT_NE(voice0().phase, EnvelopePhase::Silent);
}

TEST(EnvelopeGain, AdsrWrittenDuringAGainModeWaitsForTheNextKeyOn) {
    powerOn();
    keyOnWith(0x00, 0xE0, 0xDF);             // GAIN increase, 2 ms
    ASSERT_EQ(framesUntilLevel(11, 100), 6); // two levels per frame after the first
    writeDsp(voiceReg(0, dsp::ADSR1), 0x8F);
    EXPECT_EQ(voice0().envelopeMode, EnvelopeMode::GainIncrease);
    // The GAIN increase keeps its time in attackMs too, so the 0 ms of the new ADSR1 must not land
    // there yet. The slope runs on undisturbed: 6 + 58 frames make the 64 of 2 ms.
    EXPECT_EQ(voice0().attackMs, 2);
    EXPECT_EQ(framesUntilLevel(127, 1000), 58);
    writeDsp(dsp::KON, 0x01);
    EXPECT_EQ(voice0().envelopeMode, EnvelopeMode::Adsr);
    EXPECT_EQ(voice0().phase, EnvelopePhase::Sustain);
    EXPECT_EQ(voice0().envelope, 127);
}

TEST(EnvelopeGain, IncreaseCannotReplaceADirectGain) {
    powerOn();
    keyOnWith(0x00, 0x00, 0x30);
    writeDsp(voiceReg(0, dsp::GAIN), 0xDF);
    EXPECT_EQ(voice0().envelopeMode, EnvelopeMode::DirectGain);
    // A 2 ms increase covers the full range in 64 frames, so an unchanged level after 1000 shows
    // that the write was refused.
    EXPECT_EQ(framesUntilStop(1000), -1);
    EXPECT_EQ(voice0().envelope, 0x30);
}
