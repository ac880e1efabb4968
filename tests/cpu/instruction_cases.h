// SPDX-License-Identifier: MIT
// Table-driven instruction cases for the processor tests: a few bytes of program in a clean
// module, the state arranged around them, run and checked.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "core/sound_module.h"
#include "cpu/cpu.h"
#include "support/module.h"

namespace tonvex::test {

struct InstructionCase {
    const char* what;
    std::vector<uint8_t> program; // placed at `pc`, then `arrange` runs
    void (*arrange)(SoundModule& m);
    void (*verify)(const SoundModule& m);
    uint16_t pc = 0x0400;
    int steps = 1; // instructions executed
};

inline void runCases(std::span<const InstructionCase> cases) {
    for (const InstructionCase& c : cases) {
        clearModule();
        SoundModule& m = test::livePlayer().module;
        for (size_t i = 0; i < c.program.size(); ++i)
            m.SoundRam[static_cast<uint16_t>(c.pc + i)] = c.program[i];
        m.cpu.PC = c.pc;
        c.arrange(m);
        SCOPED_TRACE(std::string(c.what) + " [" + disassembleAt(c.pc) + "]");
        for (int i = 0; i < c.steps; ++i)
            executeInstruction(test::livePlayer());
        c.verify(m);
    }
}

} // namespace tonvex::test
