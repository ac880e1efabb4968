// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <vector>

#include "dsp_fixture.h"
#include "support/module.h"

using namespace tonvex;
using namespace tonvex::test;

namespace {

constexpr uint32_t kBlockAt = 0x1000;

VoiceState& voice0() {
    return test::livePlayer().module.dsp.mixer.voices[0];
}

// Decodes one block at kBlockAt into voice 0 with the given histories.
void decodeWith(uint8_t blockHeader, const std::array<int, 16>& nibbles, int16_t s1, int16_t s2) {
    putBlock(kBlockAt, blockHeader, nibbles);
    VoiceState& v = voice0();
    v.blockAddress = kBlockAt;
    v.history1 = s1;
    v.history2 = s2;
    v.endFlag = v.loopFlag = 0;
    decodeBlock(test::liveDsp(), v);
}

struct DecodeCase {
    const char* name;
    int shift;
    int filter;
    int16_t s1, s2;
    int firstNibble, secondNibble;
    int16_t first, second;
};

} // namespace

TEST(BrrDecode, FirstSamplesPerFilterAndClamp) {
    const DecodeCase cases[] = {
        {"byte $7F, filter 0", 0, 0, 0, 0, 7, -1, 7, -1},
        {"shift 12", 12, 0, 0, 0, 7, 0, 28672, 0},
        {"shift 13 is a plain multiply", 13, 0, 0, 0, 3, -4, 24576, -32768},
        {"shift 13 overflows into the clamp", 13, 0, 0, 0, 7, 0, 32767, 0},
        {"shift 15 negative clamp", 15, 0, 0, 0, -8, 0, -32768, 0},
        {"filter 1", 0, 1, 256, 0, 0, 0, 240, 225},
        {"filter 1 rounds toward minus infinity", 0, 1, -1, 0, 0, 0, -1, -1},
        {"filter 2", 0, 2, 1000, 1000, 0, 0, 968, 907},
        {"filter 3", 0, 3, 1000, 1000, 0, 0, 984, 955},
        {"filter 3 negative", 0, 3, -1000, 0, 0, 0, -1797, -2417},
        {"filter 2 clamps the sum", 12, 2, 32767, 32767, 7, 0, 32767, 31743},
    };
    powerOn();
    for (const DecodeCase& c : cases) {
        std::array<int, 16> nibbles{};
        nibbles[0] = c.firstNibble;
        nibbles[1] = c.secondNibble;
        decodeWith(header(c.shift, c.filter, false, false), nibbles, c.s1, c.s2);
        EXPECT_EQ(voice0().decoded[0], c.first) << c.name;
        EXPECT_EQ(voice0().decoded[1], c.second) << c.name;
    }
}

TEST(BrrDecode, HistoriesCarryIntoTheNextBlockWhateverItsFilter) {
    powerOn();
    putBlock(kBlockAt, header(8, 0, false, false), filled(1));     // sixteen 256s
    putBlock(kBlockAt + 9, header(0, 1, false, false), filled(0)); // prediction only
    VoiceState& v = voice0();
    v.blockAddress = kBlockAt;
    v.history1 = v.history2 = 0;
    decodeBlock(test::liveDsp(), v);
    EXPECT_EQ(v.history1, 256);
    EXPECT_EQ(v.history2, 256);
    EXPECT_EQ(v.blockAddress, kBlockAt + 9);
    decodeBlock(test::liveDsp(), v);
    EXPECT_EQ(v.decoded[0], 240);
    EXPECT_EQ(v.decoded[1], 225);
    EXPECT_EQ(v.history1, v.decoded[15]);
    EXPECT_EQ(v.history2, v.decoded[14]);
}

TEST(BrrDecode, EndAndLoopFlags) {
    powerOn();
    struct FlagCase {
        bool loop, end;
        uint8_t endFlag, loopFlag;
    } const cases[] = {
        {false, false, 0, 0}, {true, false, 0, 0}, {false, true, 1, 0}, {true, true, 1, 1}};
    for (const FlagCase& c : cases) {
        decodeWith(header(0, 0, c.loop, c.end), filled(0), 0, 0);
        EXPECT_EQ(voice0().endFlag, c.endFlag) << c.loop << c.end;
        EXPECT_EQ(voice0().loopFlag, c.loopFlag) << c.loop << c.end;
    }
    // Once set, LOOP stays set across blocks without END.
    VoiceState& v = voice0();
    putBlock(kBlockAt, header(0, 0, false, false), filled(0));
    v.blockAddress = kBlockAt;
    decodeBlock(test::liveDsp(), v);
    EXPECT_EQ(v.loopFlag, 1);
}

TEST(BrrDecode, BlocksAtTheEndOfSoundRam) {
    powerOn();
    VoiceState& v = voice0();

    // $FFEE is decoded; the next address would be $FFF7, so it is the sample's last block.
    putBlock(0xFFEE, header(4, 0, true, false), filled(2));
    v.blockAddress = 0xFFEE;
    v.endFlag = 0;
    v.loopFlag = 1;
    decodeBlock(test::liveDsp(), v);
    EXPECT_EQ(v.decoded[0], 32);
    EXPECT_EQ(v.endFlag, 1);
    EXPECT_EQ(v.loopFlag, 0);
    EXPECT_EQ(v.blockAddress, 0u);

    // $FFF7 still fits (its last byte is $FFFF).
    putBlock(0xFFF7, header(4, 0, false, false), filled(3));
    v.blockAddress = 0xFFF7;
    v.endFlag = 0;
    decodeBlock(test::liveDsp(), v);
    EXPECT_EQ(v.decoded[15], 48);
    EXPECT_EQ(v.endFlag, 1);
    EXPECT_EQ(v.blockAddress, 9u);

    // Past $FFF7 nothing is read: the previous samples stay and the sample ends.
    v.blockAddress = 0xFFF8;
    v.endFlag = 0;
    v.loopFlag = 1;
    decodeBlock(test::liveDsp(), v);
    EXPECT_EQ(v.decoded[15], 48);
    EXPECT_EQ(v.endFlag, 1);
    EXPECT_EQ(v.loopFlag, 0);
    EXPECT_EQ(v.blockAddress, 0xFFF8u);
}

TEST(BrrDirectory, EntryAddressWrapsAroundSoundRam) {
    powerOn();
    uint8_t* ram = test::livePlayer().module.SoundRam;
    ram[0x02FC] = 0x34;
    ram[0x02FD] = 0x12;
    ram[0x02FE] = 0x78;
    ram[0x02FF] = 0x56;
    writeDsp(dsp::DIR, 0xFF);
    EXPECT_EQ(sampleStartAddress(test::liveDsp(), 0xFF), 0x1234u);
    EXPECT_EQ(sampleLoopAddress(test::liveDsp(), 0xFF), 0x5678u);
}

namespace {

// Sample positions p = 16 b + k of an eight-block sample whose block b holds nibbles k - 8
// at shift b + 1, so every position has its own value (or 0 at k = 8).
constexpr uint32_t kRampAt = 0x2000;
constexpr int kRampBlocks = 8;

int16_t rampValue(int position) {
    const int block = (position / 16) % kRampBlocks;
    return static_cast<int16_t>(((position % 16) - 8) * (1 << (block + 1)));
}

void putRamp(bool loop) {
    std::array<int, 16> nibbles;
    for (int k = 0; k < 16; ++k)
        nibbles[k] = k - 8;
    for (int b = 0; b < kRampBlocks; ++b)
        putBlock(kRampAt + 9 * b, header(b + 1, 0, loop, b == kRampBlocks - 1), nibbles);
    putDirectoryEntry(0, kRampAt, kRampAt);
}

// Voice 0 keyed on the ramp and its first block decoded as the mixer does at chunk start.
VoiceState& startRamp(bool loop) {
    putRamp(loop);
    setUpVoice(0, 0, 0);
    VoiceState& v = voice0();
    v.fraction = 0;
    decodeBlock(test::liveDsp(), v);
    v.needDecode = 0;
    v.readIndex = 1;
    v.currentSample = v.decoded[0];
    return v;
}

} // namespace

TEST(BrrFetch, StepsThroughBlocksWithHeldSamples) {
    powerOn();
    VoiceState& v = startRamp(false);
    // A quarter sample per frame: each sample is held four frames.
    for (int position = 1; position < 16 * kRampBlocks; ++position) {
        for (int frame = 0; frame < 3; ++frame)
            ASSERT_EQ(fetchSample(test::liveDsp(), v, 0, 4096), FetchResult::Held);
        ASSERT_EQ(fetchSample(test::liveDsp(), v, 0, 4096), FetchResult::NewSample);
        ASSERT_EQ(v.currentSample, rampValue(position)) << position;
    }
    // The END block is played to its 16th sample; the stop comes when the next one is needed.
    EXPECT_EQ(v.phase, EnvelopePhase::Sustain);
    for (int frame = 0; frame < 3; ++frame)
        ASSERT_EQ(fetchSample(test::liveDsp(), v, 0, 4096), FetchResult::Held);
    EXPECT_EQ(fetchSample(test::liveDsp(), v, 0, 4096), FetchResult::Stopped);
    EXPECT_EQ(v.phase, EnvelopePhase::Silent);
    EXPECT_EQ(readDsp(dsp::ENDX) & 1, 1);
    EXPECT_EQ(readDsp(dsp::KON) & 1, 0);
    EXPECT_EQ(test::livePlayer().module.dsp.mixer.keyedVoices & 1, 0);
}

TEST(BrrFetch, LargeStepsDecodeEveryBlockPassedAndStayInsideTheBuffer) {
    powerOn();
    const int stride = 37; // samples per frame: two or three blocks each time
    VoiceState& v = startRamp(true);
    readDsp(dsp::ENDX);
    int endPasses = 0;
    for (int position = stride; position < 4 * 16 * kRampBlocks; position += stride) {
        ASSERT_EQ(fetchSample(test::liveDsp(), v, 0, stride * 16384), FetchResult::NewSample);
        ASSERT_LE(v.readIndex, 16u);
        ASSERT_EQ(v.currentSample, rampValue(position)) << position;
        if (readDsp(dsp::ENDX) & 1) ++endPasses;
    }
    // The sample loops to its start, and every pass over the END block shows in ENDX.
    EXPECT_EQ(endPasses, 3);
    EXPECT_NE(v.phase, EnvelopePhase::Silent);
}

TEST(BrrFetch, LargeStepStopsAtANonLoopingEnd) {
    powerOn();
    VoiceState& v = startRamp(false);
    EXPECT_EQ(fetchSample(test::liveDsp(), v, 0, 100 * 16384), FetchResult::NewSample);
    EXPECT_EQ(v.currentSample, rampValue(100));
    EXPECT_EQ(fetchSample(test::liveDsp(), v, 0, 100 * 16384), FetchResult::Stopped);
    EXPECT_EQ(v.phase, EnvelopePhase::Silent);
}

namespace {

// Voice 0's left values over one 16-bit stereo chunk, as the accumulators hold them.
std::vector<int32_t> leftAccumulators(uint32_t frames) {
    mix(2 * frames);
    std::vector<int32_t> left(frames);
    for (uint32_t f = 0; f < frames; ++f)
        left[f] = test::liveDsp().work.mixBuffer[2 * f];
    return left;
}

// The accumulator value of sample s at full volume and level (gain 126), volume x2.
int32_t contribution(int32_t s) {
    return (s * 126) >> 6;
}

} // namespace

TEST(BrrVoice, OneEndBlockPlaysSixteenSamplesThenStops) {
    powerOn();
    std::array<int, 16> nibbles;
    for (int k = 0; k < 16; ++k)
        nibbles[k] = k - 8;
    putBlock(0x3000, header(10, 0, false, true), nibbles);
    putDirectoryEntry(1, 0x3000, 0x3000);
    setUpVoice(0, 1, 2000); // 16000 samples/s at 32000 Hz: each sample is held two frames
    voice0().fraction = 0;
    readDsp(dsp::ENDX);
    const std::vector<int32_t> left = leftAccumulators(40);
    for (int frame = 0; frame < 31; ++frame) {
        const int k = (frame + 1) / 2;
        EXPECT_EQ(left[frame], contribution(nibbles[k] * 1024)) << frame;
    }
    for (int frame = 31; frame < 40; ++frame)
        EXPECT_EQ(left[frame], 0) << frame;
    EXPECT_EQ(voice0().phase, EnvelopePhase::Silent);
    EXPECT_EQ(readDsp(dsp::ENDX), 0x01);
    EXPECT_EQ(readDsp(dsp::KON), 0x00);
}

TEST(BrrVoice, SampleStartingPastTheLastBlockReplaysThePreviousNoteAndStops) {
    powerOn();
    putBlock(0x3000, header(10, 0, true, true), filled(3));
    putDirectoryEntry(1, 0x3000, 0x3000);
    putDirectoryEntry(2, 0xFFF8, 0x3000);
    setUpVoice(0, 1, 4000); // one sample per frame
    leftAccumulators(20);
    readDsp(dsp::ENDX);

    writeDsp(voiceReg(0, dsp::SRCN), 2);
    writeDsp(dsp::KON, 0x01);
    const std::vector<int32_t> left = leftAccumulators(20);
    for (int frame = 0; frame < 15; ++frame)
        EXPECT_EQ(left[frame], contribution(3 * 1024)) << frame;
    for (int frame = 15; frame < 20; ++frame)
        EXPECT_EQ(left[frame], 0) << frame;
    EXPECT_EQ(voice0().phase, EnvelopePhase::Silent);
    EXPECT_EQ(readDsp(dsp::ENDX), 0x01);
}

TEST(BrrVoice, PitchZeroHoldsTheFirstSample) {
    powerOn();
    putBlock(0x3000, header(10, 0, false, true), {5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    putDirectoryEntry(1, 0x3000, 0x3000);
    setUpVoice(0, 1, 0);
    for (int chunk = 0; chunk < 3; ++chunk) {
        for (int32_t value : leftAccumulators(320))
            ASSERT_EQ(value, contribution(5 * 1024));
    }
    EXPECT_EQ(voice0().phase, EnvelopePhase::Sustain);
}

namespace {

// One decode through the voice, checked against the plain decoder on what sound RAM holds now.
void expectDecodeAsPlain(uint32_t address, int16_t s1, int16_t s2, const char* trap) {
    VoiceState& v = voice0();
    int16_t plain[16];
    decodeSamples(test::livePlayer().module.SoundRam + address, s1, s2, plain);
    v.blockAddress = address;
    v.history1 = s1;
    v.history2 = s2;
    decodeBlock(test::liveDsp(), v);
    for (int k = 0; k < 16; ++k)
        ASSERT_EQ(v.decoded[k], plain[k]) << trap << ", sample " << k;
    EXPECT_EQ(v.history1, plain[15]) << trap;
    EXPECT_EQ(v.history2, plain[14]) << trap;
}

std::array<int, 16> mixedNibbles(int seed) {
    std::array<int, 16> a;
    for (int k = 0; k < 16; ++k)
        a[k] = ((k * 5 + seed * 3) % 16) - 8;
    return a;
}

} // namespace

// Decoded blocks are remembered; each row tries to make a remembered block stand in for one
// that decodes differently.
TEST(BrrDecode, RememberedBlocksDecodeAsThePlainDecoder) {
    powerOn();
    uint8_t* ram = test::livePlayer().module.SoundRam;
    struct Step {
        const char* trap;
        uint32_t address;
        uint8_t header;
        int seed;      // nibbles; -1 keeps what RAM holds
        int patchByte; // >= 0: this byte of the block is rewritten before the decode
        int16_t s1, s2;
    } const steps[] = {
        {"first play", 0x4000, header(6, 2, true, false), 1, -1, 300, -200},
        {"same block, same history", 0x4000, header(6, 2, true, false), -1, -1, 300, -200},
        {"same block, other last sample", 0x4000, header(6, 2, true, false), -1, -1, 301, -200},
        {"same block, other sample before", 0x4000, header(6, 2, true, false), -1, -1, 301, -199},
        {"last data byte rewritten", 0x4000, header(6, 2, true, false), -1, 8, 301, -199},
        {"first data byte rewritten", 0x4000, header(6, 2, true, false), -1, 1, 301, -199},
        {"filter changed in the header", 0x4000, header(6, 3, true, false), -1, -1, 301, -199},
        {"shift changed in the header", 0x4000, header(7, 3, true, false), -1, -1, 301, -199},
        {"same bytes elsewhere, other history", 0x5123, header(7, 3, true, false), 1, -1, -5, 9},
        {"filter 0 ignores history", 0x4100, header(9, 0, false, false), 2, -1, 1000, 1000},
        {"filter 0 again, other history", 0x4100, header(9, 0, false, false), -1, -1, -7, 3},
        {"filter 1 after the same bytes with filter 0", 0x4100, header(9, 1, false, false), -1, -1,
         -7, 3},
        {"shift 13 overflows", 0x4200, header(13, 0, false, false), 3, -1, 0, 0},
        {"shift 15 with filter 2 clamps", 0x4200, header(15, 2, false, false), -1, -1, 32767,
         -32768},
        {"same, histories swapped", 0x4200, header(15, 2, false, false), -1, -1, -32768, 32767},
        {"filter 3 at the clamp", 0x4300, header(12, 3, false, false), 7, -1, 32767, 32767},
        {"zero block, zero history", 0x4400, 0x00, 0, -1, 0, 0},
        {"zero block with filter 1, history left", 0x4400, header(0, 1, false, false), 8, -1, 12345,
         -4},
        {"zero block, filter 0, any history", 0x4500, 0x00, 8, -1, -31000, 17},
        {"last block of sound RAM", 0xFFF7, header(11, 2, false, false), 4, -1, 55, 66},
    };
    for (const Step& s : steps) {
        if (s.seed >= 0) {
            std::array<int, 16> n = mixedNibbles(s.seed);
            if (s.seed == 0 || s.seed == 8) n.fill(0);
            putBlock(s.address, s.header, n);
        }
        ram[s.address] = s.header;
        if (s.patchByte >= 0) ram[s.address + s.patchByte] ^= 0x5A;
        expectDecodeAsPlain(s.address, s.s1, s.s2, s.trap);
    }

    // More addresses than can be remembered, all holding the same bytes, revisited with
    // histories that differ per address: any two that share a slot must not stand in for each
    // other. Blocks packed 9 apart from $0800 reach the last one sound RAM holds.
    constexpr uint32_t kSweepStart = 0x0800;
    constexpr uint32_t kSweepBlocks = (0xFFF7 - kSweepStart) / 9 + 1;
    static_assert(kSweepBlocks > kBrrCacheEntries, "the sweep must outnumber the slots");
    for (uint32_t i = 0; i < kSweepBlocks; ++i)
        putBlock(kSweepStart + 9 * i, header(5, 1 + i % 3, false, false), mixedNibbles(4));
    for (int pass = 0; pass < 3; ++pass)
        for (uint32_t i = 0; i < kSweepBlocks; ++i)
            expectDecodeAsPlain(kSweepStart + 9 * i, static_cast<int16_t>(i * 7 - 3000 + pass),
                                static_cast<int16_t>(1000 - i), "sweep");
}

TEST(BrrDecode, FlagsComeFromTheBlockAsItIsNotAsItWasRemembered) {
    powerOn();
    VoiceState& v = voice0();
    for (const bool end : {false, true, false}) {
        for (const bool loop : {false, true}) {
            putBlock(kBlockAt, header(3, 0, loop, end), filled(2));
            v.blockAddress = kBlockAt;
            v.endFlag = v.loopFlag = false;
            decodeBlock(test::liveDsp(), v);
            EXPECT_EQ(v.endFlag, end) << end << loop;
            EXPECT_EQ(v.loopFlag, end && loop) << end << loop;
            EXPECT_EQ(v.decoded[0], 16);
        }
    }
}
