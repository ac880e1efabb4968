// SET1 and CLR1, the carry-and-bit instructions, TSET1 and TCLR1, the 16-bit instructions,
// MUL, DIV and DAA. Several set flags differently from the published SPC700; the comments
// say where.
#include "cpu/handlers.h"

namespace tonvex::ops {

namespace {

// mem.bit: the low 13 bits of the operand word are the address, the top 3 the bit number.
struct MemoryBit {
    uint16_t address;
    uint8_t mask;
};

inline MemoryBit memoryBitOperand() {
    const uint16_t word = operandWord();
    return {static_cast<uint16_t>(word & 0x1FFF), static_cast<uint8_t>(1 << (word >> 13))};
}

// A direct-page word: low byte at dp, high byte at dp+1 wrapped inside the direct page. The
// low byte is read first.
inline uint16_t readDirectWord(uint8_t dp) {
    const uint8_t lo = readDirect(dp);
    const uint8_t hi = readDirect(static_cast<uint8_t>(dp + 1));
    return static_cast<uint16_t>(lo | hi << 8);
}

inline void writeDirectWord(uint8_t dp, uint16_t value) {
    writeDirect(dp, static_cast<uint8_t>(value));
    writeDirect(static_cast<uint8_t>(dp + 1), static_cast<uint8_t>(value >> 8));
}

} // namespace

template <int Bit, bool Set> void set1() {
    const uint8_t dp = operandByte(1);
    const uint8_t m = readDirect(dp);
    writeDirect(dp, Set ? m | (1 << Bit) : m & ~(1 << Bit));
    advance(2);
}

// OR1 and AND1 read memory only when the carry can still change.
template <bool Inverted> void or1() {
    const MemoryBit operand = memoryBitOperand();
    if (!cpu().C) {
        const bool bit = readMemory(operand.address) & operand.mask;
        if (bit != Inverted) cpu().C = 1;
    }
    advance(3);
}

template <bool Inverted> void and1() {
    const MemoryBit operand = memoryBitOperand();
    if (cpu().C) {
        const bool bit = readMemory(operand.address) & operand.mask;
        if (bit == Inverted) cpu().C = 0;
    }
    advance(3);
}

void eor1() {
    const MemoryBit operand = memoryBitOperand();
    if (readMemory(operand.address) & operand.mask) cpu().C ^= 1;
    advance(3);
}

void mov1ToCarry() {
    const MemoryBit operand = memoryBitOperand();
    cpu().C = (readMemory(operand.address) & operand.mask) ? 1 : 0;
    advance(3);
}

void mov1FromCarry() {
    const MemoryBit operand = memoryBitOperand();
    const uint8_t m = readMemory(operand.address);
    writeMemory(operand.address, cpu().C ? m | operand.mask : m & ~operand.mask);
    advance(3);
}

void not1() {
    const MemoryBit operand = memoryBitOperand();
    writeMemory(operand.address, readMemory(operand.address) ^ operand.mask);
    advance(3);
}

// N and Z come from the old memory byte masked by A, not from A minus memory.
template <bool Set> void testBits() {
    const uint16_t address = operandWord();
    const uint8_t m = readMemory(address);
    const uint8_t a = cpu().A;
    writeMemory(address, Set ? m | a : m & ~a);
    setNZ(m & a);
    advance(3);
}

template <int Delta> void stepWord() {
    const uint8_t dp = operandByte(1);
    const uint16_t r = static_cast<uint16_t>(readDirectWord(dp) + Delta);
    writeDirectWord(dp, r);
    setNZ16(r);
    advance(2);
}

void movwLoad() {
    const uint16_t value = readDirectWord(operandByte(1));
    writeYA(value);
    setNZ16(value);
    advance(2);
}

void movwStore() {
    writeDirectWord(operandByte(1), readYA());
    advance(2);
}

void cmpw() {
    const uint16_t m = readDirectWord(operandByte(1));
    const uint16_t ya = readYA();
    cpu().C = ya >= m ? 1 : 0;
    setNZ16(static_cast<uint16_t>(ya - m));
    advance(2);
}

// ADDW never sets H.
void addw() {
    const uint16_t m = readDirectWord(operandByte(1));
    const uint16_t ya = readYA();
    const unsigned sum = ya + m;
    const uint16_t r = static_cast<uint16_t>(sum);
    CpuRegisters& reg = cpu();
    reg.C = sum > 0xFFFF ? 1 : 0;
    reg.V = ((r ^ m) & ~(ya ^ m) & 0x8000) ? 1 : 0;
    setStatusBit(psw::H, false);
    writeYA(r);
    setNZ16(r);
    advance(2);
}

// SUBW takes H from the low bytes: set when they overflow as signed bytes.
void subw() {
    const uint16_t m = readDirectWord(operandByte(1));
    const uint16_t ya = readYA();
    const uint16_t d = static_cast<uint16_t>(ya - m);
    const unsigned overflow = (ya ^ m) & (ya ^ d);
    CpuRegisters& reg = cpu();
    reg.C = ya >= m ? 1 : 0;
    reg.V = (overflow & 0x8000) ? 1 : 0;
    setStatusBit(psw::H, overflow & 0x80);
    writeYA(d);
    setNZ16(d);
    advance(2);
}

// Z follows the whole product, not only Y.
void mul() {
    const uint16_t product = static_cast<uint16_t>(cpu().Y * cpu().A);
    writeYA(product);
    setNZ16(product);
    advance(1);
}

// An exact 16-by-8 division: the quotient keeps its low byte, V is set only for X = 0.
void div() {
    CpuRegisters& r = cpu();
    if (r.X == 0) {
        r.A = 0xFF;
        r.Y = 0xFF;
        r.V = 1;
        setNZ(0xFF);
    } else {
        const uint16_t ya = readYA();
        r.A = static_cast<uint8_t>(ya / r.X);
        r.Y = static_cast<uint8_t>(ya % r.X);
        r.V = 0;
        setNZ(r.A);
    }
    advance(1);
}

// Adjusts A alone: the incoming C and H play no part, and C is always recomputed.
void daa() {
    CpuRegisters& r = cpu();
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
    setNZ(r.A);
    advance(1);
}

template void set1<0, true>();
template void set1<1, true>();
template void set1<2, true>();
template void set1<3, true>();
template void set1<4, true>();
template void set1<5, true>();
template void set1<6, true>();
template void set1<7, true>();
template void set1<0, false>();
template void set1<1, false>();
template void set1<2, false>();
template void set1<3, false>();
template void set1<4, false>();
template void set1<5, false>();
template void set1<6, false>();
template void set1<7, false>();

template void or1<false>();
template void or1<true>();
template void and1<false>();
template void and1<true>();

template void testBits<true>();
template void testBits<false>();

template void stepWord<+1>();
template void stepWord<-1>();

} // namespace tonvex::ops
