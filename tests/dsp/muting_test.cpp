// SPDX-License-Identifier: MIT
// Muted voices: left out of the main and echo mix while everything else about them runs on.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "dsp_fixture.h"
#include "support/module.h"

using namespace tonvex;
using namespace tonvex::test;

namespace {

MixerState& mixer() {
    return test::livePlayer().module.dsp.mixer;
}

constexpr int kChunks = 40;
constexpr uint32_t kValues = 640; // 32000 Hz stereo

void putSample() {
    for (int b = 0; b < 3; ++b) {
        std::array<int, 16> nibbles;
        for (int k = 0; k < 16; ++k)
            nibbles[k] = ((k * 7 + b * 5) % 15) - 7;
        putBlock(0x1000 + 9 * b, header(11, b % 3, b == 2, b == 2), nibbles);
    }
    putDirectoryEntry(0, 0x1000, 0x1000);
}

// Voice 0 modulates voice 1's pitch, voice 2 plays noise, voice 3 fades out on a GAIN
// decrease; all four go to the echo.
void setUpScene(uint8_t mutedVoices) {
    powerOn(32000, true, true);
    std::fill(std::begin(mixer().firHistory), std::end(mixer().firHistory), 0);
    mixer().firIndex = 0;
    mixer().mutedVoiceMask = mutedVoices;
    putSample();
    writeDsp(dsp::MVOLL, 110);
    writeDsp(dsp::MVOLR, 90);
    writeDsp(dsp::EVOLL, 50);
    writeDsp(dsp::EVOLR, 0xC0);
    writeDsp(dsp::EDL, 2);
    writeDsp(dsp::EFB, 0x30);
    writeDsp(static_cast<uint8_t>(0 << 4 | dsp::FIR), 0x60);
    writeDsp(static_cast<uint8_t>(3 << 4 | dsp::FIR), 0x20);
    writeDsp(dsp::EON, 0x0F);
    writeDsp(dsp::PMON, 0x02);
    writeDsp(dsp::NON, 0x04);
    writeDsp(dsp::FLG, 0x14); // echo on, noise clock 14
    setUpVoice(0, 0, 0x0E00, 0, false);
    writeDsp(voiceReg(0, dsp::ADSR1), 0x9C);
    writeDsp(voiceReg(0, dsp::ADSR2), 0x4A);
    setUpVoice(1, 0, 0x1800, 0x60, false);
    setUpVoice(2, 0, 0x1000, 0x30, false);
    setUpVoice(3, 0, 0x0A00, 0x7F, false);
    writeDsp(voiceReg(3, dsp::VOLR), 0xA0);
    writeDsp(dsp::KON, 0x0F);
    writeDsp(voiceReg(3, dsp::GAIN), 0x9A); // linear decrease, 10 ms
}

struct Render {
    std::vector<uint8_t> pcm;
    std::vector<int32_t> mix, echo; // the accumulators of every chunk
};

Render render(uint8_t mutedVoices, int unmuteAtChunk = kChunks) {
    setUpScene(mutedVoices);
    Render r;
    for (int c = 0; c < kChunks; ++c) {
        if (c == unmuteAtChunk) mixer().mutedVoiceMask = 0;
        const std::vector<uint8_t> chunk = mix(kValues);
        r.pcm.insert(r.pcm.end(), chunk.begin(), chunk.end());
        r.mix.insert(r.mix.end(), test::liveDsp().work.mixBuffer,
                     test::liveDsp().work.mixBuffer + kValues);
        r.echo.insert(r.echo.end(), test::liveDsp().work.echoInput,
                      test::liveDsp().work.echoInput + kValues);
    }
    return r;
}

std::vector<int32_t> minus(std::vector<int32_t> a, const std::vector<int32_t>& b) {
    for (size_t i = 0; i < a.size(); ++i)
        a[i] -= b[i];
    return a;
}

} // namespace

TEST(VoiceMuting, MutedVoiceIsItsContributionRemovedFromMainAndEchoMix) {
    const Render all = render(0);
    for (int v = 0; v < 4; ++v) {
        SCOPED_TRACE("voice " + std::to_string(v));
        const uint8_t bit = static_cast<uint8_t>(1 << v);
        // Alone: every other voice muted. The voices run alike in every render, so the sums
        // are linear in them.
        const Render alone = render(static_cast<uint8_t>(~bit));
        const Render without = render(bit);
        EXPECT_EQ(without.mix, minus(all.mix, alone.mix));
        EXPECT_EQ(without.echo, minus(all.echo, alone.echo));
        EXPECT_NE(without.pcm, all.pcm);
    }
}

TEST(VoiceMuting, MutingSilencesOnlyTheOutputOfTheVoice) {
    // Volume 0 on both sides takes the voice out of the sums without changing its envelope,
    // its source position, the noise it draws or the modulation it gives voice 1.
    setUpScene(0);
    writeDsp(voiceReg(0, dsp::VOLL), 0);
    writeDsp(voiceReg(0, dsp::VOLR), 0);
    std::vector<uint8_t> expected;
    for (int c = 0; c < kChunks; ++c) {
        const std::vector<uint8_t> chunk = mix(kValues);
        expected.insert(expected.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ(render(0x01).pcm, expected);

    setUpScene(0x01);
    for (int c = 0; c < kChunks; ++c)
        mix(kValues);
    const MixerState& mx = mixer();
    const VoiceState muted = mx.voices[0];
    const std::vector<int32_t> mutedModulation(test::liveDsp().work.modulationOut[0],
                                               test::liveDsp().work.modulationOut[0] + kValues / 2);
    const uint8_t endx = test::livePlayer().module.dsp.registers[dsp::ENDX];
    const int32_t noise = mx.noiseState;
    setUpScene(0);
    for (int c = 0; c < kChunks; ++c)
        mix(kValues);
    EXPECT_EQ(muted.envelope, mx.voices[0].envelope);
    EXPECT_EQ(muted.phase, mx.voices[0].phase);
    EXPECT_EQ(muted.blockAddress, mx.voices[0].blockAddress);
    EXPECT_EQ(muted.fraction, mx.voices[0].fraction);
    EXPECT_TRUE(std::equal(mutedModulation.begin(), mutedModulation.end(),
                           test::liveDsp().work.modulationOut[0]));
    EXPECT_EQ(endx, test::livePlayer().module.dsp.registers[dsp::ENDX]);
    EXPECT_EQ(noise, mx.noiseState);
}

TEST(VoiceMuting, UnmutingMidSongContinuesSeamlessly) {
    // From the chunk of the unmute on, the voices add exactly what they add in a render that
    // never muted them: they come back where they would have been. (What the echo returns of
    // the muted stretch stays without them.)
    const Render all = render(0);
    for (int at : {1, 17}) {
        SCOPED_TRACE("unmuted at chunk " + std::to_string(at));
        const Render unmuted = render(0x0B, at);
        const size_t from = static_cast<size_t>(at) * kValues;
        EXPECT_NE(std::vector<int32_t>(unmuted.mix.begin(), unmuted.mix.begin() + from),
                  std::vector<int32_t>(all.mix.begin(), all.mix.begin() + from));
        EXPECT_EQ(std::vector<int32_t>(unmuted.mix.begin() + from, unmuted.mix.end()),
                  std::vector<int32_t>(all.mix.begin() + from, all.mix.end()));
        EXPECT_EQ(std::vector<int32_t>(unmuted.echo.begin() + from, unmuted.echo.end()),
                  std::vector<int32_t>(all.echo.begin() + from, all.echo.end()));
    }
}
