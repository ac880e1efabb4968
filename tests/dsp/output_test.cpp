// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <random>
#include <vector>

#include "dsp_fixture.h"
#include "support/module.h"

using namespace tonvex;
using namespace tonvex::test;

namespace {

// Checks the last stage of the mixer, where summed voices become 8-bit or 16-bit output with main
// volume, echo and clipping applied. Tests driven by registers play a constant sample, mix a chunk
// and compare it with values worked out by hand. The block test instead fills the mixer state and
// work buffers itself, calls convertOutput alone and compares with a plain formula. Player and
// buffers are shared, so each case powers on before it sets anything up.
MixerState& mixer() {
    return test::livePlayer().module.dsp.mixer;
}

// `voices` voices playing a constant sample nibble << shift at full volume and level (gain 126).
void setUpConstantVoices(int voices, int nibble, int shift) {
    // One block that ends and loops back to itself repeats a single value, so the output can be
    // calculated. Nibble 4 at shift 12 is 16384; gain 126 makes it 16384 x 126 >> 7 = 16128, and
    // with exponent 1 the mix holds twice that, 32256.
    putBlock(0x1000, header(shift, 0, true, true), filled(nibble));
    putDirectoryEntry(0, 0x1000, 0x1000);
    for (int v = 0; v < voices; ++v)
        setUpVoice(v, 0, 0x1000);
    writeDsp(dsp::MVOLL, 127);
    writeDsp(dsp::MVOLR, 127);
}

int32_t valueAt(const std::vector<uint8_t>& pcm, uint32_t i) {
    // The depth is read from the live mixer, so pcm must come from the format still in force. The
    // index counts values, not bytes.
    return mixer().sixteenBit ? value16(pcm, i) : pcm[i];
}

} // namespace

TEST(Output, ConversionPerDepthAndClipping) {
    // The rows with one voice fix the order of the arithmetic: 32256 >> 1 = 16128, then x 127 >> 7
    // = 16002; for 8 bits 63 x 127 >> 7 = 62, stored with 128 added as 190. The others go past
    // full scale on either side.
    struct ConversionCase {
        const char* name;
        int voices, nibble, shift;
        int32_t exponent;
        bool sixteenBit;
        int32_t value; // as stored: signed 16-bit, or the unsigned byte
    } const cases[] = {
        {"16-bit: (32256 >> 1) x 127 >> 7", 1, 4, 12, 1, true, 16002},
        {"8-bit: (32256 >> 9) x 127 >> 7 = 62", 1, 4, 12, 1, false, 190},
        {"16-bit full scale clips", 2, 7, 13, 3, true, 32767},
        {"8-bit full scale clips", 2, 7, 13, 3, false, 255},
        {"16-bit negative full scale clips", 2, -8, 12, 3, true, -32768},
        {"8-bit negative full scale clips", 2, -8, 12, 3, false, 0},
    };
    for (bool stereo : {true, false}) {
        for (const ConversionCase& c : cases) {
            powerOn(32000, stereo, c.sixteenBit, c.exponent);
            setUpConstantVoices(c.voices, c.nibble, c.shift);
            const uint32_t n = stereo ? 640 : 320;
            const std::vector<uint8_t> pcm = mix(n);
            for (uint32_t i = 0; i < n; ++i)
                ASSERT_EQ(valueAt(pcm, i), c.value)
                    << c.name << (stereo ? " stereo " : " mono ") << i;
        }
    }
}

TEST(Output, SixteenBitIsLittleEndian) {
    powerOn(32000, true, true, 1);
    setUpConstantVoices(1, 4, 12);
    const std::vector<uint8_t> pcm = mix(4);
    // 16002 is 0x3E82, so the bytes must be 0x82 and then 0x3E.
    EXPECT_EQ(pcm[0], 16002 & 0xFF);
    EXPECT_EQ(pcm[1], 16002 >> 8);
}

TEST(Output, NegativeMainVolumeInvertsOneSide) {
    powerOn(32000, true, true, 1);
    setUpConstantVoices(1, 4, 12);
    // 0x80 is -128 as a signed volume and scales by exactly -1, so the left side gives -16128
    // while the right, at 127, gives 16002.
    writeDsp(dsp::MVOLL, 0x80);
    const std::vector<uint8_t> pcm = mix(640);
    EXPECT_EQ(value16(pcm, 0), -16128);
    EXPECT_EQ(value16(pcm, 1), 16002);
}

TEST(Output, MutedChunkIsSilenceAndAdvancesNothing) {
    // Silence is 0 for signed 16-bit values but 0x80, the middle of the range, for unsigned bytes.
    // The sizes are 10 ms: 320 x 2 x 2 = 1280 bytes and 80 x 1 x 1 = 80.
    struct MutedCase {
        int32_t rate;
        bool stereo, sixteenBit;
        uint32_t bytes;
        uint8_t silence;
    } const cases[] = {{32000, true, true, 1280, 0x00}, {8000, false, false, 80, 0x80}};
    for (const MutedCase& c : cases) {
        powerOn(c.rate, c.stereo, c.sixteenBit, 1);
        setUpConstantVoices(1, 4, 12);
        writeDsp(dsp::NON, 0x01);
        writeDsp(dsp::FLG, 0x5F); // muted, echo off, fastest noise
        const VoiceState before = mixer().voices[0];
        const uint32_t n = c.rate / 100 * (c.stereo ? 2 : 1);
        // 0xA5 differs from both silence bytes, so it reveals a byte left unwritten inside the
        // chunk as well as one written past it.
        std::vector<uint8_t> out(c.bytes + 16, 0xA5);
        mixChunk(test::liveDsp(), out.data(), n);
        for (uint32_t b = 0; b < c.bytes; ++b)
            ASSERT_EQ(out[b], c.silence) << b;
        for (uint32_t b = c.bytes; b < out.size(); ++b)
            ASSERT_EQ(out[b], 0xA5) << b;
        EXPECT_EQ(mixer().noiseState, 1);
        EXPECT_EQ(mixer().voices[0].needDecode, before.needDecode);
        EXPECT_EQ(mixer().voices[0].fraction, before.fraction);
        EXPECT_EQ(mixer().voices[0].envelopeAccumulator, before.envelopeAccumulator);
    }
}

TEST(Output, MainVolumeByIndexParityAlsoInMono) {
    // Volumes set while the output was stereo, then the output reopened as mono: the pair is
    // only re-derived when MVOL is written again.
    struct ParityCase {
        bool echo;
        // Without echo an odd index takes the right volume even in mono: 16128 x 64 >> 7 = 8064.
        // With echo, mono takes the left volume throughout.
        int32_t odd;
    } const cases[] = {{false, (16128 * 64) >> 7}, {true, 16002}};
    for (const ParityCase& c : cases) {
        powerOn(32000, true, true, 1);
        setUpConstantVoices(1, 4, 12);
        writeDsp(dsp::MVOLR, 64);
        if (c.echo) {
            writeDsp(dsp::FLG, 0x00);
            writeDsp(dsp::EON, 0x80); // a silent voice: the echo adds nothing
        }
        // Set directly because setMixerFormat would derive the volumes anew, and the unequal pair
        // is what this test needs.
        mixer().stereo = 0;
        const std::vector<uint8_t> pcm = mix(320);
        EXPECT_EQ(value16(pcm, 0), 16002) << c.echo;
        EXPECT_EQ(value16(pcm, 1), c.odd) << c.echo;
        EXPECT_EQ(value16(pcm, 318), 16002) << c.echo;
        EXPECT_EQ(value16(pcm, 319), c.odd) << c.echo;
    }
}

namespace {

// One output value as the plain formula has it, for the conversion's block code to meet.
int32_t plainValue(int32_t mix, int32_t fir, bool echo, bool sixteenBit, int32_t mainVolume,
                   int32_t echoVolume) {
    // Right shifts round down, so a mix of -1 stays -1 at volume 127. Main and echo parts are
    // shifted separately and only their sum is clipped. The echo gets no depth shift, being in the
    // output's scale already.
    int32_t v = ((mix >> (sixteenBit ? 1 : 9)) * mainVolume) >> 7;
    if (echo) v += (fir * echoVolume) >> 7;
    return sixteenBit ? std::clamp(v, -32768, 32767) : std::clamp(v, -128, 127) + 128;
}

} // namespace

// The conversion in blocks against the formula one value at a time: volumes at their extremes
// and of opposite signs, sums that clip either way, counts that are not whole blocks, with the
// echo and without, mono (where the echo takes the left volumes) and stereo.
TEST(Output, BlocksAgreeWithTheValueByValueFormula) {
    struct VolumeCase {
        int16_t mainLeft, mainRight, echoLeft, echoRight;
    } const volumes[] = {
        {127, -128, -128, 127},
        {-128, -128, 127, 127},
        {0, 127, -1, 1},
        {1, 0, 0, -128},
    };
    std::mt19937 random(3);
    for (bool stereo : {true, false}) {
        for (bool sixteenBit : {true, false}) {
            for (bool echo : {false, true}) {
                // 1, 15, 17 and 441 are not multiples of 16, while 16 and 960 are. Stereo needs
                // whole pairs, so only those last two remain for it.
                for (uint32_t n : {1u, 15u, 16u, 17u, 441u, 960u}) {
                    if (stereo && n % 2) continue;
                    for (const VolumeCase& v : volumes) {
                        powerOn(32000, stereo, sixteenBit);
                        MixerState& mx = mixer();
                        MixerWork& work = test::liveDsp().work;
                        mx.mainVolumeLeft = v.mainLeft;
                        mx.mainVolumeRight = v.mainRight;
                        mx.echoVolumeLeft = v.echoLeft;
                        mx.echoVolumeRight = v.echoRight;
                        // Mixes past what clips either way, and a wide echo whose FIR clamps.
                        std::uniform_int_distribution<int32_t> wide(-(1 << 23), 1 << 23);
                        for (uint32_t i = 0; i < n; ++i) {
                            // The cycle length is odd, so the extremes and -1 fall on left and
                            // right in turn and on changing places within a block.
                            const int32_t pick = static_cast<int32_t>(i % 5);
                            work.mixBuffer[i] = pick == 0   ? (1 << 23)
                                                : pick == 1 ? -(1 << 23)
                                                : pick == 2 ? -1
                                                            : wide(random);
                            work.echoInput[i] = wide(random);
                        }
                        mx.echoVoices = echo ? 0xFF : 0;
                        mx.echoLength = stereo ? 1024 : 512;
                        // Starting seven values before the end makes the longer chunks wrap round
                        // the ring; in mono 960 values even exceed its whole length of 512.
                        mx.echoPosition = mx.echoLength - 7;
                        for (int32_t& value : mx.echoBuffer)
                            value = wide(random);
                        for (int k = 0; k < 8; ++k)
                            mx.firCoefficients[k] = k % 2 ? 127 : -128;

                        const size_t bytes = n * (sixteenBit ? 2 : 1);
                        std::vector<uint8_t> out(bytes + 8, 0xA5);
                        convertOutput(test::liveDsp(), out.data(), n);
                        // The expected value uses the firOutput that the call leaves behind, so it
                        // can only be formed afterwards, and the filter's own result is taken as
                        // given.
                        for (uint32_t i = 0; i < n; ++i) {
                            const bool right = (i & 1) && (stereo || !echo);
                            const int32_t expected = plainValue(
                                work.mixBuffer[i], work.firOutput[i], echo, sixteenBit,
                                right ? v.mainRight : v.mainLeft, right ? v.echoRight : v.echoLeft);
                            const int32_t got = sixteenBit ? value16(out, i) : out[i];
                            ASSERT_EQ(got, expected)
                                << (stereo ? "stereo" : "mono") << (sixteenBit ? " 16" : " 8")
                                << (echo ? " echo" : "") << " n " << n << " value " << i
                                << " volumes " << v.mainLeft << " " << v.mainRight;
                        }
                        for (size_t b = bytes; b < out.size(); ++b)
                            ASSERT_EQ(out[b], 0xA5) << "past the chunk, byte " << b;
                    }
                }
            }
        }
    }
}
