// Branches, BBS/BBC, CBNE, DBNZ, jumps, calls and returns, PUSH and POP, the flag
// instructions, NOP, SLEEP and STOP.
#include "cpu/handlers.h"

namespace tonvex::ops {

namespace {

// N and Z are not stored separately. Both are read from nzResult: N is bit 7, and Z means the byte
// is 0. With nzResult at 0x80, Minus and NotZero both hold.
template <Condition When> bool holds() {
    const CpuRegisters& r = cpu();
    if constexpr (When == Condition::Plus) return !(r.nzResult & 0x80);
    if constexpr (When == Condition::Minus) return r.nzResult & 0x80;
    if constexpr (When == Condition::OverflowClear) return !r.V;
    if constexpr (When == Condition::OverflowSet) return r.V;
    if constexpr (When == Condition::CarryClear) return !r.C;
    if constexpr (When == Condition::CarrySet) return r.C;
    if constexpr (When == Condition::NotZero) return r.nzResult != 0;
    if constexpr (When == Condition::Zero) return r.nzResult == 0;
    if constexpr (When == Condition::Always) return true;
}

// Taken and not taken stay separate paths rather than a select of the next PC: a predicted
// branch then need not wait for the operand read that decides it.
inline void branchIf(bool taken, int length, uint8_t rel) {
    // PC still points at the opcode while a handler runs, so length counts the whole instruction:
    // 2 bytes, or 3 with a data operand ahead of rel.
    if (taken)
        jumpTo(branchTarget(length, rel));
    else
        advance(length);
}

// TCALL and BRK vectors come from IplRam whatever bootRomEnabled says.
inline uint16_t iplVector(uint16_t address) {
    // The offset indexes IplRam unchecked, so address must not be below kIplBase. The low byte
    // comes first.
    const uint8_t* at = player.module.IplRam + (address - kIplBase);
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

} // namespace

template <Condition When> void branch() {
    branchIf(holds<When>(), 2, operandByte(1));
}

// With Bit 3 and Set false, a byte of 0x08 makes bitSet true, which differs from Set, so the
// branch is not taken.
template <int Bit, bool Set> void branchOnBit() {
    const uint8_t dp = operandByte(1);
    const uint8_t rel = operandByte(2);
    const bool bitSet = readDirect(dp) & (1 << Bit);
    branchIf(bitSet == Set, 3, rel);
}

// Compares by plain inequality and updates neither C nor nzResult, so a later conditional branch
// still sees the older flags.
template <class Mode> void cbne() {
    const auto operand = Mode::locate();
    const uint8_t rel = operandByte(2);
    branchIf(operand.read() != cpu().A, 3, rel);
}

// Decrements before testing: 1 becomes 0 and falls through, while 0 wraps to 0xFF and branches.
// The flags are left alone.
void dbnzDp() {
    const uint8_t dp = operandByte(1);
    const uint8_t rel = operandByte(2);
    // Tests the value it computed: a counter at $FD-$FF reads back 0 after the store.
    const uint8_t r = static_cast<uint8_t>(readDirect(dp) - 1);
    writeDirect(dp, r);
    branchIf(r != 0, 3, rel);
}

void dbnzY() {
    CpuRegisters& r = cpu();
    --r.Y;
    branchIf(r.Y != 0, 2, operandByte(1));
}

void jmpAbs() {
    jumpTo(operandWord());
}

void jmpIndexed() {
    // The table address wraps at 16 bits: operand 0xFFFE with X = 3 reads the pointer from 0x0001.
    const uint16_t at = static_cast<uint16_t>(operandWord() + cpu().X);
    const uint8_t lo = readMemory(at);
    const uint8_t hi = readMemory(static_cast<uint16_t>(at + 1));
    cpu().PC = static_cast<uint16_t>(lo | hi << 8);
}

void call() {
    // The target is fetched before the push, since the stack write could otherwise overwrite the
    // operand bytes.
    const uint16_t target = operandWord();
    // The return address is that of the next instruction: a call at 0x0500 pushes 0x0503, which
    // ret loads into PC unchanged.
    pushWord(static_cast<uint16_t>(cpu().PC + 3));
    cpu().PC = target;
}

void pcall() {
    const uint8_t u = operandByte(1);
    pushWord(static_cast<uint16_t>(cpu().PC + 2));
    // The operand selects an entry in the top page, so 0x40 goes to 0xFF40.
    cpu().PC = static_cast<uint16_t>(0xFF00 + u);
}

// Vectors run downwards as N grows: N = 0 reads 0xFFDE and N = 15 reads 0xFFC0. The instruction
// has no operand, hence PC + 1.
template <int N> void tcall() {
    pushWord(static_cast<uint16_t>(cpu().PC + 1));
    cpu().PC = iplVector(0xFFDE - 2 * N);
}

void brk() {
    pushWord(static_cast<uint16_t>(cpu().PC + 1));
    pushByte(packPsw());
    setStatusBit(psw::B, true);
    setStatusBit(psw::I, false);
    cpu().PC = iplVector(0xFFE0);
}

void ret() {
    cpu().PC = popWord();
}

void reti() {
    unpackPsw(popByte());
    cpu().PC = popWord();
}

template <class Reg> void push() {
    pushByte(Reg::locate().read());
    advance(1);
}

void pushPsw() {
    pushByte(packPsw());
    advance(1);
}

// Leaves N and Z alone, unlike mov into the same registers.
template <class Reg> void pop() {
    Reg::locate().write(popByte());
    advance(1);
}

void popPsw() {
    // Restoring P can also move the direct page, because unpackPsw sets directPage from it.
    unpackPsw(popByte());
    advance(1);
}

void clrc() {
    cpu().C = 0;
    advance(1);
}

void setc() {
    cpu().C = 1;
    advance(1);
}

void notc() {
    // Relies on C being exactly 0 or 1.
    cpu().C ^= 1;
    advance(1);
}

void clrv() {
    cpu().V = 0;
    setStatusBit(psw::H, false);
    advance(1);
}

void clrp() {
    setStatusBit(psw::P, false);
    // P and directPage hold the same fact twice and must change together: packPsw reads the bit
    // from status, while the base is kept here.
    cpu().directPage = 0x0000;
    advance(1);
}

void setp() {
    setStatusBit(psw::P, true);
    cpu().directPage = 0x0100;
    advance(1);
}

// I has no effect of its own: the sound module has no interrupt source.
void ei() {
    setStatusBit(psw::I, true);
    advance(1);
}

void di() {
    setStatusBit(psw::I, false);
    advance(1);
}

void nop() {
    advance(1);
}

// A real SPC700 would halt here. Nothing could wake it again, so the program simply carries on.
void sleepOrStop() {
    advance(1);
}

// The template bodies are in this source file, so each form used elsewhere must be instantiated
// here or it will not link.
template void branch<Condition::Plus>();
template void branch<Condition::Minus>();
template void branch<Condition::OverflowClear>();
template void branch<Condition::OverflowSet>();
template void branch<Condition::CarryClear>();
template void branch<Condition::CarrySet>();
template void branch<Condition::NotZero>();
template void branch<Condition::Zero>();
template void branch<Condition::Always>();

template void branchOnBit<0, true>();
template void branchOnBit<1, true>();
template void branchOnBit<2, true>();
template void branchOnBit<3, true>();
template void branchOnBit<4, true>();
template void branchOnBit<5, true>();
template void branchOnBit<6, true>();
template void branchOnBit<7, true>();
template void branchOnBit<0, false>();
template void branchOnBit<1, false>();
template void branchOnBit<2, false>();
template void branchOnBit<3, false>();
template void branchOnBit<4, false>();
template void branchOnBit<5, false>();
template void branchOnBit<6, false>();
template void branchOnBit<7, false>();

template void cbne<Dp>();
template void cbne<DpX>();

template void tcall<0>();
template void tcall<1>();
template void tcall<2>();
template void tcall<3>();
template void tcall<4>();
template void tcall<5>();
template void tcall<6>();
template void tcall<7>();
template void tcall<8>();
template void tcall<9>();
template void tcall<10>();
template void tcall<11>();
template void tcall<12>();
template void tcall<13>();
template void tcall<14>();
template void tcall<15>();

template void push<A>();
template void push<X>();
template void push<Y>();
template void pop<A>();
template void pop<X>();
template void pop<Y>();

} // namespace tonvex::ops
