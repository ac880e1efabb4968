// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <memory>

#include "console_fixture.h"
#include "dsp/console/brr.h"

using namespace tonvex;
using namespace tonvex::console;

namespace {

struct SampleCase {
    const char* name;
    int nibble, shift, filter;
    // The sample just before this one, then the one before that, both within -16384..16383 in
    // every row.
    int previous, older;
    // The result after wrapping to 15 bits. For nibble 7, shift 12, filter 1 and previous 16383,
    // 14336 + 16383 - 1024 = 29695, and less 32768 that is -3073.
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
    auto cache = std::make_unique<ConsoleBrrCache>();
    brrDecodeGroup(voice, ram.data(), *cache);

    // (n << 4) >> 1 plus 15/16 of the sample before.
    const int expected[4] = {8 + 160 - 10, -8 + 158 - 10, 56 + 140 - 9, 0 + 187 - 12};
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(voice.ring[4 + j], expected[j]) << j;
        EXPECT_EQ(voice.ring[16 + j], expected[j]) << j;
    }
    EXPECT_EQ(voice.ringGroup, 8);
}

// The group decoder takes the filter and shift once per group: every header, against the
// sample-by-sample form, on nibbles and histories at the edges where shifts and clipping act.
// Every case is decoded twice through one cache, the second time from it: cases that differ only
// in the history, the data, the shift or the filter must not be taken for one another, and
// headers that differ only in their flags decode alike.
TEST(ConsoleBrr, GroupMatchesTheSampleFormForEveryHeader) {
    auto cache = std::make_unique<ConsoleBrrCache>();
    const uint16_t kData[] = {0x0000, 0x7777, 0x8888, 0x7F80, 0x08F7, 0x1234, 0xFEDC};
    const int16_t kHistory[][2] = {{0, 0},          {16383, 16383},  {-16384, -16384},
                                   {16383, -16384}, {-16384, 16383}, {-1, 1},
                                   {1234, -4321}};
    std::vector<uint8_t> ram(0x10000, 0);
    for (int header = 0; header < 256; ++header)
        for (const uint16_t data : kData)
            for (const auto& history : kHistory)
                for (int pass = 0; pass < 2; ++pass) {
                    ConsoleVoice voice{};
                    voice.blockAddress = 0xFFF8; // the data bytes wrap to $0000
                    voice.groupByte = 7;
                    ram[0xFFF8] = static_cast<uint8_t>(header);
                    ram[0xFFFF] = static_cast<uint8_t>(data >> 8);
                    ram[0x0000] = static_cast<uint8_t>(data);
                    voice.ringGroup = 8;
                    voice.ring[6] = voice.ring[18] = history[0]; // older
                    voice.ring[7] = voice.ring[19] = history[1]; // previous
                    brrDecodeGroup(voice, ram.data(), *cache);
                    int32_t previous = history[1], older = history[0];
                    for (int j = 0; j < 4; ++j) {
                        const int nibble = ((data >> (12 - 4 * j) & 0xF) ^ 8) - 8;
                        const int32_t expected =
                            brrSample(nibble, header >> 4, header >> 2 & 3, previous, older);
                        ASSERT_EQ(voice.ring[8 + j], expected)
                            << "header " << header << " data " << data << " sample " << j
                            << " pass " << pass;
                        ASSERT_EQ(voice.ring[20 + j], expected);
                        older = previous;
                        previous = expected;
                    }
                    EXPECT_EQ(voice.ringGroup, 0);
                }
}

} // namespace
