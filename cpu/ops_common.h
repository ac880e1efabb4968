// SPDX-License-Identifier: MIT
// What the opcode handlers share: operand fetch, the addressing modes, the stack and branch
// targets. All of it is inline; each handler template expands the mode it is given, so no
// handler decodes anything at run time.
#pragma once

#include <cstdint>

#include "cpu/cpu.h"
#include "cpu/memory.h"

namespace tonvex::ops {

// Every handler takes the registers it works on as `cpu`, with the emulation they drive: the
// interpreter's loop keeps them in locals across instructions.

// Read-only: stores go through storeByte (cpu/idle_watch.h).
inline const uint8_t* soundRam(const Cpu& cpu) {
    return cpu.emulation.module.SoundRam;
}

// An instruction in page 0 may be fetched, opcode or operand, from the counters at $FD-$FF, and
// a run of NOPs from there may run over them: the idle watch counts such code as seeing all
// three. The interpreter asks this of every instruction it runs watched (runInstructionsUntil).
inline void noteInstructionFetch(const Cpu& cpu) {
    if (cpu.PC < 0x0100) [[unlikely]]
        cpu.emulation.idleWatch.countersSeen = IdleWatch::kAllCounters;
}

// Operand byte n (1 or 2) of the instruction at PC. Instruction bytes come straight from
// SoundRam, with no port or boot ROM rule; PC+n wraps at $FFFF.
inline uint8_t operandByte(const Cpu& cpu, int n) {
    return soundRam(cpu)[static_cast<uint16_t>(cpu.PC + n)];
}
inline uint16_t operandWord(const Cpu& cpu) {
    return static_cast<uint16_t>(operandByte(cpu, 1) | operandByte(cpu, 2) << 8);
}

inline void advance(Cpu& cpu, int length) {
    cpu.PC = static_cast<uint16_t>(cpu.PC + length);
}

inline void setNZ(Cpu& cpu, uint8_t result) {
    cpu.nzResult = result;
}
// N is bit 15, Z is set only when all 16 bits are 0.
inline void setNZ16(Cpu& cpu, uint16_t result) {
    cpu.nzResult = static_cast<uint8_t>(result >> 8 | (result != 0 ? 1 : 0));
}

// I, H, B or P in the status byte.
inline void setStatusBit(Cpu& cpu, uint8_t bit, bool on) {
    cpu.status = static_cast<uint8_t>(on ? cpu.status | bit : cpu.status & ~bit);
}

inline uint16_t readYA(const Cpu& cpu) {
    return static_cast<uint16_t>(cpu.Y << 8 | cpu.A);
}
inline void writeYA(Cpu& cpu, uint16_t value) {
    cpu.A = static_cast<uint8_t>(value);
    cpu.Y = static_cast<uint8_t>(value >> 8);
}

// ---- operands: where a mode puts its byte ----

struct DirectOperand {
    Emulation& emulation;
    uint16_t directPage;
    uint8_t offset;
    uint8_t read() const { return readDirect(emulation, directPage, offset); }
    void write(uint8_t value) const { writeDirect(emulation, directPage, offset, value); }
};

struct MemoryOperand {
    Emulation& emulation;
    uint16_t address;
    uint8_t read() const { return readMemory(emulation, address); }
    void write(uint8_t value) const { writeMemory(emulation, address, value); }
};

struct ImmediateOperand {
    uint8_t value;
    uint8_t read() const { return value; }
};

struct RegisterOperand {
    uint8_t& reg;
    uint8_t read() const { return reg; }
    void write(uint8_t value) const { reg = value; }
};

// ---- addressing modes ----
// `bytes` is the number of operand bytes the mode takes; locate() reads them (and nothing
// else through the port rules) and names the operand.

struct Imm {
    static constexpr int bytes = 1;
    static ImmediateOperand locate(const Cpu& cpu) { return {operandByte(cpu, 1)}; }
};

template <int Position> struct DpAt {
    static constexpr int bytes = 1;
    static DirectOperand locate(const Cpu& cpu) {
        return {cpu.emulation, cpu.directPage, operandByte(cpu, Position)};
    }
};
using Dp = DpAt<1>;
// The destination of the dp,dp and dp,#imm forms: the published notation writes it first,
// the encoding puts it in the second operand byte.
using DpDst = DpAt<2>;

// dp+X and dp+Y wrap inside the direct page.
struct DpX {
    static constexpr int bytes = 1;
    static DirectOperand locate(const Cpu& cpu) {
        return {cpu.emulation, cpu.directPage, static_cast<uint8_t>(operandByte(cpu, 1) + cpu.X)};
    }
};
struct DpY {
    static constexpr int bytes = 1;
    static DirectOperand locate(const Cpu& cpu) {
        return {cpu.emulation, cpu.directPage, static_cast<uint8_t>(operandByte(cpu, 1) + cpu.Y)};
    }
};

// (X)
struct IndX {
    static constexpr int bytes = 0;
    static DirectOperand locate(const Cpu& cpu) { return {cpu.emulation, cpu.directPage, cpu.X}; }
};
// (X)+: X moves on as the operand is named; the access itself uses the old X.
struct IndXInc {
    static constexpr int bytes = 0;
    static DirectOperand locate(Cpu& cpu) { return {cpu.emulation, cpu.directPage, cpu.X++}; }
};

// !abs+X and !abs+Y continue at $0000 past $FFFF.
struct Abs {
    static constexpr int bytes = 2;
    static MemoryOperand locate(const Cpu& cpu) { return {cpu.emulation, operandWord(cpu)}; }
};
struct AbsX {
    static constexpr int bytes = 2;
    static MemoryOperand locate(const Cpu& cpu) {
        return {cpu.emulation, static_cast<uint16_t>(operandWord(cpu) + cpu.X)};
    }
};
struct AbsY {
    static constexpr int bytes = 2;
    static MemoryOperand locate(const Cpu& cpu) {
        return {cpu.emulation, static_cast<uint16_t>(operandWord(cpu) + cpu.Y)};
    }
};

// The pointer of [dp+X] and [dp]+Y is plain RAM: no port rule, and its high byte is the next
// SoundRam byte even past the end of the direct page ($0100 or $0200).
inline uint16_t directPointer(const Cpu& cpu, uint8_t offset) {
    IdleWatch& watch = cpu.emulation.idleWatch;
    if (watch.watching) [[unlikely]]
        watch.noteWordRead(cpu.directPage + offset);
    const uint8_t* at = soundRam(cpu) + cpu.directPage + offset;
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

// [dp+X]
struct DpXInd {
    static constexpr int bytes = 1;
    static MemoryOperand locate(const Cpu& cpu) {
        return {cpu.emulation,
                directPointer(cpu, static_cast<uint8_t>(operandByte(cpu, 1) + cpu.X))};
    }
};
// [dp]+Y
struct DpIndY {
    static constexpr int bytes = 1;
    static MemoryOperand locate(const Cpu& cpu) {
        return {cpu.emulation,
                static_cast<uint16_t>(directPointer(cpu, operandByte(cpu, 1)) + cpu.Y)};
    }
};

struct A {
    static constexpr int bytes = 0;
    static RegisterOperand locate(Cpu& cpu) { return {cpu.A}; }
};
struct X {
    static constexpr int bytes = 0;
    static RegisterOperand locate(Cpu& cpu) { return {cpu.X}; }
};
struct Y {
    static constexpr int bytes = 0;
    static RegisterOperand locate(Cpu& cpu) { return {cpu.Y}; }
};
struct SP {
    static constexpr int bytes = 0;
    static RegisterOperand locate(Cpu& cpu) { return {cpu.SP}; }
};

// ---- stack: page 1 of SoundRam, never through the port rules ----

inline void pushByte(Cpu& cpu, uint8_t value) {
    storeByte(cpu.emulation.idleWatch, cpu.emulation.module.SoundRam[0x0100 + cpu.SP], value);
    --cpu.SP;
}

inline uint8_t popByte(Cpu& cpu) {
    ++cpu.SP;
    return soundRam(cpu)[0x0100 + cpu.SP];
}

// A word lives at the flat address $00FF+SP: with SP = $00 its low byte is $00FF, in page 0.
inline void pushWord(Cpu& cpu, uint16_t value) {
    uint8_t* at = cpu.emulation.module.SoundRam + 0x00FF + cpu.SP;
    storeByte(cpu.emulation.idleWatch, at[0], static_cast<uint8_t>(value));
    storeByte(cpu.emulation.idleWatch, at[1], static_cast<uint8_t>(value >> 8));
    cpu.SP = static_cast<uint8_t>(cpu.SP - 2);
}

inline uint16_t popWord(Cpu& cpu) {
    cpu.SP = static_cast<uint8_t>(cpu.SP + 2);
    IdleWatch& watch = cpu.emulation.idleWatch;
    if (watch.watching) [[unlikely]]
        watch.noteWordRead(0x00FF + cpu.SP);
    const uint8_t* at = soundRam(cpu) + 0x00FF + cpu.SP;
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

// A jump or taken branch.
inline void jumpTo(Cpu& cpu, uint16_t target) {
    cpu.PC = target;
}

// The target of a branch of `length` bytes at PC with displacement `rel`.
inline uint16_t branchTarget(const Cpu& cpu, int length, uint8_t rel) {
    return static_cast<uint16_t>(cpu.PC + length + static_cast<int8_t>(rel));
}

} // namespace tonvex::ops
