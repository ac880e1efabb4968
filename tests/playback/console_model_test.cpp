// SPDX-License-Identifier: MIT
// The console model's clock: instructions take their cycles, the timers tick at their clocks,
// a stream's writes land at their frame's time, and the output stage gives every format its
// frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/sound_module.h"
#include "cpu/console_machine.h"
#include "cpu/timers.h"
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
                                   const OutputFormat& format = makeOutputFormat(32000, 16, 2, 1),
                                   bool fastForward = true) {
    engine.resetToProgramStart();
    engine.setSoundModel(SoundModel::Console);
    engine.applyOutputFormat(format);
    EXPECT_TRUE(engine.openMusicData(bytes, name));
    engine.player().idleFastForward = fastForward;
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
    {"INCW, 50 NOPs, BRA over sample ends",
     [] {
         std::vector<uint8_t> p = {0x3A, 0x30};
         p.insert(p.end(), 50, 0x00);
         p.insert(p.end(), {0x2F, static_cast<uint8_t>(-static_cast<int>(p.size() + 2))});
         return p;
     }(),
     6 + 100 + 4},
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

// Ticks made at once are the ticks made one by one, whatever the stage and the target.
TEST(ConsoleTimers, TicksMadeAtOnceAreTicksMadeOneByOne) {
    SoundModule& stepped = engine.player().module;
    auto atOnce = std::make_unique<SoundModule>();
    for (const uint16_t position : {0, 1, 99, 200, 255})
        for (const uint16_t period : {1, 3, 100, 200, 256})
            for (const uint32_t stepCount : {0u, 5u, 7u})
                for (const uint32_t ticks : {1u, 7u, 8u, 9u, 255u, 256u, 1000u, 40000u}) {
                    for (int t = 0; t < kTimerCount; ++t)
                        stepped.timers[t] = {static_cast<uint8_t>(t != 1), position,
                                             static_cast<uint16_t>(period + t)};
                    stepped.timerStepCount = stepCount;
                    stepped.SoundRam[0xFD] = 0x0E;
                    stepped.SoundRam[0xFE] = 0x03;
                    stepped.SoundRam[0xFF] = 0x70; // a stack store's byte: counting wraps it
                    *atOnce = stepped;
                    for (uint32_t k = 0; k < ticks; ++k)
                        consoleTimerTick(stepped);
                    consoleTimerAdvance(*atOnce, ticks);
                    SCOPED_TRACE("position " + std::to_string(position) + " period " +
                                 std::to_string(period) + " step " + std::to_string(stepCount) +
                                 " ticks " + std::to_string(ticks));
                    EXPECT_EQ(std::memcmp(stepped.SoundRam + 0xFD, atOnce->SoundRam + 0xFD, 3), 0);
                    EXPECT_EQ(stepped.timerStepCount, atOnce->timerStepCount);
                    for (int t = 0; t < kTimerCount; ++t)
                        EXPECT_EQ(stepped.timers[t].position, atOnce->timers[t].position);
                }
}

// A program of timer port stores and counter reads at cycles it knows: each read is kept at
// $F000 on, and a reference that ticks every 16 cycles, each tick before the instruction that
// starts at or after it, says what the read finds.
struct TimerStep {
    enum Kind { Store, Read, Wait, Nops } kind;
    uint8_t port;   // Store, Read
    uint32_t value; // Store: the byte; Wait, Nops: cycles, even
};

struct TimerScript {
    const char* name;
    std::vector<TimerStep> steps;
};

TimerStep store(uint8_t port, uint8_t value) {
    return {TimerStep::Store, port, value};
}
TimerStep read(uint8_t port) {
    return {TimerStep::Read, port, 0};
}
TimerStep wait(uint32_t cycles) {
    return {TimerStep::Wait, 0, cycles};
}
TimerStep nops(uint32_t cycles) {
    return {TimerStep::Nops, 0, cycles};
}

// Waits of MOV Y,#n; DBNZ Y (6n cycles) and NOPs (2).
void assembleWait(std::vector<uint8_t>& code, uint32_t cycles) {
    for (; cycles >= 6 * 256; cycles -= 6 * 256)
        code.insert(code.end(), {0x8D, 0x00, 0xFE, 0xFE});
    if (cycles >= 6) {
        code.insert(code.end(), {0x8D, static_cast<uint8_t>(cycles / 6), 0xFE, 0xFE});
        cycles %= 6;
    }
    code.insert(code.end(), cycles / 2, 0x00);
}

const TimerScript kTimerScripts[] = {
    {"timer 2 at every tick, read at every phase of a tick",
     {store(0xFC, 1), store(0xF1, 0x04), read(0xFF), read(0xFF), wait(2),  read(0xFF),
      wait(4),        read(0xFF),        wait(6),    read(0xFF), wait(8),  read(0xFF),
      wait(10),       read(0xFF),        wait(12),   read(0xFF), wait(14), read(0xFF),
      wait(16),       read(0xFF),        wait(18),   read(0xFF)}},
    {"timer 2 started mid-stage, its count read and cleared",
     {wait(6), store(0xFC, 3), wait(2), store(0xF1, 0x04), wait(36), read(0xFF), read(0xFF),
      wait(90), read(0xFF), wait(2), read(0xFF)}},
    {"timers 0 and 1 at the eighth tick",
     {store(0xFA, 1), store(0xFB, 2), store(0xF1, 0x03), wait(104), read(0xFD), read(0xFE),
      wait(110), read(0xFD), wait(2), read(0xFD), wait(240), read(0xFE), wait(14), read(0xFD),
      read(0xFE)}},
    {"a target set below the stage is met after it wraps",
     {store(0xFC, 200), store(0xF1, 0x04), wait(100 * 16), store(0xFC, 50), wait(150 * 16),
      read(0xFF), wait(5 * 16), read(0xFF), wait(6 * 16), read(0xFF), wait(50 * 16), read(0xFF)}},
    {"target 0 counts 256",
     {store(0xFC, 0), store(0xF1, 0x04), wait(254 * 16), read(0xFF), wait(16), read(0xFF), wait(16),
      read(0xFF), wait(256 * 16), read(0xFF)}},
    {"a target lowered and raised while the timer runs",
     {store(0xFC, 20), store(0xF1, 0x04), wait(10 * 16), store(0xFC, 12), wait(2 * 16 - 6),
      read(0xFF), wait(6), read(0xFF), store(0xFC, 40), wait(20 * 16), read(0xFF), wait(20 * 16),
      read(0xFF)}},
    {"$F1 stored again keeps a running timer's stage; stopped and started, it begins afresh",
     {store(0xFC, 4), store(0xF1, 0x04), wait(40), store(0xF1, 0x04), wait(30), read(0xFF),
      store(0xF1, 0x00), wait(64), read(0xFF), store(0xF1, 0x04), wait(50), read(0xFF), wait(16),
      read(0xFF)}},
    {"timer 1 retargeted, timer 0 stopped, while both run",
     {store(0xFA, 3), store(0xFB, 10), store(0xF1, 0x03), wait(128 * 5), store(0xFB, 3),
      store(0xF1, 0x02), wait(128 * 4), read(0xFD), read(0xFE), wait(128 * 9 + 6), read(0xFE)}},
    // $F1 at cycle 16 and $FC at cycle 96, both the cycle of a tick, which comes first.
    {"stores at the very cycle of a tick",
     {store(0xFC, 3), wait(6), store(0xFA, 0x80), store(0xF1, 0x04), wait(28), read(0xFF), wait(8),
      read(0xFF), wait(18), store(0xFB, 0x80), store(0xFC, 2), wait(12), read(0xFF), wait(14),
      read(0xFF), wait(2), read(0xFF)}},
    {"reads after runs of NOPs over ticks and sample ends",
     {store(0xFC, 3), store(0xF1, 0x04), nops(44), read(0xFF), nops(2), read(0xFF), nops(94),
      read(0xFF), nops(30), read(0xFF), nops(400), read(0xFF)}},
    {"a count that wraps past 15", {store(0xFC, 1), store(0xF1, 0x04), wait(20 * 16), read(0xFF)}},
};

void PrintTo(const TimerScript& s, std::ostream* os) {
    *os << s.name;
}

class ConsoleTimerScript : public testing::TestWithParam<TimerScript> {};

TEST_P(ConsoleTimerScript, ReadsFindWhatTickingEveryStageFinds) {
    const TimerScript& script = GetParam();
    std::vector<uint8_t> code;
    std::vector<uint8_t> expected;
    auto reference = std::make_unique<SoundModule>();
    SoundModule& r = *reference;
    std::memset(&r, 0, sizeof r);
    r.timerStepCount = 7; // the first tick, at cycle 0, is one of timers 0 and 1
    uint64_t time = 0, nextTick = 0;
    // The reference's ticks before the instruction that starts now, which then takes `cycles`.
    const auto instruction = [&](uint32_t cycles) {
        for (; nextTick <= time; nextTick += kCyclesPerFastTick)
            consoleTimerTick(r);
        time += cycles;
    };
    for (const TimerStep& step : script.steps) {
        if (step.kind == TimerStep::Store) {
            instruction(5);
            if (step.port == 0xF1)
                writeControlRegister(r, static_cast<uint8_t>(step.value));
            else
                writeTimerTarget(r, step.port - 0xFA, static_cast<uint8_t>(step.value));
            code.insert(code.end(), {0x8F, static_cast<uint8_t>(step.value), step.port});
        } else if (step.kind == TimerStep::Read) {
            instruction(3);
            expected.push_back(r.SoundRam[step.port]);
            r.SoundRam[step.port] = 0;
            instruction(5);
            code.insert(code.end(),
                        {0xE4, step.port, 0xC5, static_cast<uint8_t>(expected.size() - 1), 0xF0});
        } else {
            if (step.kind == TimerStep::Wait)
                assembleWait(code, step.value);
            else
                code.insert(code.end(), step.value / 2, 0x00);
            time += step.value;
        }
    }
    code.insert(code.end(), {0x2F, 0xFE}); // BRA to itself
    ASSERT_LT(time, 10 * 320 * kCyclesPerSample);
    std::vector<uint8_t> spc = programSpc(code);
    std::fill_n(&spc[0x100 + 0xF000], expected.size(), 0xAA);
    for (const bool fastForward : {true, false}) {
        SCOPED_TRACE(fastForward ? "fast-forward" : "every instruction");
        renderConsole(spc, "timers.spc", 10, makeOutputFormat(32000, 16, 2, 1), fastForward);
        engine.player().idleFastForward = true;
        const uint8_t* found = engine.player().module.SoundRam + 0xF000;
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(found[i], expected[i]) << "read " << i;
    }
    engine.setSoundModel(SoundModel::Design);
}

INSTANTIATE_TEST_SUITE_P(Scripts, ConsoleTimerScript, testing::ValuesIn(kTimerScripts),
                         [](const testing::TestParamInfo<TimerScript>& info) {
                             std::string name = info.param.name;
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char ch) { return !std::isalnum(ch); }, '_');
                             return name;
                         });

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
    // 44057 Hz has too many steps in its ratio to 32 kHz for the fixed-ratio resampler.
    for (const uint32_t rate : {32000u, 48000u, 44100u, 29300u, 22050u, 44057u}) {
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
          makeOutputFormat(192000, 16, 2, 1), makeOutputFormat(44057, 16, 2, 1),
          makeOutputFormat(1900, 16, 2, 1), makeOutputFormat(1000, 8, 1, 1)}) {
        SCOPED_TRACE(format.sampleRate);
        const std::vector<uint8_t> once = renderConsole(spc, "tone.spc", 50, format);
        EXPECT_EQ(once.size(), format.sampleRate / 2 * format.bytesPerFrame());
        EXPECT_TRUE(once == renderConsole(spc, "tone.spc", 50, format));
    }
    engine.setSoundModel(SoundModel::Design);
}

} // namespace
