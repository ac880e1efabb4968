// SPDX-License-Identifier: MIT
// The interpreter's loop against one instruction at a time with a timer step after every 32nd:
// the same registers, memory and timers after any number of instructions, in batches of any size
// starting anywhere between two timer steps (runs of NOPs are taken whole, across timer steps
// too) and with early stops at a given PC.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/sound_module.h"
#include "cpu/cpu.h"
#include "cpu/timers.h"
#include "machine/machine.h"
#include "support/loaders.h"
#include "support/module.h"

using namespace tonvex;

namespace {

struct Machine {
    std::vector<uint8_t> ram;
    CpuRegisters cpu;
    TimerState timers[kTimerCount];
    uint32_t timerStepCount;
};

Machine capture() {
    const SoundModule& m = test::livePlayer().module;
    return {std::vector<uint8_t>(m.SoundRam, m.SoundRam + kSoundRamSize),
            m.cpu,
            {m.timers[0], m.timers[1], m.timers[2]},
            m.timerStepCount};
}

void expectSame(const Machine& a, const Machine& b) {
    EXPECT_TRUE(a.ram == b.ram) << "RAM differs";
    EXPECT_EQ(std::memcmp(&a.cpu, &b.cpu, sizeof a.cpu), 0)
        << "PC " << a.cpu.PC << " against " << b.cpu.PC;
    EXPECT_EQ(std::memcmp(a.timers, b.timers, sizeof a.timers), 0) << "timers differ";
    EXPECT_EQ(a.timerStepCount, b.timerStepCount);
}

// Instruction `done` (counting from 0) alone, then the timer step that may follow it.
void stepOne(uint32_t done) {
    executeInstruction(test::livePlayer());
    if ((done + 1) % kInstructionsPerTimerStep == 0) timerTick(test::live());
}

// A program at $0200 in zeroed memory: a timer that counts at every step, NOP runs of several
// lengths between stores and a loop,
// then a fall through $FFFF into page 0.
void loadNopProgram() {
    resetSoundModule(test::livePlayer());
    SoundModule& m = test::livePlayer().module;
    std::memset(m.SoundRam, 0, kSoundRamSize);
    m.timerStepCount = 0; // the reset leaves it
    const uint8_t program[] = {
        0x8F, 0x01, 0xFC,       // MOV $FC,#$01   timer 2 counts every step
        0x8F, 0x04, 0xF1,       // MOV $F1,#$04
        0x00, 0x00, 0x00,       // NOP x3
        0xBC,                   // INC A
        0xC4, 0x40,             // MOV $40,A
        0x00, 0x00, 0x00, 0x00, // NOP x4
        0x3D,                   // INC X
        0xC8, 0x10,             // CMP X,#$10
        0xD0, 0xF1,             // BNE $0206
        0x5F, 0xF0, 0xFF,       // JMP !$FFF0, 16 NOPs to $FFFF and on into page 0
    };
    std::memcpy(m.SoundRam + 0x0200, program, sizeof program);
    m.cpu.PC = 0x0200;
}

} // namespace

TEST(Dispatch, BatchesOfAnySizeRunTheSame) {
    for (uint32_t batch : {1u, 2u, 3u, 5u, 7u, 32u, 1000u}) {
        SCOPED_TRACE(batch);
        loadNopProgram();
        const uint32_t total = 3000;
        for (uint32_t i = 0; i < total; ++i)
            stepOne(i);
        const Machine single = capture();
        loadNopProgram();
        for (uint32_t done = 0; done < total; done += std::min(batch, total - done))
            runInstructions(test::livePlayer(), std::min(batch, total - done),
                            done % kInstructionsPerTimerStep);
        expectSame(capture(), single);
    }
}

TEST(Dispatch, StopsRightAfterTheInstructionThatReachesThePc) {
    // $0209 lies after a run of three NOPs, $020D inside a run of four, $0206 is a branch target,
    // $0010 inside the long run of page 0.
    for (uint16_t stop : {uint16_t{0x0209}, uint16_t{0x020D}, uint16_t{0x0206}, uint16_t{0x0010}}) {
        SCOPED_TRACE(stop);
        loadNopProgram();
        uint32_t expected = 0;
        do {
            stepOne(expected);
            ++expected;
        } while (test::livePlayer().module.cpu.PC != stop && expected < 500);
        const Machine single = capture();
        loadNopProgram();
        EXPECT_EQ(runInstructionsUntil(test::livePlayer(), 500, 0, stop), expected);
        expectSame(capture(), single);
    }
}

TEST(Dispatch, RealFilesRunTheSameInTheLoop) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(TONVEX_SHARED_DIR) / "data" / "spc";
    if (!fs::is_directory(folder)) GTEST_SKIP() << "no shared data";
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        if (e.path().extension() != ".spc") continue;
        SCOPED_TRACE(e.path().filename().string());
        ASSERT_TRUE(loadSpcFile(test::livePlayer(), e.path().string()));
        for (uint32_t i = 0; i < 100000; ++i)
            stepOne(i);
        const Machine single = capture();
        ASSERT_TRUE(loadSpcFile(test::livePlayer(), e.path().string()));
        for (uint32_t done = 0; done < 100000; done += 25)
            runInstructions(test::livePlayer(), 25, done % kInstructionsPerTimerStep);
        expectSame(capture(), single);
    }
}
