// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "dsp_fixture.h"
#include "support/module.h"

using namespace tonvex;
using namespace tonvex::test;

namespace {

// Checks the echo at three levels: single echoStep calls on a prepared delay line for taps,
// feedback and clamping; register writes for length, position and switching; and mixed PCM of a
// click for the audible delay. All tests share the live player's mixer, so each starts from
// powerOn, directly or through a setup helper, before it touches registers or fields. Expected
// values follow the integer shifts of the echo, which round towards minus infinity.
MixerState& mixer() {
    return test::livePlayer().module.dsp.mixer;
}

// The echo stage alone: delay line empty but for `impulse` at position 0, no echo input.
void prepareEchoStage(bool stereo, bool sixteenBit, int32_t impulse, int32_t firIndex) {
    // Power-on leaves the taps and the feedback at zero, so a test hears only the taps it sets.
    // EDL 1 gives at least 512 values, so a short run of steps never returns to an entry it wrote.
    powerOn(32000, stereo, sixteenBit);
    writeDsp(dsp::EDL, 1);
    MixerState& mx = mixer();
    std::fill(std::begin(mx.echoBuffer), std::end(mx.echoBuffer), 0);
    std::fill(std::begin(mx.firHistory), std::end(mx.firHistory), 0);
    // Only the first 64 inputs are cleared, which limits a caller to steps 0 to 63.
    std::fill_n(test::liveDsp().work.echoInput, 64, 0);
    mx.echoBuffer[0] = impulse;
    mx.echoPosition = 0;
    mx.firIndex = firIndex;
}

} // namespace

// The impulse is read at value 0 and reaches tap k after k x channels values: tap 3 in stereo
// answers at value 6 with (1000 x 127) >> 7 = 992. The latest answer is value 14, inside the 20
// steps.
TEST(EchoFir, EachTapDelaysBySameChannelFrames) {
    for (bool stereo : {true, false}) {
        for (int tap = 0; tap < 8; ++tap) {
            // The ring index is never reset; one case runs it across the wrap of its counter.
            prepareEchoStage(stereo, true, 1000, tap == 5 ? INT_MAX - 3 : 13 * tap);
            setFirCoefficient(test::liveDsp(), tap, 127);
            const int channels = stereo ? 2 : 1;
            for (uint32_t i = 0; i < 20; ++i) {
                const int32_t fir = echoStep(test::liveDsp(), i);
                const int32_t expected =
                    i == static_cast<uint32_t>(tap * channels) ? (1000 * 127) >> 7 : 0;
                ASSERT_EQ(fir, expected)
                    << (stereo ? "stereo" : "mono") << " tap " << tap << " value " << i;
            }
        }
    }
}

// The feedback takes the clamped FIR output, but its sum with the input is stored unclamped. In
// 16-bit, 100000 gives 99218, clamped to 32767; (32767 x 127) >> 7 = 32511, plus 512000 >> 1. In
// 8-bit the clamp is 127, the feedback 126 and the input 512000 >> 9 = 1000.
TEST(EchoFir, FeedbackAndClampIntoTheDelayLine) {
    struct FeedbackCase {
        const char* name;
        bool sixteenBit;
        int32_t impulse, input;
        uint8_t efb;
        int32_t fir, written;
    } const cases[] = {
        // fir 992; (992 x -127) >> 7 = -985, plus the input 200 >> 1.
        {"EFB $80 is -127", true, 1000, 200, 0x80, 992, -885},
        {"16-bit clamp, line unclamped", true, 100000, 512000, 0x7F, 32767, 32511 + 256000},
        {"8-bit clamp, line unclamped", false, 100000, 512000, 0x7F, 127, 126 + 1000},
    };
    for (const FeedbackCase& c : cases) {
        prepareEchoStage(true, c.sixteenBit, c.impulse, 0);
        writeDsp(dsp::EFB, c.efb);
        setFirCoefficient(test::liveDsp(), 0, 127);
        test::liveDsp().work.echoInput[0] = c.input;
        EXPECT_EQ(echoStep(test::liveDsp(), 0), c.fir) << c.name;
        EXPECT_EQ(mixer().echoBuffer[0], c.written) << c.name;
        EXPECT_EQ(mixer().echoPosition, 1) << c.name;
    }
    // As a signed byte $80 would be -128, and the first case would then feed back -992 instead of
    // -985.
    writeDsp(dsp::EFB, 0x80);
    EXPECT_EQ(mixer().echoFeedback, -127);
}

namespace {

struct Layout {
    bool stereo, sixteenBit;
};

// Voice 0 plays a click in frame 0, routed to an echo of EDL 4 with the dry mix muted.
void setUpClickEcho(const Layout& layout) {
    powerOn(32000, layout.stereo, layout.sixteenBit);
    // Nibble 7 at shift 12 is 7 << 12 = 28672, the level the delay test starts from. The header
    // sets end without loop, so the block plays once.
    std::array<int, 16> click{};
    click[1] = 7; // heard in frame 0 at one sample per frame
    putBlock(0x1000, header(12, 0, false, true), click);
    putDirectoryEntry(0, 0x1000, 0x1000);
    // Switching the echo on clears the delay line but not the FIR history.
    std::fill(std::begin(mixer().firHistory), std::end(mixer().firHistory), 0);
    // FLG must enable the echo, since power-on left it off and the routing in EON has no effect
    // while it is off.
    writeDsp(dsp::FLG, 0x00);
    writeDsp(dsp::EDL, 4);
    writeDsp(dsp::EON, 0x01);
    writeDsp(voiceReg(0, dsp::FIR), 127);
    writeDsp(dsp::EVOLL, 127);
    writeDsp(dsp::EVOLR, 127);
    setUpVoice(0, 0, 4000);
    // Set after the key-on, so the frame the click falls in does not depend on an earlier
    // fraction.
    mixer().voices[0].fraction = 0;
}

} // namespace

// EDL 4 means 4 x 512 = 2048 frames in any format; only the number of values per frame changes.
TEST(EchoDelay, ClickReturnsAfterEdlTimes512Frames) {
    const Layout layouts[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const Layout& layout : layouts) {
        setUpClickEcho(layout);
        const uint32_t channels = layout.stereo ? 2 : 1;
        EXPECT_EQ(mixer().echoLength, static_cast<int32_t>(4 * 512 * channels));
        // This is 56448. In 16-bit the line gets 28224, the FIR gives 28003 and the output is
        // 27784; in 8-bit the same steps give 110, 109 and 108.
        const int32_t click = (28672 * 126) >> 6;
        std::vector<int32_t> frames; // left channel of each frame
        // Eight chunks of 320 frames make 2560, enough to pass the return at frame 2048 and check
        // the silence after it.
        for (int chunk = 0; chunk < 8; ++chunk) {
            const std::vector<uint8_t> pcm = mix(320 * channels);
            if (chunk == 0) {
                // The delay line keeps the output depth's scale: 256 times smaller in 8-bit.
                EXPECT_EQ(mixer().echoBuffer[0], layout.sixteenBit ? click >> 1 : click >> 9);
            }
            for (uint32_t f = 0; f < 320; ++f) {
                const uint32_t i = f * channels;
                // 8-bit PCM is unsigned with silence at 128, so the offset is removed before
                // comparing.
                frames.push_back(layout.sixteenBit ? value16(pcm, i) : pcm[i] - 128);
                if (layout.stereo) {
                    const int32_t right =
                        layout.sixteenBit ? value16(pcm, i + 1) : pcm[i + 1] - 128;
                    ASSERT_EQ(right, frames.back()) << "frame " << frames.size() - 1;
                }
            }
        }
        const int32_t wet = layout.sixteenBit ? click >> 1 : click >> 9;
        const int32_t fir = (wet * 127) >> 7;
        for (size_t f = 0; f < frames.size(); ++f)
            ASSERT_EQ(frames[f], f == 2048 ? (fir * 127) >> 7 : 0)
                << (layout.stereo ? "stereo " : "mono ") << (layout.sixteenBit ? "16-bit" : "8-bit")
                << " frame " << f;
    }
}

TEST(EchoDelay, LengthAndPositionFollowEdl) {
    powerOn(32000, true);
    writeDsp(dsp::EDL, 3);
    writeDsp(dsp::EDL, 4);
    EXPECT_EQ(mixer().echoLength, 4096);
    writeDsp(dsp::EDL, 8);
    // Shortening the line wraps the position into it: 3000 - 2048 = 952.
    mixer().echoPosition = 3000;
    writeDsp(dsp::EDL, 2);
    EXPECT_EQ(mixer().echoPosition, 952);
    writeDsp(dsp::EDL, 0x04);
    // The register reads back the whole byte, while the length uses its low four bits: $14 counts
    // as 4.
    writeDsp(dsp::EDL, 0x14);
    EXPECT_EQ(readDsp(dsp::EDL), 0x14);
    EXPECT_EQ(mixer().echoLength, 4096);
    writeDsp(dsp::EDL, 0x0F);
    EXPECT_EQ(mixer().echoLength, 15360);
    setEchoDelay(test::liveDsp(), 0x1F); // only four bits count, whoever calls
    EXPECT_EQ(mixer().echoLength, 15360);
    writeDsp(dsp::EDL, 0);
    EXPECT_EQ(mixer().echoLength, 0);
    EXPECT_EQ(mixer().echoPosition, 0);

    powerOn(32000, false);
    writeDsp(dsp::EDL, 4);
    EXPECT_EQ(mixer().echoLength, 2048);
}

// Entry 0 holds 1000, which tap 0 would turn into 992 if it were read; with no delay the FIR gets
// 0 instead.
TEST(EchoDelay, ZeroDelayReadsNothing) {
    prepareEchoStage(true, true, 1000, 0);
    writeDsp(dsp::EDL, 0);
    setFirCoefficient(test::liveDsp(), 0, 127);
    test::liveDsp().work.echoInput[0] = 2000;
    EXPECT_EQ(echoStep(test::liveDsp(), 0), 0);
    EXPECT_EQ(mixer().echoBuffer[0], 1000); // the input, written to entry 0
    EXPECT_EQ(mixer().echoPosition, 0);
}

// The line is cleared when the routing goes from no voice to some voice. Moving between sets of
// voices, or to none, leaves it alone.
TEST(EchoSwitch, SwitchingOnStartsFromSilence) {
    powerOn();
    writeDsp(dsp::FLG, 0x00);
    std::fill(std::begin(mixer().echoBuffer), std::end(mixer().echoBuffer), 77);
    writeDsp(dsp::EON, 0x01);
    EXPECT_EQ(std::count(std::begin(mixer().echoBuffer), std::end(mixer().echoBuffer), 0),
              static_cast<long>(kEchoBufferSize));
    // Changing the routing while on keeps the contents.
    mixer().echoBuffer[10] = 77;
    writeDsp(dsp::EON, 0x03);
    EXPECT_EQ(mixer().echoBuffer[10], 77);
    writeDsp(dsp::EON, 0x00);
    EXPECT_EQ(mixer().echoBuffer[10], 77);
    writeDsp(dsp::EON, 0x02);
    EXPECT_EQ(mixer().echoBuffer[10], 0);
    EXPECT_TRUE(mixer().voices[1].echoes);
    EXPECT_FALSE(mixer().voices[0].echoes);
}

TEST(EchoSwitch, FlgEchoDisableSilencesAndFreezesTheEcho) {
    setUpClickEcho({true, true});
    // Half a chunk of time is not needed: these 320 frames put the click into the line, well
    // before its return at frame 2048.
    mix(640);
    writeDsp(dsp::FLG, 0x20);
    EXPECT_EQ(mixer().echoVoices, 0);
    const std::vector<int32_t> line(std::begin(mixer().echoBuffer), std::end(mixer().echoBuffer));
    writeDsp(dsp::KON, 0x01); // another click, with the echo off
    // 2560 frames pass the point where the first click would have returned, and the second click
    // must not enter the line either.
    for (int chunk = 0; chunk < 8; ++chunk) {
        const std::vector<uint8_t> pcm = mix(640);
        for (uint32_t i = 0; i < 640; ++i)
            ASSERT_EQ(value16(pcm, i), 0) << chunk << " " << i;
    }
    EXPECT_TRUE(std::equal(line.begin(), line.end(), std::begin(mixer().echoBuffer)));
    // Echo enabled again: the routing comes back and the line starts empty.
    writeDsp(dsp::FLG, 0x00);
    // EON was not written again; its stored value supplies the routing once FLG allows the echo.
    EXPECT_EQ(mixer().echoVoices, 1);
    EXPECT_EQ(mixer().echoBuffer[0], 0);
}
