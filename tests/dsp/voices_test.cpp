#include <gtest/gtest.h>

#include <vector>

#include "dsp_fixture.h"
#include "support/module.h"

using namespace tonvex;
using namespace tonvex::test;

namespace {

MixerState& mixer() {
    return test::livePlayer().module.dsp.mixer;
}

// Source 0: one looping block of a constant sample nibble << 12 (nibble 4: 16384).
void putConstantSample(uint8_t source, uint16_t at, int nibble) {
    putBlock(at, header(12, 0, true, true), filled(nibble));
    putDirectoryEntry(source, at, at);
}

// Renders one frame and reads back the source step `voice` took in it: the samples it
// advanced (its first block is decoded at chunk start, leaving readIndex at 1) and the fraction.
int32_t stepOfOneFrame(int voice) {
    VoiceState& v = mixer().voices[voice];
    v.fraction = 0;
    mix(mixer().stereo ? 2 : 1);
    return static_cast<int32_t>(v.readIndex - 1) * 16384 + v.fraction;
}

} // namespace

TEST(Noise, SequenceFromState1) {
    powerOn();
    std::vector<int32_t> expected;
    for (int k = 1; k <= 13; ++k)
        expected.push_back(1 << k);
    expected.push_back(-16384);
    expected.insert(expected.end(), 16, 0);
    expected.push_back(1);
    ASSERT_EQ(mixer().noiseState, 1);
    for (size_t k = 0; k < expected.size(); ++k) {
        advanceNoise(test::liveDsp());
        EXPECT_EQ(noiseOutput(test::liveDsp()), expected[k]) << "output " << k + 1;
    }
}

TEST(VoicePitch, SourceStepPerFrame) {
    struct StepCase {
        int32_t rate;
        bool stereo;
        uint16_t p;
        int32_t step;
    } const cases[] = {
        {32000, true, 0x1000, 16777},  {32000, false, 0x1000, 16777}, {44100, true, 0x1000, 12173},
        {44100, false, 0x1000, 12174}, {32000, true, 4000, 16384},    {32000, true, 0, 0},
        {32000, false, 0, 0},
    };
    for (const StepCase& c : cases) {
        powerOn(c.rate, c.stereo);
        putConstantSample(0, 0x1000, 1);
        setUpVoice(0, 0, c.p);
        EXPECT_EQ(stepOfOneFrame(0), c.step)
            << c.rate << (c.stereo ? " stereo P=" : " mono P=") << c.p;
    }
}

TEST(VoicePitch, ModulationFromThePreviousVoiceInStereoAndMono) {
    struct ModulationCase {
        const char* name;
        bool modulatorSounds;
        int modulatorNibble; // sample nibble << 12
        bool modulatorIsNoise;
        uint8_t pmon;
        bool modulatedIsNoise;
        int32_t step; // voice 1 at 32000 samples/s, unmodulated 16384
    } const cases[] = {
        {"silent voice 0: 1/256", false, 4, false, 0x02, false, 64},
        {"level 127, sample 16384: m = 63, 64/256", true, 4, false, 0x02, false, 4096},
        {"sample -16384: m = (-64) & 127 = 64", true, -4, false, 0x02, false, 4160},
        {"a noise voice modulates with its sample", true, 4, true, 0x02, false, 4096},
        {"bit 0 has no effect", true, 4, false, 0x01, false, 16384},
        {"noise voices are never modulated", true, 4, false, 0x02, true, 256},
    };
    for (bool stereo : {true, false}) {
        for (const ModulationCase& c : cases) {
            powerOn(32000, stereo);
            putConstantSample(0, 0x1000, c.modulatorNibble);
            putConstantSample(1, 0x1100, 1);
            writeDsp(dsp::FLG, 0x30); // noise clock 16: 500 Hz
            writeDsp(dsp::NON, static_cast<uint8_t>((c.modulatorIsNoise ? 1 : 0) |
                                                    (c.modulatedIsNoise ? 2 : 0)));
            writeDsp(dsp::PMON, c.pmon);
            setUpVoice(0, 0, 0x1000, 0x7F, c.modulatorSounds);
            setUpVoice(1, 1, 4000);
            EXPECT_EQ(stepOfOneFrame(1), c.step) << c.name << (stereo ? " (stereo)" : " (mono)");
        }
    }
}

TEST(VoicePitch, ModulationFollowsTheModulatorFrameByFrame) {
    for (bool stereo : {true, false}) {
        powerOn(32000, stereo);
        // Voice 0 plays one sample per frame: 16384 for frames 0-3, then -16384.
        std::array<int, 16> nibbles = filled(-4);
        for (int k = 0; k < 5; ++k)
            nibbles[k] = 4;
        putBlock(0x1000, header(12, 0, true, true), nibbles);
        putDirectoryEntry(0, 0x1000, 0x1000);
        putConstantSample(1, 0x1100, 1);
        writeDsp(dsp::PMON, 0x02);
        setUpVoice(0, 0, 4000);
        setUpVoice(1, 1, 4000);
        mixer().voices[0].fraction = 0;
        mixer().voices[1].fraction = 0;
        mix(stereo ? 16 : 8);
        // Frames 0-4 at 64/256 (step 4096); the m of 64 seen in frame 4 applies from frame 5
        // (step 4160): 5 x 4096 + 3 x 4160 = 2 samples + 192.
        const VoiceState& v = mixer().voices[1];
        EXPECT_EQ(v.readIndex, 3u) << (stereo ? "stereo" : "mono");
        EXPECT_EQ(v.fraction, 192) << (stereo ? "stereo" : "mono");
    }
}

TEST(VoiceNoise, TwoNoiseVoicesShareTheGenerator) {
    powerOn(32000, true, true, 1);
    putConstantSample(0, 0x1000, 1);
    writeDsp(dsp::FLG, 0x3F); // noise clock 31: 32000 Hz, one value per frame
    writeDsp(dsp::NON, 0x03);
    setUpVoice(0, 0, 0);
    setUpVoice(1, 0, 0);
    writeDsp(voiceReg(0, dsp::VOLR), 0); // voice 0 left only
    writeDsp(voiceReg(1, dsp::VOLL), 0); // voice 1 right only
    mix(14);
    // Voice 0 advances the generator through outputs 1-7, voice 1 through outputs 8-14.
    const int32_t outputs[] = {2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, -16384};
    for (int f = 0; f < 7; ++f) {
        EXPECT_EQ(test::liveDsp().work.mixBuffer[2 * f], (outputs[f] * 126) >> 6) << f;
        EXPECT_EQ(test::liveDsp().work.mixBuffer[2 * f + 1], (outputs[f + 7] * 126) >> 6) << f;
    }
}

TEST(VoiceNoise, NoiseClockZeroNeverAdvancesTheGenerator) {
    powerOn(32000, true, true, 3);
    putConstantSample(0, 0x1000, 1);
    writeDsp(dsp::FLG, 0x20);
    writeDsp(dsp::NON, 0x01);
    setUpVoice(0, 0, 0x1000); // the noise rate replaces the pitch
    mix(640);
    EXPECT_EQ(mixer().noiseState, 1);
    EXPECT_EQ(mixer().voices[0].readIndex, 1u);
    EXPECT_EQ(test::liveDsp().work.mixBuffer[638], (1 * 126) >> 4);
    // At each chunk start the voice takes the generator's output of the moment.
    mixer().noiseState = 0x1234;
    mix(640);
    EXPECT_EQ(test::liveDsp().work.mixBuffer[0], (0x1234 * 126) >> 4);
    EXPECT_EQ(test::liveDsp().work.mixBuffer[639], (0x1234 * 126) >> 4);
}

TEST(VoiceMix, VolumeMultiplierSetsTheShift) {
    struct ShiftCase {
        int32_t exponent, shift, contribution;
    } const cases[] = {
        {0, 7, 16128},  {1, 6, 32256},  {2, 5, 64512},     {3, 4, 129024},
        {-1, 7, 16128}, {4, 4, 129024}, {1000, 4, 129024}, // out of range: clamped
    };
    for (const ShiftCase& c : cases) {
        powerOn(32000, true, true, c.exponent);
        putConstantSample(0, 0x1000, 4);
        setUpVoice(0, 0, 0x1000);
        mix(640);
        EXPECT_EQ(mixer().volumeShift, c.shift) << c.exponent;
        EXPECT_EQ(test::liveDsp().work.mixBuffer[100], c.contribution) << c.exponent;
        EXPECT_EQ(test::liveDsp().work.mixBuffer[101], c.contribution) << c.exponent;
    }
}

TEST(VoiceMix, ContributionsChangeOnlyOnANewSample) {
    powerOn();
    putConstantSample(0, 0x1000, 4);
    setUpVoice(0, 0, 1000, 0xDF); // a sample every 4 frames; GAIN rising 2 levels a frame
    mixer().voices[0].fraction = 0;
    mix(32);
    const int32_t* left = test::liveDsp().work.mixBuffer;
    // The level after frame f is 2f + 1, but the chunk starts at level 0 and each fetch takes
    // the gain of its own frame: level 7 (gain 6) in frame 3, level 15 (gain 14) in frame 7.
    const int32_t expected[] = {0, 0, 0, 1536, 1536, 1536, 1536, 3584, 3584, 3584, 3584};
    for (int f = 0; f < 11; ++f)
        EXPECT_EQ(left[2 * f], expected[f]) << f;
}

TEST(VoiceMix, RequestsBeyondWholeFramesOrTheAccumulatorsAreSilence) {
    struct RequestCase {
        bool stereo, sixteenBit;
        uint32_t n, rendered;
    } const cases[] = {
        {true, true, 641, 640},
        {true, false, 641, 640},
        {false, true, 20000, kAccumulatorSize},
        {true, false, 20001, kAccumulatorSize},
    };
    for (const RequestCase& c : cases) {
        powerOn(32000, c.stereo, c.sixteenBit, 3);
        putConstantSample(0, 0x1000, 4);
        writeDsp(dsp::PMON, 0x02);
        setUpVoice(0, 0, 0x1000);
        setUpVoice(1, 0, 0x1000);
        writeDsp(dsp::MVOLL, 127);
        writeDsp(dsp::MVOLR, 127);
        const uint32_t width = c.sixteenBit ? 2 : 1;
        const uint8_t silence = c.sixteenBit ? 0x00 : 0x80;
        std::vector<uint8_t> out((c.n + 64) * width, 0xA5);
        mixChunk(test::liveDsp(), out.data(), c.n);
        EXPECT_NE(out[(c.rendered - 1) * width], silence) << c.n;
        for (uint32_t byte = c.rendered * width; byte < c.n * width; ++byte)
            ASSERT_EQ(out[byte], silence) << c.n << " byte " << byte;
        for (uint32_t byte = c.n * width; byte < out.size(); ++byte)
            ASSERT_EQ(out[byte], 0xA5) << c.n << " byte " << byte;
    }
}
