// SPDX-License-Identifier: MIT
// The SPC700 interpreter. Handlers work on the registers they are given: runInstructions keeps
// them in locals across instructions, executeInstruction on a copy of the module's own.
#pragma once

#include <cstdint>

#include "cpu/emulation.h"

namespace tonvex {

using OpcodeHandler = void (*)(Cpu& cpu);

// 256 handlers indexed by opcode; each fetches its own operands and advances PC.
extern const OpcodeHandler OpcodeTable[256];

// `count` instructions (at least 1) on the module, with the timers in step: a timer step
// (timerTick) right after each instruction that completes kInstructionsPerTimerStep since the
// last one. `sinceStep` (0 to 31) is how many had run since the last step when this run starts.
void runInstructions(Emulation& e, uint32_t count, uint32_t sinceStep);

// The same, but ends early after an instruction (and its timer step) that leaves PC at
// `stopPc`; returns how many instructions ran (1 to count).
uint32_t runInstructionsUntil(Emulation& e, uint32_t count, uint32_t sinceStep, uint16_t stopPc);

// A run of instructions by their cycles. `instructionStart` is the cycle the running
// instruction started at, for port stores whose effect depends on it; `stop` is where the run
// calls `reached`, which does what falls due there and sets the next stop (a port store may
// also bring it forward). The run ends where the stop is still not after the time.
struct CycleRun {
    uint64_t instructionStart;
    uint64_t stop;
    void (*reached)(CycleRun& run, uint64_t time);
};

// Instructions on `cpu` by their cycles (cpu/cycle_table.h), from `time` on as `run` says;
// returns the time after the last. Stops before SLEEP, STOP and a conditional branch whose
// displacement is 0, which the caller runs itself (their cost or effect needs more than the
// instruction); so it may return `time` itself.
uint64_t runCycles(Cpu& cpu, uint64_t time, CycleRun& run);

// One instruction on the module's registers.
inline void executeInstruction(Emulation& e) {
    Cpu cpu{e.module.cpu, e};
    OpcodeTable[e.module.SoundRam[cpu.PC]](cpu);
    e.module.cpu = cpu;
}

// The PSW image N V P B H I Z C to and from the flags held apart in CpuRegisters.
inline uint8_t packPsw(const CpuRegisters& r) {
    return static_cast<uint8_t>((r.nzResult & psw::N) | (r.V ? psw::V : 0) |
                                (r.status & (psw::P | psw::B | psw::H | psw::I)) |
                                (r.nzResult == 0 ? psw::Z : 0) | (r.C ? psw::C : 0));
}

inline void unpackPsw(CpuRegisters& r, uint8_t image) {
    r.C = image & psw::C;
    r.V = (image & psw::V) ? 1 : 0;
    r.nzResult = static_cast<uint8_t>((image & psw::N) | ((image & psw::Z) ? 0 : 1));
    r.status = image;
    r.directPage = (image & psw::P) ? 0x0100 : 0x0000;
}

} // namespace tonvex
