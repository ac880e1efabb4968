// SPDX-License-Identifier: MIT
// Switching the output format while voices sound: what the mixer derived from the old format
// follows the new one, and levels and positions carry over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "dsp_fixture.h"
#include "support/module.h"

using namespace tonvex;
using namespace tonvex::test;

namespace {

MixerState& mixer() {
    return test::livePlayer().module.dsp.mixer;
}

struct Format {
    int32_t rate;
    bool stereo;
    bool sixteenBit;
};

OutputFormat outputFormat(const Format& f) {
    return makeOutputFormat(static_cast<uint32_t>(f.rate), f.sixteenBit ? 16 : 8, f.stereo ? 2 : 1,
                            1);
}

std::string describe(const Format& f) {
    return std::to_string(f.rate) + (f.stereo ? " stereo " : " mono ") +
           (f.sixteenBit ? "16" : "8");
}

// A looping sample of four blocks whose values differ, so that a lost position shows.
void putSample() {
    for (int b = 0; b < 4; ++b) {
        std::array<int, 16> nibbles;
        for (int k = 0; k < 16; ++k)
            nibbles[k] = ((k * 5 + b * 3) % 15) - 7;
        putBlock(0x1000 + 9 * b, header(10, 0, b == 3, b == 3), nibbles);
    }
    putDirectoryEntry(0, 0x1000, 0x1000);
}

// Voice 0 in a 40 ms attack, voice 1 on a direct GAIN at another pitch, both echoed through a
// FIR with feedback. `symmetric`: equal left and right everywhere, so that mono and stereo
// output carry the same values.
void setUpScene(bool symmetric) {
    putSample();
    writeDsp(dsp::MVOLL, 100);
    writeDsp(dsp::MVOLR, symmetric ? 100 : 0xB0);
    writeDsp(dsp::EVOLL, 60);
    writeDsp(dsp::EVOLR, symmetric ? 60 : 20);
    writeDsp(dsp::EDL, 5);
    writeDsp(dsp::EFB, 0x40);
    const uint8_t fir[8] = {0x40, 0x20, 0x10, 0x08, 0xF8, 0x04, 0x02, 0x01};
    for (int k = 0; k < 8; ++k)
        writeDsp(static_cast<uint8_t>(k << 4 | dsp::FIR), fir[k]);
    writeDsp(dsp::EON, 0x03);
    writeDsp(dsp::FLG, 0x00); // echo on
    setUpVoice(0, 0, 0x1000, 0, false);
    writeDsp(voiceReg(0, dsp::VOLR), symmetric ? 127 : 0xC0);
    writeDsp(voiceReg(0, dsp::ADSR1), 0x8A); // attack 40 ms, then held at the sustain level
    writeDsp(voiceReg(0, dsp::ADSR2), 0xE0);
    setUpVoice(1, 0, 0x2000, 0x50, false);
    writeDsp(voiceReg(1, dsp::VOLL), 50);
    writeDsp(voiceReg(1, dsp::VOLR), symmetric ? 50 : 90);
    writeDsp(dsp::KON, 0x03);
}

// A power-on under `f`. The FIR ring outlives resets, so it starts empty here for every render
// to begin alike.
void start(const Format& f) {
    powerOn(f.rate, f.stereo, f.sixteenBit);
    std::fill(std::begin(mixer().firHistory), std::end(mixer().firHistory), 0);
    mixer().firIndex = 0;
}

uint32_t valuesPerChunk(const Format& f) {
    return f.rate / 100 * (f.stereo ? 2 : 1);
}

// Chunks `from`..`to`-1 of a render under `f` from the start.
std::vector<uint8_t> freshChunks(const Format& f, bool symmetric, int from, int to) {
    start(f);
    setUpScene(symmetric);
    std::vector<uint8_t> pcm;
    for (int c = 0; c < to; ++c) {
        const std::vector<uint8_t> chunk = mix(valuesPerChunk(f));
        if (c >= from) pcm.insert(pcm.end(), chunk.begin(), chunk.end());
    }
    return pcm;
}

// `before` chunks under `from`, the switch, then `after` chunks under `to`.
std::vector<uint8_t> switchedChunks(const Format& from, const Format& to, bool symmetric,
                                    int before, int after) {
    start(from);
    setUpScene(symmetric);
    for (int c = 0; c < before; ++c)
        mix(valuesPerChunk(from));
    setMixerFormat(test::liveDsp(), outputFormat(to));
    std::vector<uint8_t> pcm;
    for (int c = 0; c < after; ++c) {
        const std::vector<uint8_t> chunk = mix(valuesPerChunk(to));
        pcm.insert(pcm.end(), chunk.begin(), chunk.end());
    }
    return pcm;
}

} // namespace

TEST(MixerFormat, SwitchBeforeTheFirstChunkRendersAsASetUpUnderTheNewFormat) {
    const struct {
        Format from, to;
    } cases[] = {
        {{32000, false, true}, {8000, true, true}},
        {{8000, true, true}, {32000, false, true}},
        {{32000, true, true}, {44100, true, false}},
        {{48000, false, false}, {32000, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.from) + " -> " + describe(c.to));
        const std::vector<uint8_t> expected = freshChunks(c.to, false, 0, 30);
        EXPECT_EQ(switchedChunks(c.from, c.to, false, 0, 30), expected);
    }
}

TEST(MixerFormat, RateAndChannelSwitchMidAttackTakesTheNewDerivation) {
    // 32000 Hz mono to 8000 Hz stereo during voice 0's 40 ms attack.
    const Format from{32000, false, true}, to{8000, true, true};
    powerOn(to.rate, to.stereo, to.sixteenBit);
    setUpScene(false);
    const int32_t freshAttackStep = mixer().voices[0].envelopeStep;
    const int32_t freshPitchStep = sourceStep(test::liveDsp(), mixer().voices[0].pitch);
    const int32_t freshEchoLength = mixer().echoLength;
    const int16_t freshGain1Left = mixer().voices[1].gainLeft;
    const int16_t freshGain1Right = mixer().voices[1].gainRight;
    const int16_t freshMainRight = mixer().mainVolumeRight;
    const int16_t freshEchoRight = mixer().echoVolumeRight;
    ASSERT_EQ(freshAttackStep, 6502);
    ASSERT_EQ(freshEchoLength, 5120);

    powerOn(from.rate, from.stereo, from.sixteenBit);
    setUpScene(false);
    ASSERT_EQ(mixer().voices[0].envelopeStep, 1625);
    for (int c = 0; c < 2; ++c)
        mix(valuesPerChunk(from));
    const VoiceState before = mixer().voices[0];
    const int32_t echoPosition = mixer().echoPosition;
    ASSERT_EQ(before.phase, EnvelopePhase::Attack);

    setMixerFormat(test::liveDsp(), outputFormat(to));
    const VoiceState& after = mixer().voices[0];
    EXPECT_EQ(after.envelopeStep, freshAttackStep);
    EXPECT_EQ(sourceStep(test::liveDsp(), after.pitch), freshPitchStep);
    EXPECT_EQ(mixer().echoLength, freshEchoLength);
    EXPECT_EQ(mixer().voices[1].gainLeft, freshGain1Left);
    EXPECT_EQ(mixer().voices[1].gainRight, freshGain1Right);
    EXPECT_EQ(mixer().mainVolumeRight, freshMainRight);
    EXPECT_EQ(mixer().echoVolumeRight, freshEchoRight);
    // Level, envelope progress and source position carry over; the delay line keeps its frame.
    EXPECT_EQ(after.phase, EnvelopePhase::Attack);
    EXPECT_EQ(after.envelope, before.envelope);
    EXPECT_EQ(after.envelopeAccumulator, before.envelopeAccumulator);
    EXPECT_EQ(after.fraction, before.fraction);
    EXPECT_EQ(after.readIndex, before.readIndex);
    EXPECT_EQ(after.blockAddress, before.blockAddress);
    EXPECT_EQ(mixer().echoPosition, 2 * echoPosition);
}

TEST(MixerFormat, ChannelSwitchMidSongContinuesTheEchoTail) {
    // With left and right equal, mono and stereo carry the same values frame for frame, so
    // after the switch the output must go on exactly as a render under the new format would.
    for (bool sixteenBit : {true, false}) {
        const Format stereo{32000, true, sixteenBit}, mono{32000, false, sixteenBit};
        for (const auto& [from, to] : {std::pair{stereo, mono}, std::pair{mono, stereo}}) {
            SCOPED_TRACE(describe(from) + " -> " + describe(to));
            EXPECT_EQ(switchedChunks(from, to, true, 37, 40), freshChunks(to, true, 37, 77));
        }
    }
}

TEST(MixerFormat, DepthSwitchKeepsTheEchoTailAtItsLoudness) {
    // The delay line holds values in the output depth's scale; carried over unscaled, a tail
    // from 16-bit output would come out 256 times too loud in 8-bit output and the other way
    // round would vanish. The carried tail stays within rounding of a render in the new depth.
    for (bool toSixteen : {false, true}) {
        const Format from{32000, true, !toSixteen}, to{32000, true, toSixteen};
        SCOPED_TRACE(describe(from) + " -> " + describe(to));
        const std::vector<uint8_t> expected = freshChunks(to, false, 20, 40);
        const std::vector<uint8_t> got = switchedChunks(from, to, false, 20, 20);
        ASSERT_EQ(got.size(), expected.size());
        int32_t worst = 0;
        for (size_t i = 0; i < got.size(); i += toSixteen ? 2 : 1) {
            const int32_t a = toSixteen ? value16(got, static_cast<uint32_t>(i / 2)) : got[i];
            const int32_t b =
                toSixteen ? value16(expected, static_cast<uint32_t>(i / 2)) : expected[i];
            worst = std::max(worst, std::abs(a - b));
        }
        EXPECT_LE(worst, toSixteen ? 1024 : 4);
    }
}
