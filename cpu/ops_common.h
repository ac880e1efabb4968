// What the opcode handlers share: operand fetch, the addressing modes, the stack and branch
// targets. All of it is inline; each handler template expands the mode it is given, so no
// handler decodes anything at run time.
#pragma once

#include <cstdint>

#include "core/sound_module.h"
#include "cpu/cpu.h"
#include "cpu/memory.h"

namespace tonvex::ops {

inline CpuRegisters& cpu() {
    return player.module.cpu;
}
// Read-only: stores go through storeByte (cpu/memory.h).
inline const uint8_t* soundRam() {
    return player.module.SoundRam;
}

// Operand byte n (1 or 2) of the instruction at PC. Instruction bytes come straight from
// SoundRam, with no port or boot ROM rule; PC+n wraps at $FFFF.
inline uint8_t operandByte(int n) {
    return soundRam()[static_cast<uint16_t>(cpu().PC + n)];
}
inline uint16_t operandWord() {
    return static_cast<uint16_t>(operandByte(1) | operandByte(2) << 8);
}

inline void advance(int length) {
    cpu().PC = static_cast<uint16_t>(cpu().PC + length);
}

inline void setNZ(uint8_t result) {
    cpu().nzResult = result;
}
// N is bit 15, Z is set only when all 16 bits are 0.
inline void setNZ16(uint16_t result) {
    cpu().nzResult = static_cast<uint8_t>(result >> 8 | (result != 0 ? 1 : 0));
}

// I, H, B or P in the status byte.
inline void setStatusBit(uint8_t bit, bool on) {
    uint8_t& status = cpu().status;
    status = static_cast<uint8_t>(on ? status | bit : status & ~bit);
}

inline uint16_t readYA() {
    return static_cast<uint16_t>(cpu().Y << 8 | cpu().A);
}
inline void writeYA(uint16_t value) {
    cpu().A = static_cast<uint8_t>(value);
    cpu().Y = static_cast<uint8_t>(value >> 8);
}

// ---- operands: where a mode puts its byte ----

struct DirectOperand {
    uint8_t offset;
    uint8_t read() const { return readDirect(offset); }
    void write(uint8_t value) const { writeDirect(offset, value); }
};

struct MemoryOperand {
    uint16_t address;
    uint8_t read() const { return readMemory(address); }
    void write(uint8_t value) const { writeMemory(address, value); }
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
    static ImmediateOperand locate() { return {operandByte(1)}; }
};

template <int Position> struct DpAt {
    static constexpr int bytes = 1;
    static DirectOperand locate() { return {operandByte(Position)}; }
};
using Dp = DpAt<1>;
// The destination of the dp,dp and dp,#imm forms: the published notation writes it first,
// the encoding puts it in the second operand byte.
using DpDst = DpAt<2>;

// dp+X and dp+Y wrap inside the direct page.
struct DpX {
    static constexpr int bytes = 1;
    static DirectOperand locate() { return {static_cast<uint8_t>(operandByte(1) + cpu().X)}; }
};
struct DpY {
    static constexpr int bytes = 1;
    static DirectOperand locate() { return {static_cast<uint8_t>(operandByte(1) + cpu().Y)}; }
};

// (X)
struct IndX {
    static constexpr int bytes = 0;
    static DirectOperand locate() { return {cpu().X}; }
};
// (X)+: X moves on as the operand is named; the access itself uses the old X.
struct IndXInc {
    static constexpr int bytes = 0;
    static DirectOperand locate() { return {cpu().X++}; }
};

// !abs+X and !abs+Y continue at $0000 past $FFFF.
struct Abs {
    static constexpr int bytes = 2;
    static MemoryOperand locate() { return {operandWord()}; }
};
struct AbsX {
    static constexpr int bytes = 2;
    static MemoryOperand locate() { return {static_cast<uint16_t>(operandWord() + cpu().X)}; }
};
struct AbsY {
    static constexpr int bytes = 2;
    static MemoryOperand locate() { return {static_cast<uint16_t>(operandWord() + cpu().Y)}; }
};

// The pointer of [dp+X] and [dp]+Y is plain RAM: no port rule, and its high byte is the next
// SoundRam byte even past the end of the direct page ($0100 or $0200).
inline uint16_t directPointer(uint8_t offset) {
    const uint8_t* at = soundRam() + cpu().directPage + offset;
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

// [dp+X]
struct DpXInd {
    static constexpr int bytes = 1;
    static MemoryOperand locate() {
        return {directPointer(static_cast<uint8_t>(operandByte(1) + cpu().X))};
    }
};
// [dp]+Y
struct DpIndY {
    static constexpr int bytes = 1;
    static MemoryOperand locate() {
        return {static_cast<uint16_t>(directPointer(operandByte(1)) + cpu().Y)};
    }
};

struct A {
    static constexpr int bytes = 0;
    static RegisterOperand locate() { return {cpu().A}; }
};
struct X {
    static constexpr int bytes = 0;
    static RegisterOperand locate() { return {cpu().X}; }
};
struct Y {
    static constexpr int bytes = 0;
    static RegisterOperand locate() { return {cpu().Y}; }
};
struct SP {
    static constexpr int bytes = 0;
    static RegisterOperand locate() { return {cpu().SP}; }
};

// ---- stack: page 1 of SoundRam, never through the port rules ----

inline void pushByte(uint8_t value) {
    CpuRegisters& r = cpu();
    storeByte(player.module.SoundRam[0x0100 + r.SP], value);
    --r.SP;
}

inline uint8_t popByte() {
    CpuRegisters& r = cpu();
    ++r.SP;
    return soundRam()[0x0100 + r.SP];
}

// A word lives at the flat address $00FF+SP: with SP = $00 its low byte is $00FF, in page 0.
inline void pushWord(uint16_t value) {
    CpuRegisters& r = cpu();
    uint8_t* at = player.module.SoundRam + 0x00FF + r.SP;
    storeByte(at[0], static_cast<uint8_t>(value));
    storeByte(at[1], static_cast<uint8_t>(value >> 8));
    r.SP = static_cast<uint8_t>(r.SP - 2);
}

inline uint16_t popWord() {
    CpuRegisters& r = cpu();
    r.SP = static_cast<uint8_t>(r.SP + 2);
    const uint8_t* at = soundRam() + 0x00FF + r.SP;
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

// A jump or taken branch. Idle loops jump to themselves; leaving the unchanged PC unstored
// lets the next fetch go ahead without waiting for a store.
inline void jumpTo(uint16_t target) {
    if (target != cpu().PC) cpu().PC = target;
}

// The target of a branch of `length` bytes at PC with displacement `rel`.
inline uint16_t branchTarget(int length, uint8_t rel) {
    return static_cast<uint16_t>(cpu().PC + length + static_cast<int8_t>(rel));
}

} // namespace tonvex::ops
