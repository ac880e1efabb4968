// SPDX-License-Identifier: MIT
// The console model's clock: instructions take their cycles, the timers tick at their clocks,
// a stream's writes land at their frame's time, and the output stage gives every format its
// frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/sound_module.h"
#include "cpu/console_machine.h"
#include "engine/engine.h"
#include "playback/driver.h"
#include "playback/player.h"
#include "support/module.h"
#include "support/music_files.h"

using namespace tonvex;

namespace {

Engine engine;

// Loads `bytes` under the console model and renders `chunks` chunks of `format`.
std::vector<uint8_t> renderConsole(const std::vector<uint8_t>& bytes, const std::string& name,
                                   int chunks,
                                   const OutputFormat& format = makeOutputFormat(32000, 16, 2, 1)) {
    engine.resetToProgramStart();
    engine.setSoundModel(SoundModel::Console);
    engine.applyOutputFormat(format);
    EXPECT_TRUE(engine.openMusicData(bytes, name));
    ChunkLayout layout;
    EXPECT_TRUE(computeChunkLayout(format, layout));
    std::vector<uint8_t> pcm;
    for (int c = 0; c < chunks; ++c) {
        const int inBuffer = c % kChunksPerBuffer;
        std::vector<uint8_t> chunk(chunkFrames(layout, inBuffer) * layout.blockAlign);
        renderChunk(engine.player(), chunk.data(), layout, inBuffer, true);
        pcm.insert(pcm.end(), chunk.begin(), chunk.end());
    }
    return pcm;
}

// The tone fixture running `program` at $0200, CONTROL and the targets as given.
std::vector<uint8_t> programSpc(const std::vector<uint8_t>& program, uint8_t control = 0,
                                std::array<uint8_t, 3> targets = {}) {
    std::vector<uint8_t> f = test::toneSpc();
    uint8_t* ram = &f[0x100];
    std::copy(program.begin(), program.end(), ram + 0x0200);
    ram[0xF1] = control;
    std::copy(targets.begin(), targets.end(), ram + 0xFA);
    return f;
}

uint16_t ramWord(uint16_t address) {
    const uint8_t* ram = engine.player().module.SoundRam;
    return static_cast<uint16_t>(ram[address] | ram[address + 1] << 8);
}

struct CycleCase {
    const char* name;
    std::vector<uint8_t> loop; // starts with INCW $30, ends with a BRA back to $0200
    uint32_t cycles;           // of one pass
};

const CycleCase kCycleCases[] = {
    {"INCW, BRA", {0x3A, 0x30, 0x2F, 0xFC}, 10},
    {"INCW, NOP, BRA", {0x3A, 0x30, 0x00, 0x2F, 0xFB}, 12},
    {"a branch taken to the next instruction",
     {0x3A, 0x30, 0xE8, 0x01, 0xD0, 0x00, 0x2F, 0xF8},
     6 + 2 + 4 + 4},
    {"the same branch not taken", {0x3A, 0x30, 0xE8, 0x00, 0xD0, 0x00, 0x2F, 0xF8}, 6 + 2 + 2 + 4},
    {"MUL", {0x3A, 0x30, 0xCF, 0x2F, 0xFB}, 6 + 9 + 4},
    {"DIV", {0x3A, 0x30, 0x9E, 0x2F, 0xFB}, 6 + 12 + 4},
    {"CBNE taken to the next instruction",
     {0x3A, 0x30, 0xE8, 0x01, 0x2E, 0x40, 0x00, 0x2F, 0xF7},
     6 + 2 + 7 + 4},
    {"BBC not taken, then BBS taken over it",
     {0x3A, 0x30, 0x13, 0x41, 0x00, 0x03, 0x41, 0x00, 0x2F, 0xF6},
     6 + 5 + 7 + 4},
};

void PrintTo(const CycleCase& c, std::ostream* os) {
    *os << c.name;
}

class ConsoleCycles : public testing::TestWithParam<CycleCase> {};

// In 100 ms (102,400 cycles) the loop's INCW runs once for every pass that starts in it.
TEST_P(ConsoleCycles, PassesOfALoopFillTheTimeByTheirCycles) {
    const CycleCase& c = GetParam();
    std::vector<uint8_t> spc = programSpc(c.loop);
    spc[0x100 + 0x41] = 0x01; // bit 0 set for BBC/BBS
    renderConsole(spc, "cycles.spc", 10);
    const uint32_t cycles = 10 * 320 * kCyclesPerSample;
    EXPECT_EQ(ramWord(0x30), (cycles + c.cycles - 1) / c.cycles);
}

INSTANTIATE_TEST_SUITE_P(Loops, ConsoleCycles, testing::ValuesIn(kCycleCases),
                         [](const testing::TestParamInfo<CycleCase>& info) {
                             std::string name = info.param.name;
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char ch) { return !std::isalnum(ch); }, '_');
                             return name;
                         });

// CLRC; MOV A,counter; ADC A,$20; MOV $20,A; MOV A,#0; ADC A,$21; MOV $21,A; BRA $0200: adds
// every count it reads to the word at $20.
std::vector<uint8_t> counterSum(int timer) {
    return {0x60, 0xE4, static_cast<uint8_t>(0xFD + timer),
            0x84, 0x20, 0xC4,
            0x20, 0xE8, 0x00,
            0x84, 0x21, 0xC4,
            0x21, 0x2F, 0xF1};
}

struct TimerCase {
    int timer;
    uint8_t target;
    uint32_t perSecond; // counts in one second
};

TEST(ConsoleTimers, CountAtTheirClocksOverASecond) {
    const TimerCase cases[] = {
        {0, 1, 8000},  {0, 0, 31},    {1, 3, 2666}, {1, 80, 100},
        {2, 1, 64000}, {2, 100, 640}, {2, 0, 250},
    };
    for (const TimerCase& t : cases) {
        SCOPED_TRACE("timer " + std::to_string(t.timer) + " target " + std::to_string(t.target));
        std::array<uint8_t, 3> targets = {};
        targets[t.timer] = t.target;
        renderConsole(programSpc(counterSum(t.timer), static_cast<uint8_t>(1 << t.timer), targets),
                      "timer.spc", 100);
        // The last count may come after the last read.
        EXPECT_LE(ramWord(0x20), t.perSecond);
        EXPECT_GE(ramWord(0x20), t.perSecond - 1);
    }
}

// The second stage compares for equality: a target set below it is met only after the stage
// wraps through 255. Every state's prediction is what stepping finds.
TEST(ConsoleTimers, TicksUntilACountAreWhatSteppingFinds) {
    for (const int timer : {0, 2})
        for (const uint16_t position : {0, 1, 5, 99, 200, 255})
            for (const uint16_t period : {1, 2, 10, 100, 255, 256})
                for (const uint32_t stepCount : {0u, 3u, 7u}) {
                    SoundModule& m = engine.player().module;
                    for (TimerState& t : m.timers)
                        t = TimerState{};
                    m.timers[timer] = {1, position, period};
                    m.timerStepCount = stepCount;
                    std::memset(m.SoundRam + 0xFD, 0, 3);
                    const uint32_t predicted = consoleTicksUntilCounterChange(m);
                    uint32_t ticks = 0;
                    while (m.SoundRam[0xFD + timer] == 0 && ticks < 10000) {
                        consoleTimerTick(m);
                        ++ticks;
                    }
                    EXPECT_EQ(predicted, ticks) << "timer " << timer << " position " << position
                                                << " period " << period << " step " << stepCount;
                }
}

// An echo buffer over page 0 writes the RAM below $00F0 and never the port registers above it,
// whatever entry meets them ($00F0, $00F4, $00F8, $00FC).
TEST(ConsoleEcho, WritesOverPageZeroLeaveThePorts) {
    std::vector<uint8_t> spc = programSpc({0x2F, 0xFE}); // BRA $0200, timers stopped
    uint8_t* ram = &spc[0x100];
    for (int i = 0; i < 16; ++i)
        ram[0xF0 + i] = static_cast<uint8_t>(0xA0 + i);
    ram[0xF1] = 0x00;
    uint8_t* dsp = &spc[0x10100];
    dsp[0x6C] = 0x00; // FLG: echo writes on
    dsp[0x6D] = 0xF9; // ESA
    dsp[0x7D] = 0x01; // EDL: 512 entries, $F900-$FFFF and on through page 0
    dsp[0x4D] = 0x01; // EON: voice 0
    renderConsole(spc, "echo.spc", 10);
    const uint8_t* after = engine.player().module.SoundRam;
    EXPECT_TRUE(std::any_of(after + 0xC0, after + 0xF0, [](uint8_t b) { return b != 0; }))
        << "the echo wrote nothing below the ports";
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(after[0xF0 + i], i == 1 ? 0x00 : 0xA0 + i) << "port $" << std::hex << 0xF0 + i;
}

TEST(ConsoleStream, WritesLandAtTheirFramesTime) {
    std::vector<test::Frame> frames;
    for (int f = 0; f < 8; ++f)
        frames.push_back({test::kMarkRegister, static_cast<uint8_t>(f)});
    const std::vector<uint8_t> stream = test::streamFile(frames);
    engine.resetToProgramStart();
    engine.setSoundModel(SoundModel::Console);
    const OutputFormat format = makeOutputFormat(32000, 16, 2, 1);
    engine.applyOutputFormat(format);
    ASSERT_TRUE(engine.openMusicData(stream, "marks.dst"));
    ChunkLayout layout;
    ASSERT_TRUE(computeChunkLayout(format, layout));
    std::vector<uint8_t> chunk(chunkFrames(layout, 0) * layout.blockAlign);
    for (int f = 0; f < 7; ++f) {
        renderChunk(engine.player(), chunk.data(), layout, f, true);
        EXPECT_EQ(consoleDspRead(test::consoleMachine(engine.player()).dsp, test::kMarkRegister),
                  f);
        EXPECT_EQ(test::consoleMachine(engine.player()).time, (f + 1u) * 320 * kCyclesPerSample);
    }
    // The last frame plays its 10 ms, then the stream starts again from its image.
    renderChunk(engine.player(), chunk.data(), layout, 7, true);
    EXPECT_EQ(consoleDspRead(test::consoleMachine(engine.player()).dsp, test::kMarkRegister),
              test::kImageMark);
    renderChunk(engine.player(), chunk.data(), layout, 8, true);
    EXPECT_EQ(consoleDspRead(test::consoleMachine(engine.player()).dsp, test::kMarkRegister), 0);
    EXPECT_EQ(test::consoleMachine(engine.player()).time, 320 * kCyclesPerSample);
    engine.setSoundModel(SoundModel::Design);
}

// Key-ons written one after another in a frame each reach their voice, as the processor's
// would: the DSP polls KON every second sample, so a frame's writes come one per poll.
TEST(ConsoleStream, KeyOnsOfOneFrameEachReachTheirVoice) {
    test::Frame frame = {0x5C, 0x00};
    for (uint8_t v = 1; v < 7; ++v) {
        const uint8_t base = static_cast<uint8_t>(v << 4);
        frame.insert(frame.end(),
                     {base, 0x40, static_cast<uint8_t>(base | 0x03), 0x10,
                      static_cast<uint8_t>(base | 0x05), 0x00, static_cast<uint8_t>(base | 0x07),
                      0x7F, 0x4C, static_cast<uint8_t>(1 << v)});
    }
    engine.resetToProgramStart();
    engine.setSoundModel(SoundModel::Console);
    const OutputFormat format = makeOutputFormat(32000, 16, 2, 1);
    engine.applyOutputFormat(format);
    // The tone's looping sample at $0400, directory at $0300.
    std::vector<uint8_t> ram(kSoundRamSize, 0);
    ram[0x0301] = ram[0x0303] = 0x04;
    ram[0x0400] = 0xC3;
    std::fill_n(&ram[0x0401], 8, 0x44);
    std::vector<uint8_t> registers(kDspRegisterCount, 0);
    registers[0x5D] = 0x03; // DIR
    registers[0x6C] = 0x20; // FLG: echo writes off
    ASSERT_TRUE(engine.openMusicData(test::streamFileOf(ram, registers, {frame, {}}), "keys.dst"));
    ChunkLayout layout;
    ASSERT_TRUE(computeChunkLayout(format, layout));
    std::vector<uint8_t> chunk(chunkFrames(layout, 0) * layout.blockAlign);
    renderChunk(engine.player(), chunk.data(), layout, 0, true);
    for (int v = 1; v < 7; ++v)
        EXPECT_NE(consoleDspRead(test::consoleMachine(engine.player()).dsp,
                                 static_cast<uint8_t>(v << 4 | 0x08)),
                  0)
            << "voice " << v << " keyed on";
    engine.setSoundModel(SoundModel::Design);
}

// A driver that keys a voice on and only then clears its key-off, 10 cycles later, the note
// before released: every note sounds, wherever the DSP's poll falls between the two writes.
TEST(ConsoleProgram, KeyOnBeforeTheKeyOffIsClearedPlaysEveryNote) {
    const std::vector<uint8_t> program = {
        0x8F, 0x5C, 0xF2, 0x8F, 0x01, 0xF3,       // KOFF voice 0
        0x8D, 0x00, 0xCD, 0x08,                   // Y = 0, X = 8
        0xFE, 0xFE, 0x1D, 0xD0, 0xFB,             // wait 8 x 256 turns: the release ends
        0x8F, 0x4C, 0xF2, 0x8F, 0x01, 0xF3,       // KON voice 0
        0x8F, 0x5C, 0xF2, 0x8F, 0x00, 0xF3,       // KOFF cleared
        0xAB, 0x10,                               // count the note
        0xCD, 0x08, 0xFE, 0xFE, 0x1D, 0xD0, 0xFB, // the note plays as long
        0x5F, 0x00, 0x02,                         // again
    };
    std::vector<uint8_t> spc = programSpc(program);
    spc[0x10100 + 0x4C] = 0x00; // no key-on from the file
    const std::vector<uint8_t> pcm = renderConsole(spc, "keys.spc", 300);
    int onsets = 0, quiet = 0;
    for (size_t frame = 0; frame < pcm.size() / 4; ++frame) {
        const bool sounds = (pcm[4 * frame] | pcm[4 * frame + 1]) != 0;
        if (sounds && quiet >= 32) ++onsets;
        quiet = sounds ? 0 : quiet + 1;
    }
    const int notes = engine.player().module.SoundRam[0x10];
    EXPECT_GT(notes, 50);
    EXPECT_GE(onsets, notes - 1);
    engine.setSoundModel(SoundModel::Design);
}

// A 16-sample square wave played at P = $1000 repeats 2000 times a second: the console plays
// 32000 source samples a second (the design's 32768), at the output rate whatever it is.
TEST(ConsoleOutput, PitchOneIs32000SamplesASecondAtEveryRate) {
    std::vector<uint8_t> spc = test::toneSpc();
    uint8_t* block = &spc[0x100 + 0x0401];
    std::fill_n(block, 4, 0x77);     // 8 samples of +7
    std::fill_n(block + 4, 4, 0x99); // 8 samples of -7
    for (const uint32_t rate : {32000u, 48000u, 44100u}) {
        SCOPED_TRACE(rate);
        const std::vector<uint8_t> pcm =
            renderConsole(spc, "square.spc", 125, makeOutputFormat(rate, 16, 2, 1));
        const auto left = [&](size_t frame) {
            return static_cast<int16_t>(pcm[4 * frame] | pcm[4 * frame + 1] << 8);
        };
        // One second from 0.25 s on: rises through zero.
        int rises = 0;
        for (size_t f = rate / 4; f < rate / 4 + rate; ++f)
            rises += left(f) < 0 && left(f + 1) >= 0;
        EXPECT_NEAR(rises, 2000, 1);
    }
    engine.setSoundModel(SoundModel::Design);
}

// Every output format gets its frames, at any rate, and the same file renders the same bytes.
TEST(ConsoleOutput, EveryFormatGetsItsFramesTheSameEachTime) {
    const std::vector<uint8_t> spc = test::toneSpc();
    for (const OutputFormat& format :
         {makeOutputFormat(32000, 16, 2, 1), makeOutputFormat(44100, 16, 2, 0),
          makeOutputFormat(48000, 8, 1, 2), makeOutputFormat(11025, 16, 1, 3),
          makeOutputFormat(192000, 16, 2, 1)}) {
        SCOPED_TRACE(format.sampleRate);
        const std::vector<uint8_t> once = renderConsole(spc, "tone.spc", 50, format);
        EXPECT_EQ(once.size(), format.sampleRate / 2 * format.bytesPerFrame());
        EXPECT_TRUE(once == renderConsole(spc, "tone.spc", 50, format));
    }
    engine.setSoundModel(SoundModel::Design);
}

} // namespace
