// SPDX-License-Identifier: MIT
// SET1 and CLR1, the carry-and-bit instructions, TSET1 and TCLR1, the 16-bit instructions,
// MUL, DIV and DAA. Several set flags differently from the published SPC700; the comments
// say where.
#pragma once

#include "cpu/ops_common.h"

namespace tonvex::ops {

// mem.bit: the low 13 bits of the operand word are the address, the top 3 the bit number.
struct MemoryBit {
    uint16_t address;
    uint8_t mask;
};

inline MemoryBit memoryBitOperand(Cpu& cpu) {
    const uint16_t word = operandWord(cpu);
    return {static_cast<uint16_t>(word & 0x1FFF), static_cast<uint8_t>(1 << (word >> 13))};
}

// A direct-page word: low byte at dp, high byte at dp+1 wrapped inside the direct page. The
// low byte is read first.
inline uint16_t readDirectWord(Cpu& cpu, uint8_t dp) {
    const uint8_t lo = readDirect(cpu.emulation, cpu.directPage, dp);
    const uint8_t hi = readDirect(cpu.emulation, cpu.directPage, static_cast<uint8_t>(dp + 1));
    return static_cast<uint16_t>(lo | hi << 8);
}

inline void writeDirectWord(Cpu& cpu, uint8_t dp, uint16_t value) {
    writeDirect(cpu.emulation, cpu.directPage, dp, static_cast<uint8_t>(value));
    writeDirect(cpu.emulation, cpu.directPage, static_cast<uint8_t>(dp + 1),
                static_cast<uint8_t>(value >> 8));
}

template <int Bit, bool Set> void set1(Cpu& cpu) {
    const uint8_t dp = operandByte(cpu, 1);
    const uint8_t m = readDirect(cpu.emulation, cpu.directPage, dp);
    writeDirect(cpu.emulation, cpu.directPage, dp, Set ? m | (1 << Bit) : m & ~(1 << Bit));
    advance(cpu, 2);
}

// OR1 and AND1 read memory only when the carry can still change.
template <bool Inverted> void or1(Cpu& cpu) {
    const MemoryBit operand = memoryBitOperand(cpu);
    if (!cpu.C) {
        const bool bit = readMemory(cpu.emulation, operand.address) & operand.mask;
        if (bit != Inverted) cpu.C = 1;
    }
    advance(cpu, 3);
}

template <bool Inverted> void and1(Cpu& cpu) {
    const MemoryBit operand = memoryBitOperand(cpu);
    if (cpu.C) {
        const bool bit = readMemory(cpu.emulation, operand.address) & operand.mask;
        if (bit == Inverted) cpu.C = 0;
    }
    advance(cpu, 3);
}

inline void eor1(Cpu& cpu) {
    const MemoryBit operand = memoryBitOperand(cpu);
    if (readMemory(cpu.emulation, operand.address) & operand.mask) cpu.C ^= 1;
    advance(cpu, 3);
}

inline void mov1ToCarry(Cpu& cpu) {
    const MemoryBit operand = memoryBitOperand(cpu);
    cpu.C = (readMemory(cpu.emulation, operand.address) & operand.mask) ? 1 : 0;
    advance(cpu, 3);
}

inline void mov1FromCarry(Cpu& cpu) {
    const MemoryBit operand = memoryBitOperand(cpu);
    const uint8_t m = readMemory(cpu.emulation, operand.address);
    writeMemory(cpu.emulation, operand.address, cpu.C ? m | operand.mask : m & ~operand.mask);
    advance(cpu, 3);
}

inline void not1(Cpu& cpu) {
    const MemoryBit operand = memoryBitOperand(cpu);
    writeMemory(cpu.emulation, operand.address,
                readMemory(cpu.emulation, operand.address) ^ operand.mask);
    advance(cpu, 3);
}

// N and Z come from the old memory byte masked by A, not from A minus memory.
template <bool Set> void testBits(Cpu& cpu) {
    const uint16_t address = operandWord(cpu);
    const uint8_t m = readMemory(cpu.emulation, address);
    const uint8_t a = cpu.A;
    writeMemory(cpu.emulation, address, Set ? m | a : m & ~a);
    setNZ(cpu, m & a);
    advance(cpu, 3);
}

template <int Delta> void stepWord(Cpu& cpu) {
    const uint8_t dp = operandByte(cpu, 1);
    const uint16_t r = static_cast<uint16_t>(readDirectWord(cpu, dp) + Delta);
    writeDirectWord(cpu, dp, r);
    setNZ16(cpu, r);
    advance(cpu, 2);
}

inline void movwLoad(Cpu& cpu) {
    const uint16_t value = readDirectWord(cpu, operandByte(cpu, 1));
    writeYA(cpu, value);
    setNZ16(cpu, value);
    advance(cpu, 2);
}

inline void movwStore(Cpu& cpu) {
    writeDirectWord(cpu, operandByte(cpu, 1), readYA(cpu));
    advance(cpu, 2);
}

inline void cmpw(Cpu& cpu) {
    const uint16_t m = readDirectWord(cpu, operandByte(cpu, 1));
    const uint16_t ya = readYA(cpu);
    cpu.C = ya >= m ? 1 : 0;
    setNZ16(cpu, static_cast<uint16_t>(ya - m));
    advance(cpu, 2);
}

// ADDW never sets H.
inline void addw(Cpu& cpu) {
    const uint16_t m = readDirectWord(cpu, operandByte(cpu, 1));
    const uint16_t ya = readYA(cpu);
    const unsigned sum = ya + m;
    const uint16_t r = static_cast<uint16_t>(sum);
    Cpu& reg = cpu;
    reg.C = sum > 0xFFFF ? 1 : 0;
    reg.V = ((r ^ m) & ~(ya ^ m) & 0x8000) ? 1 : 0;
    setStatusBit(cpu, psw::H, false);
    writeYA(cpu, r);
    setNZ16(cpu, r);
    advance(cpu, 2);
}

// SUBW takes H from the low bytes: set when they overflow as signed bytes.
inline void subw(Cpu& cpu) {
    const uint16_t m = readDirectWord(cpu, operandByte(cpu, 1));
    const uint16_t ya = readYA(cpu);
    const uint16_t d = static_cast<uint16_t>(ya - m);
    const unsigned overflow = (ya ^ m) & (ya ^ d);
    Cpu& reg = cpu;
    reg.C = ya >= m ? 1 : 0;
    reg.V = (overflow & 0x8000) ? 1 : 0;
    setStatusBit(cpu, psw::H, overflow & 0x80);
    writeYA(cpu, d);
    setNZ16(cpu, d);
    advance(cpu, 2);
}

// Z follows the whole product, not only Y.
inline void mul(Cpu& cpu) {
    const uint16_t product = static_cast<uint16_t>(cpu.Y * cpu.A);
    writeYA(cpu, product);
    setNZ16(cpu, product);
    advance(cpu, 1);
}

// An exact 16-by-8 division: the quotient keeps its low byte, V is set only for X = 0.
inline void div(Cpu& cpu) {
    Cpu& r = cpu;
    if (r.X == 0) {
        r.A = 0xFF;
        r.Y = 0xFF;
        r.V = 1;
        setNZ(cpu, 0xFF);
    } else {
        const uint16_t ya = readYA(cpu);
        r.A = static_cast<uint8_t>(ya / r.X);
        r.Y = static_cast<uint8_t>(ya % r.X);
        r.V = 0;
        setNZ(cpu, r.A);
    }
    advance(cpu, 1);
}

// Adjusts A alone: the incoming C and H play no part, and C is always recomputed.
inline void daa(Cpu& cpu) {
    Cpu& r = cpu;
    r.C = 0;
    unsigned lo = r.A & 0x0F;
    unsigned hi = r.A >> 4;
    if (lo > 9) {
        lo -= 10;
        ++hi;
    }
    if (hi > 9) {
        hi -= 10;
        r.C = 1;
    }
    r.A = static_cast<uint8_t>(hi << 4 | lo);
    setNZ(cpu, r.A);
    advance(cpu, 1);
}

} // namespace tonvex::ops
