// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "console_fixture.h"

using namespace tonvex;
using namespace tonvex::test;

namespace {

constexpr uint16_t kSampleAt = 0x1000;
// A block is nine bytes, a header and sixteen 4-bit samples, so this one follows the first
// directly.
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
            // Counting back in fours from sample 26, the first block's last group is decoded in
            // sample 10. After sample 12 the end block is current, so a voice with end alone must
            // be silent by then.
            if (n > 12 && left != 0) heard = true;
        }
        // The sample is the same in both cases: a muted voice still decodes to the end of its
        // block.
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
    // Only voice 1 is keyed on, so only bit 1 is cleared; voice 0 looped during the 40 samples and
    // its bit stays.
    keyOn(0x02);
    EXPECT_EQ(read(dsp::ENDX), 0x01);
}

struct KeyOnCase {
    const char* name;
    uint8_t firstKon, secondKon, keyOff;
    uint8_t keyedVoices;     // ENVX rose in these
    int keyOffAfterKon = -1; // KOFF written again after KON, before the poll
};

const KeyOnCase kKeyOnCases[] = {
    {"one write keys on", 0x01, 0x00, 0x00, 0x01},
    {"a second write before the poll replaces the first", 0x01, 0x02, 0x00, 0x02},
    {"key-off with key-on: nothing is heard", 0x01, 0x00, 0x01, 0x00},
    {"key-off cleared before the poll: the key-on holds", 0x01, 0x00, 0x01, 0x01, 0x00},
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
        if (c.keyOffAfterKon >= 0) write(dsp::KOF, static_cast<uint8_t>(c.keyOffAfterKon));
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
        // The attack only climbs, so a falling level, or a key-on delay back at its starting value
        // of 5, means the voice was keyed on again.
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
    // The release falls by 8 per sample and needs at most 256 samples from the top, so 300 bring
    // the voice to 0.
    runLeft(300);
    ASSERT_EQ(chip.voices[0].envelope, 0);
    write(dsp::ENDX, 0);
    const ConsoleVoice before = chip.voices[0];
    bool movedOn = false;
    for (int n = 0; n < 33; ++n) { // more than the loop of two blocks, at P = $1000
        step();
        // Checked after every step, because the address comes back to its old value once the loop
        // has gone round.
        movedOn |= chip.voices[0].blockAddress != before.blockAddress;
    }
    EXPECT_EQ(read(dsp::ENDX) & 1, 1);
    EXPECT_TRUE(movedOn);
    // Eight groups pass in 32 samples and the ring holds three, so all of it has been rewritten.
    EXPECT_NE(std::vector<int16_t>(before.ring, before.ring + 12),
              std::vector<int16_t>(chip.voices[0].ring, chip.voices[0].ring + 12));
    EXPECT_EQ(read(dsp::ENVX), 0);
    EXPECT_EQ(read(dsp::OUTX), 0);
}

} // namespace

namespace {

// KON and KOFF act at the poll, every second sample, whichever sample they were written in.
TEST_F(ConsoleKeys, KeyOffActsAtThePoll) {
    for (int wait = 0; wait < 2; ++wait) {
        SetUp();
        putBlock(kSampleAt, 0xA3, {1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 2, 3, 4});
        putDirectory(0, kSampleAt, kSampleAt);
        setUpVoice(0, 0x1000);
        keyOn(0x01); // the last sample was a poll
        runLeft(20 + wait);
        write(dsp::KOF, 0x01);
        int releasedAt = 0;
        while (chip.voices[0].phase != ConsoleEnvelopePhase::Release && releasedAt < 4) {
            step();
            ++releasedAt;
        }
        EXPECT_EQ(releasedAt, wait == 0 ? 2 : 1) << "written " << wait << " samples after a poll";
    }
}

struct KeyOffRaceCase {
    int clearedAfter; // samples after the poll that took KON and KOFF together
    bool heard;
};

// KOFF acts at the polls only: set at the poll that takes a KON, it still lets the note play if
// it is cleared before the next poll, as a driver that writes KON before it clears KOFF needs.
const KeyOffRaceCase kKeyOffRaceCases[] = {{0, true}, {1, true}, {2, false}, {3, false}};

TEST_F(ConsoleKeys, KeyOffClearedBeforeTheNextPollLetsTheKeyOnPlay) {
    for (const KeyOffRaceCase& c : kKeyOffRaceCases) {
        SetUp();
        putBlock(kSampleAt, 0xA3, {1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 2, 3, 4});
        putDirectory(0, kSampleAt, kSampleAt);
        setUpVoice(0, 0x1000);
        while (chip.pollPhase != 1)
            step(); // the next sample polls
        write(dsp::KOF, 0x01);
        write(dsp::KON, 0x01);
        step();
        runLeft(c.clearedAfter);
        write(dsp::KOF, 0x00);
        runLeft(20);
        EXPECT_EQ(read(dsp::ENVX) != 0, c.heard) << "cleared " << c.clearedAfter << " after";
    }
}

// A key-on of a voice that sounds cuts it to 0 at once; the new note is heard on the sixth
// sample, as from silence.
TEST_F(ConsoleKeys, KeyOnOfASoundingVoiceRestartsIt) {
    putBlock(kSampleAt, 0xC3, {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7});
    putDirectory(0, kSampleAt, kSampleAt);
    setUpVoice(0, 0x1000);
    keyOn(0x01);
    runLeft(40);
    ASSERT_NE(runLeft(1)[0], 0);
    keyOn(0x01);
    EXPECT_EQ(chip.voices[0].envelope, 0);
    const std::vector<int> left = runLeft(6);
    EXPECT_EQ(std::vector<int>(left.begin(), left.begin() + 5), std::vector<int>(5, 0));
    EXPECT_NE(left[5], 0);
}

struct BlockCase {
    const char* name;
    uint8_t flags;      // of the first block
    bool switchSource;  // SRCN changed to source 1 while the block plays
    uint16_t nextBlock; // after the first block's fourth group
    bool endx, muted;
};

constexpr uint16_t kNextAt = kSampleAt + 9, kLoopAt = kSampleAt + 18, kOtherLoopAt = 0x2000;

const BlockCase kBlockCases[] = {
    {"no flags: the next block", 0x00, false, kNextAt, false, false},
    {"the loop bit alone does nothing", 0x02, false, kNextAt, false, false},
    {"end and loop: the loop address", 0x03, false, kLoopAt, true, false},
    {"the loop address of the source number of the moment", 0x03, true, kOtherLoopAt, true, false},
    {"end alone: the loop address too, decoded by a muted voice", 0x01, false, kLoopAt, true, true},
};

TEST_F(ConsoleKeys, BlockFlagsChooseTheNextBlock) {
    for (const BlockCase& c : kBlockCases) {
        SetUp();
        putBlock(kSampleAt, static_cast<uint8_t>(0xB0 | c.flags),
                 {1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 2, 3, 4});
        for (const uint16_t at : {kNextAt, kLoopAt, kOtherLoopAt})
            putBlock(at, 0xB3, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3});
        putDirectory(0, kSampleAt, kLoopAt);
        putDirectory(1, kOtherLoopAt, kOtherLoopAt);
        setUpVoice(0, 0x1000);
        write(dsp::ENDX, 0);
        keyOn(0x01);
        runLeft(2); // the start address is read
        if (c.switchSource) writeVoice(0, dsp::SRCN, 1);
        // The fourth group is decoded in the tenth sample after the key-on, the next block's
        // last in the 26th.
        runLeft(12);
        EXPECT_EQ(chip.voices[0].blockAddress, c.nextBlock) << c.name;
        EXPECT_EQ((read(dsp::ENDX) & 1) != 0, c.endx) << c.name;
        EXPECT_EQ(chip.voices[0].phase == ConsoleEnvelopePhase::Release &&
                      chip.voices[0].envelope == 0,
                  c.muted)
            << c.name;
    }
}

// Key-on clears no sample of the ring: a first block with a filter predicts from the two at the
// ring's end, left by whatever played before.
TEST_F(ConsoleKeys, FirstBlockPredictsFromTheRingsLeftovers) {
    putBlock(kSampleAt, 0x04, {}); // shift 0, filter 1, all nibbles 0
    putDirectory(0, kSampleAt, kSampleAt);
    setUpVoice(0, 0x1000);
    ConsoleVoice& voice = chip.voices[0];
    voice.ring[10] = voice.ring[22] = 500;
    voice.ring[11] = voice.ring[23] = 1000;
    keyOn(0x01);
    runLeft(2); // the first group is decoded in the second sample
    EXPECT_EQ(voice.ring[0], 1000 - 63);
    EXPECT_EQ(voice.ring[1], 937 - 59);
}

} // namespace
