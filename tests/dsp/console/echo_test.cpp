// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>

#include "console_fixture.h"

using namespace tonvex;
using namespace tonvex::test;

namespace {

constexpr uint16_t kSampleAt = 0x1000;

// Voice 0 plays one loud block once, into the echo only: the main volume is 0, so all the output
// is the echo's return.
struct ConsoleEcho : ConsoleDspFixture {
    void SetUp() override {
        ConsoleDspFixture::SetUp();
        putBlock(kSampleAt, 0xC0, {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7});
        putBlock(kSampleAt + 9, 0x01, {}); // end without loop: silent from here on
        putDirectory(0, kSampleAt, kSampleAt + 9);
        setUpVoice(0, 0x1000);
        write(dsp::MVOLL, 0);
        write(dsp::MVOLR, 0);
        write(dsp::EVOLL, 0x7F);
        write(dsp::EVOLR, 0x7F);
        write(dsp::EON, 0x01);
        write(dsp::FLG, 0x00);        // echo writes on
        write(0x70 | dsp::FIR, 0x40); // FIR7 = 1.0: the entry just read
    }
    // Samples from the voice's first output to the first output of the echo.
    int measureDelay(int limit) {
        keyOn(0x01);
        int voiceAt = -1;
        for (int n = 0; n < limit; ++n) {
            const int left = step()[0];
            if (voiceAt < 0 && chip.voices[0].output != 0) voiceAt = n;
            if (left != 0) return voiceAt < 0 ? -1 : n - voiceAt;
        }
        return -1;
    }
};

struct DelayCase {
    uint8_t length;
    int delay; // samples
};

// 16 ms per EDL step; EDL 0 is one entry, read back the next sample.
const DelayCase kDelayCases[] = {{0, 1}, {1, 512}, {2, 1024}, {5, 2560}, {15, 7680}};

TEST_F(ConsoleEcho, DelayIsEdlTimes512Samples) {
    for (const DelayCase& c : kDelayCases) {
        SetUp();
        write(dsp::EDL, c.length);
        EXPECT_EQ(measureDelay(9000), c.delay) << "EDL " << int{c.length};
    }
}

TEST_F(ConsoleEcho, FirZeroWeightsTheOldestOfEight) {
    for (int tap = 0; tap < 8; ++tap) {
        SetUp();
        write(dsp::EDL, 1);
        write(0x70 | dsp::FIR, 0);
        write(static_cast<uint8_t>(tap << 4 | dsp::FIR), 0x40);
        EXPECT_EQ(measureDelay(2000), 512 + 7 - tap) << "FIR" << tap;
    }
}

// One entry alone in a silent buffer: the FIR must still hold it for the seven samples after
// it was read, each tap in its turn.
TEST_F(ConsoleEcho, LoneEntryReachesEveryTap) {
    constexpr int kEntry = 100;
    for (int tap = 0; tap < 8; ++tap) {
        SetUp();
        write(dsp::FLG, 0x20); // the buffer stays as put
        write(dsp::EDL, 1);
        write(0x70 | dsp::FIR, 0);
        write(static_cast<uint8_t>(tap << 4 | dsp::FIR), 0x40);
        ram[kEchoPage * 0x100 + kEntry * 4 + 1] = 0x40; // left: 0x4000
        std::vector<int> heard;
        const std::vector<int> left = runLeft(300);
        for (int n = 0; n < 300; ++n)
            if (left[n] != 0) heard.push_back(n);
        EXPECT_EQ(heard, std::vector<int>{kEntry + 7 - tap}) << "FIR" << tap;
    }
}

TEST_F(ConsoleEcho, WriteDisableKeepsTheBufferAndFeedbackRepeats) {
    write(dsp::EDL, 1);
    write(dsp::FLG, 0x20);
    const std::vector<uint8_t> before(ram.begin() + kEchoPage * 0x100,
                                      ram.begin() + kEchoPage * 0x100 + 2048);
    EXPECT_EQ(measureDelay(2000), -1);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), ram.begin() + kEchoPage * 0x100));

    // With writes on and half feedback, the echo comes back again one delay later, quieter.
    SetUp();
    write(dsp::EDL, 1);
    write(dsp::EFB, 0x40);
    keyOn(0x01);
    const std::vector<int> left = runLeft(1600);
    const auto loudest = [&](int from) {
        return *std::max_element(left.begin() + from, left.begin() + from + 512);
    };
    EXPECT_EQ(loudest(0), 0);
    EXPECT_GT(loudest(512), 0);
    EXPECT_GT(loudest(1024), 0);
    EXPECT_LT(loudest(1024), loudest(512) / 2);
}

TEST_F(ConsoleEcho, BufferWrapsWithinSoundRam) {
    write(dsp::ESA, 0xFF);
    write(dsp::EDL, 1);
    runLeft(70); // the sound then lands past entry 64, beyond $FFFF
    keyOn(0x01);
    runLeft(100);
    EXPECT_TRUE(std::any_of(ram.begin(), ram.begin() + 0x200, [](uint8_t b) { return b != 0; }));
}

} // namespace

namespace {

// The FIR read straight from the buffer: no voice, eight entries from kFirstEntry on, and
// EVOL = -128, which returns exactly -fir (wrapped at 16 bits, as the echo return is).
struct FirCase {
    const char* name;
    int16_t inputs[8];      // 15-bit, oldest first
    int8_t coefficients[8]; // FIR0 (the oldest) to FIR7
    int32_t fir;            // the filter's result
    int32_t writtenBack;    // the echo input written over the newest entry, EFB = -128
};

const FirCase kFirCases[] = {
    {"the first seven products wrap at 16 bits",
     {16383, 16383, 0, 0, 0, 0, 0, 0},
     {127, 127, 0, 0, 0, 0, 0, 0},
     -516,
     516},
    {"only the last addition saturates",
     {16383, 0, 0, 0, 0, 0, 0, 16383},
     {127, 0, 0, 0, 0, 0, 0, 127},
     32766,
     -32766},
    {"negative, saturated low; the feedback of -32768 by -128 saturates high",
     {-16384, 0, 0, 0, 0, 0, 0, -16384},
     {127, 0, 0, 0, 0, 0, 0, 127},
     -32768,
     32766},
    {"bit 0 of the result is cleared", {0, 0, 0, 0, 0, 0, 0, 3}, {0, 0, 0, 0, 0, 0, 0, 64}, 2, -2},
    {"each product is shifted before the sum",
     {1, 1, 1, 1, 1, 1, 1, 1},
     {63, 63, 63, 63, 63, 63, 63, 63},
     0,
     0},
};

using ConsoleFir = ConsoleDspFixture;

TEST_F(ConsoleFir, OverflowsWrapThenSaturateAndFeedBack) {
    constexpr int kFirstEntry = 20;
    for (const FirCase& c : kFirCases) {
        SetUp();
        write(dsp::FLG, 0x00); // echo writes on
        write(dsp::EDL, 1);
        write(dsp::MVOLL, 0);
        write(dsp::EVOLL, 0x80);
        write(dsp::EFB, 0x80);
        for (int k = 0; k < 8; ++k) {
            write(static_cast<uint8_t>(k << 4 | dsp::FIR), static_cast<uint8_t>(c.coefficients[k]));
            const uint16_t word = static_cast<uint16_t>(c.inputs[k] * 2);
            const int at = kEchoPage * 0x100 + (kFirstEntry + k) * 4;
            ram[at] = static_cast<uint8_t>(word);
            ram[at + 1] = static_cast<uint8_t>(word >> 8);
        }
        const std::vector<int> left = runLeft(kFirstEntry + 8);
        EXPECT_EQ(left[kFirstEntry + 7], static_cast<int16_t>(-c.fir)) << c.name;
        const int newest = kEchoPage * 0x100 + (kFirstEntry + 7) * 4;
        EXPECT_EQ(static_cast<int16_t>(ram[newest] | ram[newest + 1] << 8), c.writtenBack)
            << c.name;
    }
}

} // namespace
