// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "console_fixture.h"

using namespace tonvex;
using namespace tonvex::test;

namespace {

constexpr uint16_t kSampleAt = 0x1000;
constexpr uint16_t kEndAt = kSampleAt + 9;

using ConsoleKeys = ConsoleDspFixture;

struct EndCase {
    const char* name;
    uint8_t endFlags; // of the second block
    bool heardAfterEnd;
};

const EndCase kEndCases[] = {
    {"end and loop keeps playing", 0x03, true},
    {"end alone mutes as soon as its block is the one decoded", 0x01, false},
};

TEST_F(ConsoleKeys, EndxRisesWhenTheEndBlockIsDecoded) {
    for (const EndCase& c : kEndCases) {
        SetUp();
        putBlock(kSampleAt, 0xA0, {1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 2, 3, 4});
        putBlock(kEndAt, static_cast<uint8_t>(0xA0 | c.endFlags),
                 {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7});
        putDirectory(0, kSampleAt, kSampleAt);
        setUpVoice(0, 0x1000);
        write(dsp::ENDX, 0);
        keyOn(0x01);
        // Three groups are decoded during the key-on, then one every four samples from the
        // sixth: the eighth group, the end block's last, in the 26th sample.
        int risesAt = -1;
        bool heard = false;
        for (int n = 1; n <= 40; ++n) {
            const int left = step()[0];
            if (risesAt < 0 && (read(dsp::ENDX) & 1)) risesAt = n;
            if (n > 12 && left != 0) heard = true;
        }
        EXPECT_EQ(risesAt, 26) << c.name;
        EXPECT_EQ(heard, c.heardAfterEnd) << c.name;
    }
}

TEST_F(ConsoleKeys, EndxClearsOnAnyWriteAndOnKeyOn) {
    putBlock(kSampleAt, 0xA3, {});
    putDirectory(0, kSampleAt, kSampleAt);
    putDirectory(1, kSampleAt, kSampleAt);
    setUpVoice(0, 0x1000);
    setUpVoice(1, 0x1000);
    keyOn(0x03);
    runLeft(40);
    EXPECT_EQ(read(dsp::ENDX), 0x03);
    write(dsp::ENDX, 0x55);
    EXPECT_EQ(read(dsp::ENDX), 0x00);
    runLeft(40);
    keyOn(0x02);
    EXPECT_EQ(read(dsp::ENDX), 0x01);
}

struct KeyOnCase {
    const char* name;
    uint8_t firstKon, secondKon, keyOff;
    uint8_t keyedVoices; // ENVX rose in these
};

const KeyOnCase kKeyOnCases[] = {
    {"one write keys on", 0x01, 0x00, 0x00, 0x01},
    {"a second write before the poll replaces the first", 0x01, 0x02, 0x00, 0x02},
    {"key-off with key-on: nothing is heard", 0x01, 0x00, 0x01, 0x00},
};

TEST_F(ConsoleKeys, KonIsPolledEverySecondSample) {
    for (const KeyOnCase& c : kKeyOnCases) {
        SetUp();
        putBlock(kSampleAt, 0xA3, {1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 2, 3, 4});
        for (int v = 0; v < 2; ++v) {
            putDirectory(v, kSampleAt, kSampleAt);
            setUpVoice(v, 0x1000);
        }
        write(dsp::KOF, c.keyOff);
        write(dsp::KON, c.firstKon);
        if (c.secondKon) write(dsp::KON, c.secondKon);
        uint8_t keyed = 0;
        for (int n = 0; n < 100; ++n) {
            step();
            for (int v = 0; v < 2; ++v)
                if (read(static_cast<uint8_t>(v << 4 | dsp::ENVX)) != 0) keyed |= 1 << v;
        }
        EXPECT_EQ(keyed, c.keyedVoices) << c.name;
    }
}

TEST_F(ConsoleKeys, OneWriteKeysOnOnce) {
    putBlock(kSampleAt, 0xA3, {1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 2, 3, 4});
    putDirectory(0, kSampleAt, kSampleAt);
    setUpVoice(0, 0x1000);
    writeVoice(0, dsp::ADSR1, 0x80 | 10); // an attack slower than the test
    keyOn(0x01);
    int restarts = 0;
    for (int n = 0; n < 500; ++n) {
        const int32_t before = chip.voices[0].envelope;
        step();
        if (chip.voices[0].envelope < before || chip.voices[0].keyOnDelay == 5) ++restarts;
    }
    EXPECT_EQ(restarts, 0);
    EXPECT_GT(chip.voices[0].envelope, 0);
}

} // namespace

namespace {

// A released voice at level 0 skips its taps and envelope, but what the processor and the next
// key-on can see of it must run on: its decoder, its blocks and ENDX.
TEST_F(ConsoleKeys, ReleasedVoiceKeepsDecoding) {
    putBlock(kSampleAt, 0xA0, {1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 2, 3, 4});
    putBlock(kEndAt, 0xA3, {-1, -2, -3, -4, -5, -6, -7, -8, -7, -6, -5, -4, -3, -2, -1, 0});
    putDirectory(0, kSampleAt, kSampleAt);
    setUpVoice(0, 0x1000);
    keyOn(0x01);
    runLeft(20);
    write(dsp::KOF, 0x01);
    runLeft(300);
    ASSERT_EQ(chip.voices[0].envelope, 0);
    write(dsp::ENDX, 0);
    const ConsoleVoice before = chip.voices[0];
    bool movedOn = false;
    for (int n = 0; n < 33; ++n) { // more than the loop of two blocks, at P = $1000
        step();
        movedOn |= chip.voices[0].blockAddress != before.blockAddress;
    }
    EXPECT_EQ(read(dsp::ENDX) & 1, 1);
    EXPECT_TRUE(movedOn);
    EXPECT_NE(std::vector<int16_t>(before.ring, before.ring + 12),
              std::vector<int16_t>(chip.voices[0].ring, chip.voices[0].ring + 12));
    EXPECT_EQ(read(dsp::ENVX), 0);
    EXPECT_EQ(read(dsp::OUTX), 0);
}

} // namespace
