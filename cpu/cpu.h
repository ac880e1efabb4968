// The SPC700 interpreter: one table-indexed call per instruction.
#pragma once

#include "core/sound_module.h"

namespace tonvex {

using OpcodeHandler = void (*)();

// 256 handlers indexed by opcode; each fetches its own operands and advances PC.
extern const OpcodeHandler OpcodeTable[256];

// The PSW image N V P B H I Z C to and from the flags held apart in CpuRegisters.
uint8_t packPsw();
void unpackPsw(uint8_t image);

inline void executeInstruction() {
    SoundModule& m = player.module;
    OpcodeTable[m.SoundRam[m.cpu.PC]]();
}

} // namespace tonvex
