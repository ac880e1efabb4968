// The interpreter's loop against one instruction at a time: the same registers and memory after
// any number of instructions, in batches of any size (runs of NOPs are taken whole) and with
// early stops at a given PC.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/sound_module.h"
#include "cpu/cpu.h"
#include "loaders/loaders.h"
#include "machine/machine.h"

using namespace tonvex;

namespace {

struct Machine {
    std::vector<uint8_t> ram;
    CpuRegisters cpu;
};

Machine capture() {
    const SoundModule& m = player.module;
    return {std::vector<uint8_t>(m.SoundRam, m.SoundRam + kSoundRamSize), m.cpu};
}

void expectSame(const Machine& a, const Machine& b) {
    EXPECT_TRUE(a.ram == b.ram) << "RAM differs";
    EXPECT_EQ(std::memcmp(&a.cpu, &b.cpu, sizeof a.cpu), 0)
        << "PC " << a.cpu.PC << " against " << b.cpu.PC;
}

// A program at $0200 in zeroed memory: NOP runs of several lengths between stores and a loop,
// then a fall through $FFFF into page 0.
void loadNopProgram() {
    resetSoundModule();
    SoundModule& m = player.module;
    std::memset(m.SoundRam, 0, kSoundRamSize);
    const uint8_t program[] = {
        0x00, 0x00, 0x00,       // NOP x3
        0xBC,                   // INC A
        0xC4, 0x40,             // MOV $40,A
        0x00, 0x00, 0x00, 0x00, // NOP x4
        0x3D,                   // INC X
        0xC8, 0x10,             // CMP X,#$10
        0xD0, 0xF1,             // BNE $0200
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
            executeInstruction();
        const Machine single = capture();
        loadNopProgram();
        for (uint32_t done = 0; done < total; done += std::min(batch, total - done))
            runInstructions(std::min(batch, total - done));
        expectSame(capture(), single);
    }
}

TEST(Dispatch, StopsRightAfterTheInstructionThatReachesThePc) {
    // $0203 lies after a run of three NOPs, $0206 inside a run of four, $0200 is a branch target.
    for (uint16_t stop : {uint16_t{0x0203}, uint16_t{0x0207}, uint16_t{0x0200}, uint16_t{0x0010}}) {
        SCOPED_TRACE(stop);
        loadNopProgram();
        uint32_t expected = 0;
        do {
            executeInstruction();
            ++expected;
        } while (player.module.cpu.PC != stop && expected < 500);
        const Machine single = capture();
        loadNopProgram();
        EXPECT_EQ(runInstructionsUntil(500, stop), expected);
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
        ASSERT_TRUE(loadSpcFile(e.path().string()));
        for (int i = 0; i < 100000; ++i)
            executeInstruction();
        const Machine single = capture();
        ASSERT_TRUE(loadSpcFile(e.path().string()));
        for (int i = 0; i < 100000 / 25; ++i)
            runInstructions(25);
        expectSame(capture(), single);
    }
}
