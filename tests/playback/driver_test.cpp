// SPDX-License-Identifier: MIT
// The playback driver: how a buffer splits into chunks, the fixed schedule of one chunk, the
// stream's end rules across the pre-fill and the callback, and that rendering never allocates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <vector>

#include "allocation_counter.h"
#include "core/sound_module.h"
#include "cpu/timers.h"
#include "machine/machine.h"
#include "playback/driver.h"
#include "support/loaders.h"
#include "support/module.h"
#include "support/music_files.h"
#include "support/temp_dir.h"

using namespace tonvex;
using tonvex::test::appendWord;
using tonvex::test::TempDir;
using tonvex::test::writeFile;

namespace {

OutputFormat format(uint32_t rate, uint16_t bits, uint16_t channels) {
    OutputFormat f;
    f.sampleRate = rate;
    f.bitsPerSample = bits;
    f.channels = channels;
    f.volumeExponent = 1;
    return f;
}

TEST(ChunkLayout, SizesPerFormat) {
    struct Case {
        uint32_t rate;
        uint16_t bits, channels;
        uint32_t firstChunkBytes, firstChunkSamples;
    };
    const Case cases[] = {
        {32000, 16, 2, 1280, 640}, {44100, 8, 1, 441, 441},  {48000, 16, 2, 1920, 960},
        {4000, 8, 1, 40, 40},      {23900, 16, 1, 478, 239},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        ChunkLayout layout;
        ASSERT_TRUE(computeChunkLayout(format(c.rate, c.bits, c.channels), layout));
        EXPECT_EQ(chunkFrames(layout, 0) * layout.blockAlign, c.firstChunkBytes);
        EXPECT_EQ(chunkFrames(layout, 0) * layout.channels, c.firstChunkSamples);
        EXPECT_EQ(layout.bufferBytes, c.rate / 4 * c.bits / 8 * c.channels);
    }
    ChunkLayout layout;
    for (const OutputFormat& bad : {format(0, 16, 2), format(32000, 12, 2), format(32000, 16, 3),
                                    format(3, 16, 2), format(2000000, 16, 2)})
        EXPECT_FALSE(computeChunkLayout(bad, layout)) << bad.sampleRate << " " << bad.bitsPerSample;
}

// Rates that are not multiples of 100 Hz: the 25 chunks still fill the buffer exactly, in whole
// frames, so a stereo chunk never holds half a frame.
TEST(ChunkLayout, ChunksFillTheBufferAtAnyRate) {
    for (uint32_t rate : {29300u, 22050u, 11025u, 44101u, 7999u}) {
        ChunkLayout layout;
        ASSERT_TRUE(computeChunkLayout(format(rate, 16, 2), layout));
        uint32_t total = 0, smallest = UINT32_MAX, largest = 0;
        for (int c = 0; c < kChunksPerBuffer; ++c) {
            const uint32_t frames = chunkFrames(layout, c);
            total += frames;
            smallest = std::min(smallest, frames);
            largest = std::max(largest, frames);
        }
        EXPECT_EQ(total, layout.bufferFrames) << rate;
        EXPECT_EQ(total * layout.blockAlign, layout.bufferBytes) << rate;
        EXPECT_LE(largest - smallest, 1u) << rate;
    }
}

// A two-instruction loop at $0200, INCW $00 and BRA back, counts every other instruction in the
// word at $00; all three timers run with period 256.
void startCountingProgram() {
    resetSoundModule(test::livePlayer());
    SoundModule& m = test::livePlayer().module;
    const uint8_t program[] = {0x3A, 0x00, 0x2F, 0xFC};
    std::memcpy(m.SoundRam + 0x0200, program, sizeof program);
    m.SoundRam[0x00] = m.SoundRam[0x01] = 0;
    m.cpu.PC = 0x0200;
    m.cpu.directPage = 0;
    for (int t = 0; t < kTimerCount; ++t)
        writeTimerTarget(test::live(), t, 0);
    writeControlRegister(test::live(), 0x07);
    m.timerStepCount = 0;
    test::livePlayer().playbackMode = PlaybackMode::Spc;
}

uint32_t countedInstructions() {
    const uint8_t* ram = test::livePlayer().module.SoundRam;
    return 2 * (ram[0x00] | ram[0x01] << 8);
}

TEST(Schedule, OneChunkIs20480InstructionsAnd640TimerSteps) {
    startCountingProgram();
    runSpcChunk(test::livePlayer());
    const SoundModule& m = test::livePlayer().module;
    EXPECT_EQ(countedInstructions(), 20480u);
    EXPECT_EQ(m.cpu.PC, 0x0200);
    // Timer 2 steps 640 times (two whole periods and 128), timers 0 and 1 every 8th step: 80.
    EXPECT_EQ(m.timers[2].position, 128);
    EXPECT_EQ(m.SoundRam[0xFF], 2);
    EXPECT_EQ(m.timers[0].position, 80);
    EXPECT_EQ(m.timers[1].position, 80);
    EXPECT_EQ(m.SoundRam[0xFD], 0);
    EXPECT_EQ(m.timerStepCount, 0u);
}

TEST(Schedule, OneBufferIs25Chunks) {
    const OutputFormat f = format(32000, 16, 2);
    configureMixer(test::livePlayer(), f);
    test::livePlayer().outputFormat = f;
    startCountingProgram();
    ChunkLayout layout;
    ASSERT_TRUE(computeChunkLayout(f, layout));
    std::vector<uint8_t> buffer(layout.bufferBytes + 16, 0xAB);
    fillBuffer(test::livePlayer(), buffer.data(), layout, true);
    EXPECT_EQ(countedInstructions(), 25 * 20480u % 131072); // the counter word wraps
    EXPECT_EQ(test::livePlayer().module.timers[0].position, 25 * 80 % 256);
    // The whole buffer is written (the mixer is muted: silence), and not a byte beyond it.
    EXPECT_EQ(std::count(buffer.begin(), buffer.begin() + layout.bufferBytes, 0),
              layout.bufferBytes);
    EXPECT_EQ(std::count(buffer.begin() + layout.bufferBytes, buffer.end(), 0xAB), 16);
}

// A stream of `frames` frames, each writing its index + 1 to plain register $0A.
std::vector<uint8_t> countingStream(uint32_t frames) {
    std::vector<uint8_t> dsp(kDspRegisterCount, 0);
    dsp[0x6C] = 0x60;
    std::vector<tonvex::test::Frame> writes;
    for (uint32_t f = 0; f < frames; ++f)
        writes.push_back({0x0A, static_cast<uint8_t>(f + 1)});
    return tonvex::test::streamFileOf(std::vector<uint8_t>(kSoundRamSize, 0x11), dsp, writes);
}

// A stream shorter than the one-second pre-fill wraps there without restoring, and restores at
// every wrap once the callback renders.
TEST(Schedule, ShortStreamAcrossThePrefillAndTheCallback) {
    const OutputFormat f = format(32000, 16, 2);
    configureMixer(test::livePlayer(), f);
    test::livePlayer().outputFormat = f;
    TempDir dir;
    writeFile(dir.file("short.dst"), countingStream(30));
    ASSERT_TRUE(loadDspStreamFile(test::livePlayer(), dir.file("short.dst")));
    ChunkLayout layout;
    ASSERT_TRUE(computeChunkLayout(f, layout));
    std::vector<uint8_t> buffer(layout.bufferBytes);
    test::livePlayer().module.SoundRam[0x4000] = 0x99; // gone once the snapshot is restored
    for (int b = 0; b < 4; ++b)
        fillBuffer(test::livePlayer(), buffer.data(), layout, false);
    EXPECT_EQ(test::livePlayer().streamPosition, 100u % 30);
    EXPECT_EQ(test::livePlayer().module.dsp.registers[0x0A], 10);
    EXPECT_EQ(test::livePlayer().module.SoundRam[0x4000], 0x99);
    fillBuffer(test::livePlayer(), buffer.data(), layout,
               true); // frames 10..29 then 0..4; restored at frame 29
    EXPECT_EQ(test::livePlayer().streamPosition, 5u);
    EXPECT_EQ(test::livePlayer().module.dsp.registers[0x0A], 5);
    EXPECT_EQ(test::livePlayer().module.SoundRam[0x4000], 0x11);
}

// Nothing on the rendering path allocates, under either sound model: an SPC file with every
// mixer stage in use (the demo song: echo, noise, ADSR and GAIN), its DSP stream past the
// stream's end, and a plain tone.
TEST(Allocation, FillBufferNeverAllocates) {
    const std::filesystem::path examples = std::filesystem::path(TONVEX_SOURCE_DIR) / "examples";
    TempDir dir;
    writeFile(dir.file("tone.spc"), test::toneSpc());
    struct Case {
        std::string path;
        int buffers;
    };
    const Case cases[] = {
        {(examples / "demo.spc").string(), 40},
        {(examples / "demo.dst").string(), 140}, // 35 s: its 3201 frames end and restore
        {dir.file("tone.spc"), 8},
    };
    for (const SoundModel model : {SoundModel::Design, SoundModel::Console})
        for (const OutputFormat& f : {format(32000, 16, 2), format(22050, 8, 1)}) {
            test::useSoundModel(test::livePlayer(), model);
            configureMixer(test::livePlayer(), f);
            test::livePlayer().outputFormat = f;
            ChunkLayout layout;
            ASSERT_TRUE(computeChunkLayout(f, layout));
            std::vector<uint8_t> buffer(layout.bufferBytes);
            for (const Case& c : cases) {
                SCOPED_TRACE(c.path + (model == SoundModel::Console ? ", console" : ""));
                ASSERT_TRUE(loadMusicFile(test::livePlayer(), c.path));
                test::resetAllocationStats();
                for (int b = 0; b < c.buffers; ++b)
                    fillBuffer(test::livePlayer(), buffer.data(), layout, b >= 4);
                EXPECT_EQ(test::allocationStats().count, 0u);
                EXPECT_TRUE(std::any_of(buffer.begin(), buffer.end(), [&](uint8_t v) {
                    return v != (f.bitsPerSample == 8 ? 0x80 : 0);
                })) << "the render makes sound";
            }
        }
    test::useSoundModel(test::livePlayer(), SoundModel::Design);
}

} // namespace
