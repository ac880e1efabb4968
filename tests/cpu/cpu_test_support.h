// Helpers for the processor tests: a clean module, and table-driven instruction cases that
// put a few bytes of program in it, arrange the state around them, run them and check.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "core/sound_module.h"
#include "cpu/cpu.h"
#include "cpu/disassembler.h"

namespace tonvex::testing_support {

struct InstructionCase {
    const char* what;
    std::vector<uint8_t> program; // placed at `pc`, then `arrange` runs
    void (*arrange)(SoundModule& m);
    void (*verify)(const SoundModule& m);
    uint16_t pc = 0x0400;
    int steps = 1; // instructions executed
};

// RAM and DSP registers zero (so $F2 selects register $00), IplRam zero, boot ROM off, timers
// off, registers zero with SP = $EF, direct page $0000.
inline void clearModule() {
    SoundModule& m = player.module;
    std::memset(m.SoundRam, 0, sizeof m.SoundRam);
    std::memset(m.IplRam, 0, sizeof m.IplRam);
    std::memset(m.outputPorts, 0, sizeof m.outputPorts);
    m.dspRegisters.fill(0);
    m.bootRomEnabled = 0;
    for (TimerState& t : m.timers)
        t = TimerState{0, 0, 256};
    m.timerStepCount = 0;
    m.cpu = CpuRegisters{};
    m.cpu.SP = 0xEF;
    unpackPsw(0);
}

inline std::string disassembleAt(uint16_t pc) {
    const uint8_t* ram = player.module.SoundRam;
    return disassemble(pc, ram[pc], ram[static_cast<uint16_t>(pc + 1)],
                       ram[static_cast<uint16_t>(pc + 2)]);
}

inline void runCases(std::span<const InstructionCase> cases) {
    for (const InstructionCase& c : cases) {
        clearModule();
        SoundModule& m = player.module;
        for (size_t i = 0; i < c.program.size(); ++i)
            m.SoundRam[static_cast<uint16_t>(c.pc + i)] = c.program[i];
        m.cpu.PC = c.pc;
        c.arrange(m);
        SCOPED_TRACE(std::string(c.what) + " [" + disassembleAt(c.pc) + "]");
        for (int i = 0; i < c.steps; ++i)
            executeInstruction();
        c.verify(m);
    }
}

} // namespace tonvex::testing_support
