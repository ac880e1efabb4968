#include <gtest/gtest.h>

#include "console_fixture.h"
#include "dsp/console/brr.h"

using namespace tonvex;
using namespace tonvex::console;

namespace {

struct SampleCase {
    const char* name;
    int nibble, shift, filter;
    int previous, older;
    int expected;
};

// Worked by hand from the chip's integer forms.
const SampleCase kSampleCases[] = {
    {"shift 0 drops the low bit", 7, 0, 0, 0, 0, 3},
    {"shift 0 keeps -1", -1, 0, 0, 0, 0, -1},
    {"shift 12, most negative", -8, 12, 0, -1000, -1000, -16384},
    {"shift 12, most positive", 7, 12, 0, 0, 0, 14336},
    {"shift 13 with a positive nibble is 0", 7, 13, 0, 0, 0, 0},
    {"shift 13 with a negative nibble is -2048", -1, 13, 0, 0, 0, -2048},
    {"shift 15 acts as 13", -8, 15, 0, 0, 0, -2048},
    {"filter 1 takes 15/16 of the last, rounding down", 0, 0, 1, 16, 0, 15},
    {"filter 1 on a negative last sample", 0, 0, 1, -16, 0, -15},
    {"filter 2", 0, 0, 2, 64, 32, 128 - 6 - 32 + 2},
    {"filter 3", 0, 0, 3, 64, 32, 128 - 13 - 32 + 6},
    {"filter 3 with its own rounding", 1, 4, 3, 100, -50, 8 + 200 - 21 + 50 - 10},
    {"a sum past 15 bits wraps to negative", 7, 12, 1, 16383, 0, -3073},
    {"a sum past 16 bits saturates, then wraps", 7, 12, 2, 16383, -16384, -1},
    {"a sum below -32768 saturates, then wraps to 0", -8, 12, 2, -16384, 16383, 0},
};

TEST(ConsoleBrr, SampleShiftFilterAndClip) {
    for (const SampleCase& c : kSampleCases)
        EXPECT_EQ(brrSample(c.nibble, c.shift, c.filter, c.previous, c.older), c.expected)
            << c.name;
}

TEST(ConsoleBrr, GroupTakesNibblesHighFirstAndHistoryFromTheRing) {
    std::vector<uint8_t> ram(0x10000, 0);
    ConsoleVoice voice{};
    voice.blockAddress = 0x3000;
    voice.groupByte = 3;
    ram[0x3000] = 0x44;                     // shift 4, filter 1
    ram[0x3003] = 0x1F, ram[0x3004] = 0x70; // nibbles 1, -1, 7, 0
    voice.ringGroup = 4;
    voice.ring[3] = voice.ring[15] = 160; // the newest sample before the group
    brrDecodeGroup(voice, ram.data());

    // (n << 4) >> 1 plus 15/16 of the sample before.
    const int expected[4] = {8 + 160 - 10, -8 + 158 - 10, 56 + 140 - 9, 0 + 187 - 12};
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(voice.ring[4 + j], expected[j]) << j;
        EXPECT_EQ(voice.ring[16 + j], expected[j]) << j;
    }
    EXPECT_EQ(voice.ringGroup, 8);
}

} // namespace
