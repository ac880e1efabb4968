// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <random>

#include "console_fixture.h"

using namespace tonvex;
using namespace tonvex::test;

namespace {

using ConsoleRegisters = ConsoleDspFixture;

// Exercises the chip's registers as the processor sees them, through the fixture's read and write,
// with step running samples in between. The tests cover the state after reset, address mirroring,
// the registers the chip itself refreshes, and starting from a saved register file. The last one
// feeds random bytes and checks the internal ranges after each sample.
TEST_F(ConsoleRegisters, PowerOnIsSilentAndMuted) {
    consoleDspReset(chip);
    EXPECT_EQ(read(dsp::FLG), 0xE0);
    EXPECT_EQ(read(dsp::ENDX), 0x00);
    for (int n = 0; n < 100; ++n)
        EXPECT_EQ(step(), (std::array<int16_t, 2>{0, 0}));
    for (int v = 0; v < kVoiceCount; ++v)
        EXPECT_EQ(read(static_cast<uint8_t>(v << 4 | dsp::ENVX)), 0);
}

TEST_F(ConsoleRegisters, HighAddressesMirrorReadsAndIgnoreWrites) {
    write(0x0C, 0x12);
    // This write has bit 7 set and is dropped, so both addresses still read 0x12.
    write(0x8C, 0x34);
    EXPECT_EQ(read(0x0C), 0x12);
    EXPECT_EQ(read(0x8C), 0x12);
    // Unused addresses are plain storage.
    write(0x1D, 0x5A);
    write(0x0A, 0xA5);
    EXPECT_EQ(read(0x9D), 0x5A);
    EXPECT_EQ(read(0x0A), 0xA5);
}

TEST_F(ConsoleRegisters, EnvxAndOutxFollowTheVoiceEverySample) {
    putBlock(0x1000, 0xC3, {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7});
    putDirectory(0, 0x1000, 0x1000);
    setUpVoice(0, 0x1000, 0x40);
    keyOn(0x01);
    for (int n = 0; n < 20; ++n)
        step();
    // Both registers belong to the chip: the next sample replaces these bytes.
    write(dsp::ENVX, 0x11);
    write(dsp::OUTX, 0x22);
    step();
    EXPECT_EQ(read(dsp::ENVX), 0x400 >> 4);
    // The 15-bit output loses its low 7 bits to fit a signed byte: -16384 becomes -128.
    EXPECT_EQ(static_cast<int8_t>(read(dsp::OUTX)), chip.voices[0].output >> 7);
    EXPECT_GT(chip.voices[0].output, 0);
}

TEST_F(ConsoleRegisters, LoadKeysOnTheFilesKonVoices) {
    putBlock(0x1000, 0xA3, {1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 2, 3, 4});
    putDirectory(0, 0x1000, 0x1000);
    putDirectory(1, 0x1000, 0x1000);
    setUpVoice(0, 0x1000);
    setUpVoice(1, 0x1000);
    write(dsp::KON, 0x02);
    // The copy is taken before any sample runs, with only voice 1 in KON; voice 0 is set up too,
    // but must stay silent.
    DspRegisterFile file;
    for (int a = 0; a < kDspRegisterCount; ++a)
        file[a] = read(static_cast<uint8_t>(a));

    consoleDspLoad(chip, file);
    EXPECT_EQ(read(dsp::KON), 0x02);
    for (int n = 0; n < 50; ++n)
        step();
    EXPECT_EQ(read(0x00 | dsp::ENVX), 0);
    EXPECT_EQ(read(0x10 | dsp::ENVX), 0x7F);
    // The file's KON keys on once, not again at the next polls.
    EXPECT_EQ(chip.voices[1].keyOnDelay, 0);
}

// Random registers and RAM, rewritten while it runs: every value stays in its range.
TEST_F(ConsoleRegisters, AnyRegisterAndRamContentIsSafe) {
    // The fixed seed makes the generator give the same numbers on each run.
    std::mt19937 random(23);
    for (int round = 0; round < 4; ++round) {
        for (uint8_t& byte : ram)
            byte = static_cast<uint8_t>(random());
        DspRegisterFile file;
        for (uint8_t& byte : file)
            byte = static_cast<uint8_t>(random());
        consoleDspLoad(chip, file);
        for (int n = 0; n < 20000; ++n) {
            write(static_cast<uint8_t>(random()), static_cast<uint8_t>(random()));
            step();
            for (const ConsoleVoice& v : chip.voices) {
                ASSERT_GE(v.envelope, 0);
                ASSERT_LE(v.envelope, 0x7FF);
                ASSERT_GE(v.position, 0);
                ASSERT_LE(v.position, 0x7FFF);
                // The decoded ring holds three groups of four samples, so only these starts are
                // valid.
                ASSERT_TRUE(v.ringGroup == 0 || v.ringGroup == 4 || v.ringGroup == 8);
                ASSERT_LE(v.keyOnDelay, 5);
                ASSERT_GE(v.output, -16384);
                ASSERT_LE(v.output, 16383);
            }
            ASSERT_GE(chip.echoIndex, 0);
            // The longest echo is 15 units of 512 samples, so the index stays below 7680.
            ASSERT_LT(chip.echoIndex, 15 * 512);
            ASSERT_GE(chip.counter, 0);
            ASSERT_LE(chip.counter, 0x77FF);
        }
    }
}

} // namespace
