// SPDX-License-Identifier: MIT
// Branches, BBS/BBC, CBNE, DBNZ, jumps, calls and returns, PUSH and POP, the flag
// instructions, NOP, SLEEP and STOP.
#pragma once

#include "cpu/ops_common.h"

namespace tonvex::ops {

enum class Condition {
    Plus,
    Minus,
    OverflowClear,
    OverflowSet,
    CarryClear,
    CarrySet,
    NotZero,
    Zero,
    Always
};

template <Condition When> bool holds(const Cpu& r) {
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
inline void branchIf(Cpu& cpu, bool taken, int length, uint8_t rel) {
    if (taken)
        jumpTo(cpu, branchTarget(cpu, length, rel));
    else
        advance(cpu, length);
}

// TCALL and BRK vectors come from IplRam whatever bootRomEnabled says.
inline uint16_t iplVector(const Cpu& cpu, uint16_t address) {
    const uint8_t* at = cpu.emulation.module.IplRam + (address - kIplBase);
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

template <Condition When> void branch(Cpu& cpu) {
    branchIf(cpu, holds<When>(cpu), 2, operandByte(cpu, 1));
}

template <int Bit, bool Set> void branchOnBit(Cpu& cpu) {
    const uint8_t dp = operandByte(cpu, 1);
    const uint8_t rel = operandByte(cpu, 2);
    const bool bitSet = readDirect(cpu.emulation, cpu.directPage, dp) & (1 << Bit);
    branchIf(cpu, bitSet == Set, 3, rel);
}

template <class Mode> void cbne(Cpu& cpu) {
    const auto operand = Mode::locate(cpu);
    const uint8_t rel = operandByte(cpu, 2);
    branchIf(cpu, operand.read() != cpu.A, 3, rel);
}

inline void dbnzDp(Cpu& cpu) {
    const uint8_t dp = operandByte(cpu, 1);
    const uint8_t rel = operandByte(cpu, 2);
    // Tests the value it computed: a counter at $FD-$FF reads back 0 after the store.
    const uint8_t r = static_cast<uint8_t>(readDirect(cpu.emulation, cpu.directPage, dp) - 1);
    writeDirect(cpu.emulation, cpu.directPage, dp, r);
    branchIf(cpu, r != 0, 3, rel);
}

inline void dbnzY(Cpu& cpu) {
    --cpu.Y;
    branchIf(cpu, cpu.Y != 0, 2, operandByte(cpu, 1));
}

inline void jmpAbs(Cpu& cpu) {
    jumpTo(cpu, operandWord(cpu));
}

inline void jmpIndexed(Cpu& cpu) {
    const uint16_t at = static_cast<uint16_t>(operandWord(cpu) + cpu.X);
    const uint8_t lo = readMemory(cpu.emulation, at);
    const uint8_t hi = readMemory(cpu.emulation, static_cast<uint16_t>(at + 1));
    cpu.PC = static_cast<uint16_t>(lo | hi << 8);
}

inline void call(Cpu& cpu) {
    const uint16_t target = operandWord(cpu);
    pushWord(cpu, static_cast<uint16_t>(cpu.PC + 3));
    cpu.PC = target;
}

inline void pcall(Cpu& cpu) {
    const uint8_t u = operandByte(cpu, 1);
    pushWord(cpu, static_cast<uint16_t>(cpu.PC + 2));
    cpu.PC = static_cast<uint16_t>(0xFF00 + u);
}

template <int N> void tcall(Cpu& cpu) {
    pushWord(cpu, static_cast<uint16_t>(cpu.PC + 1));
    cpu.PC = iplVector(cpu, 0xFFDE - 2 * N);
}

inline void brk(Cpu& cpu) {
    pushWord(cpu, static_cast<uint16_t>(cpu.PC + 1));
    pushByte(cpu, packPsw(cpu));
    setStatusBit(cpu, psw::B, true);
    setStatusBit(cpu, psw::I, false);
    cpu.PC = iplVector(cpu, 0xFFE0);
}

inline void ret(Cpu& cpu) {
    cpu.PC = popWord(cpu);
}

inline void reti(Cpu& cpu) {
    unpackPsw(cpu, popByte(cpu));
    cpu.PC = popWord(cpu);
}

template <class Reg> void push(Cpu& cpu) {
    pushByte(cpu, Reg::locate(cpu).read());
    advance(cpu, 1);
}

inline void pushPsw(Cpu& cpu) {
    pushByte(cpu, packPsw(cpu));
    advance(cpu, 1);
}

template <class Reg> void pop(Cpu& cpu) {
    Reg::locate(cpu).write(popByte(cpu));
    advance(cpu, 1);
}

inline void popPsw(Cpu& cpu) {
    unpackPsw(cpu, popByte(cpu));
    advance(cpu, 1);
}

inline void clrc(Cpu& cpu) {
    cpu.C = 0;
    advance(cpu, 1);
}

inline void setc(Cpu& cpu) {
    cpu.C = 1;
    advance(cpu, 1);
}

inline void notc(Cpu& cpu) {
    cpu.C ^= 1;
    advance(cpu, 1);
}

inline void clrv(Cpu& cpu) {
    cpu.V = 0;
    setStatusBit(cpu, psw::H, false);
    advance(cpu, 1);
}

inline void clrp(Cpu& cpu) {
    setStatusBit(cpu, psw::P, false);
    cpu.directPage = 0x0000;
    advance(cpu, 1);
}

inline void setp(Cpu& cpu) {
    setStatusBit(cpu, psw::P, true);
    cpu.directPage = 0x0100;
    advance(cpu, 1);
}

// I has no effect of its own: the sound module has no interrupt source.
inline void ei(Cpu& cpu) {
    setStatusBit(cpu, psw::I, true);
    advance(cpu, 1);
}

inline void di(Cpu& cpu) {
    setStatusBit(cpu, psw::I, false);
    advance(cpu, 1);
}

inline void nop(Cpu& cpu) {
    advance(cpu, 1);
}

// A real SPC700 would halt here. Nothing could wake it again, so the program simply carries on.
inline void sleepOrStop(Cpu& cpu) {
    advance(cpu, 1);
}

} // namespace tonvex::ops
