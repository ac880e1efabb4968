// SPDX-License-Identifier: MIT
// The dispatch table, laid out like the published SPC700 opcode map: row = high nibble,
// column = low nibble. $00/$BE share NOP and $EF/$FF share SLEEP/STOP: 254 distinct handlers.
// It is the one list of opcodes: its entries instantiate the handler templates of the three
// families. Only the interpreter includes it: the loop there needs each entry as a constant to
// expand the handlers in place, and it holds the one definition of the table that cpu.h declares.
#pragma once

#include "cpu/cpu.h"
#include "cpu/ops_bit_word.h"
#include "cpu/ops_control.h"
#include "cpu/ops_data.h"

namespace tonvex {

namespace {
using namespace ops;
using enum Condition;
constexpr bool Set = true, Clear = false;      // SET1/CLR1, BBS/BBC, TSET1/TCLR1
constexpr bool Plain = false, Inverted = true; // OR1 and AND1 with mem.bit or /mem.bit
} // namespace

// clang-format off
constexpr OpcodeHandler OpcodeTable[256] = {
//       X0                     X1         X2             X3                    X4              X5               X6               X7                 X8                  X9                  XA              XB               XC               XD              XE               XF
/* 0X */ nop,                   tcall<0>,  set1<0,Set>,   branchOnBit<0,Set>,   alu<Or,A,Dp>,   alu<Or,A,Abs>,   alu<Or,A,IndX>,  alu<Or,A,DpXInd>,  alu<Or,A,Imm>,      alu<Or,DpDst,Dp>,   or1<Plain>,     modify<Asl,Dp>,  modify<Asl,Abs>, pushPsw,        testBits<Set>,   brk,
/* 1X */ branch<Plus>,          tcall<1>,  set1<0,Clear>, branchOnBit<0,Clear>, alu<Or,A,DpX>,  alu<Or,A,AbsX>,  alu<Or,A,AbsY>,  alu<Or,A,DpIndY>,  alu<Or,DpDst,Imm>,  aluIndirectXY<Or>,  stepWord<-1>,   modify<Asl,DpX>, modify<Asl,A>,   modify<Dec,X>,  alu<Cmp,X,Abs>,  jmpIndexed,
/* 2X */ clrp,                  tcall<2>,  set1<1,Set>,   branchOnBit<1,Set>,   alu<And,A,Dp>,  alu<And,A,Abs>,  alu<And,A,IndX>, alu<And,A,DpXInd>, alu<And,A,Imm>,     alu<And,DpDst,Dp>,  or1<Inverted>,  modify<Rol,Dp>,  modify<Rol,Abs>, push<A>,        cbne<Dp>,        branch<Always>,
/* 3X */ branch<Minus>,         tcall<3>,  set1<1,Clear>, branchOnBit<1,Clear>, alu<And,A,DpX>, alu<And,A,AbsX>, alu<And,A,AbsY>, alu<And,A,DpIndY>, alu<And,DpDst,Imm>, aluIndirectXY<And>, stepWord<+1>,   modify<Rol,DpX>, modify<Rol,A>,   modify<Inc,X>,  alu<Cmp,X,Dp>,   call,
/* 4X */ setp,                  tcall<4>,  set1<2,Set>,   branchOnBit<2,Set>,   alu<Eor,A,Dp>,  alu<Eor,A,Abs>,  alu<Eor,A,IndX>, alu<Eor,A,DpXInd>, alu<Eor,A,Imm>,     alu<Eor,DpDst,Dp>,  and1<Plain>,    modify<Lsr,Dp>,  modify<Lsr,Abs>, push<X>,        testBits<Clear>, pcall,
/* 5X */ branch<OverflowClear>, tcall<5>,  set1<2,Clear>, branchOnBit<2,Clear>, alu<Eor,A,DpX>, alu<Eor,A,AbsX>, alu<Eor,A,AbsY>, alu<Eor,A,DpIndY>, alu<Eor,DpDst,Imm>, aluIndirectXY<Eor>, cmpw,           modify<Lsr,DpX>, modify<Lsr,A>,   mov<X,A>,       alu<Cmp,Y,Abs>,  jmpAbs,
/* 6X */ clrc,                  tcall<6>,  set1<3,Set>,   branchOnBit<3,Set>,   alu<Cmp,A,Dp>,  alu<Cmp,A,Abs>,  alu<Cmp,A,IndX>, alu<Cmp,A,DpXInd>, alu<Cmp,A,Imm>,     alu<Cmp,DpDst,Dp>,  and1<Inverted>, modify<Ror,Dp>,  modify<Ror,Abs>, push<Y>,        dbnzDp,          ret,
/* 7X */ branch<OverflowSet>,   tcall<7>,  set1<3,Clear>, branchOnBit<3,Clear>, alu<Cmp,A,DpX>, alu<Cmp,A,AbsX>, alu<Cmp,A,AbsY>, alu<Cmp,A,DpIndY>, alu<Cmp,DpDst,Imm>, aluIndirectXY<Cmp>, addw,           modify<Ror,DpX>, modify<Ror,A>,   mov<A,X>,       alu<Cmp,Y,Dp>,   reti,
/* 8X */ setc,                  tcall<8>,  set1<4,Set>,   branchOnBit<4,Set>,   alu<Adc,A,Dp>,  alu<Adc,A,Abs>,  alu<Adc,A,IndX>, alu<Adc,A,DpXInd>, alu<Adc,A,Imm>,     alu<Adc,DpDst,Dp>,  eor1,           modify<Dec,Dp>,  modify<Dec,Abs>, mov<Y,Imm>,     popPsw,          mov<DpDst,Imm>,
/* 9X */ branch<CarryClear>,    tcall<9>,  set1<4,Clear>, branchOnBit<4,Clear>, alu<Adc,A,DpX>, alu<Adc,A,AbsX>, alu<Adc,A,AbsY>, alu<Adc,A,DpIndY>, alu<Adc,DpDst,Imm>, aluIndirectXY<Adc>, subw,           modify<Dec,DpX>, modify<Dec,A>,   mov<X,SP>,      div,             modify<Xcn,A>,
/* AX */ ei,                    tcall<10>, set1<5,Set>,   branchOnBit<5,Set>,   alu<Sbc,A,Dp>,  alu<Sbc,A,Abs>,  alu<Sbc,A,IndX>, alu<Sbc,A,DpXInd>, alu<Sbc,A,Imm>,     alu<Sbc,DpDst,Dp>,  mov1ToCarry,    modify<Inc,Dp>,  modify<Inc,Abs>, alu<Cmp,Y,Imm>, pop<A>,          mov<IndXInc,A>,
/* BX */ branch<CarrySet>,      tcall<11>, set1<5,Clear>, branchOnBit<5,Clear>, alu<Sbc,A,DpX>, alu<Sbc,A,AbsX>, alu<Sbc,A,AbsY>, alu<Sbc,A,DpIndY>, alu<Sbc,DpDst,Imm>, aluIndirectXY<Sbc>, movwLoad,       modify<Inc,DpX>, modify<Inc,A>,   mov<SP,X>,      nop,             mov<A,IndXInc>,
/* CX */ di,                    tcall<12>, set1<6,Set>,   branchOnBit<6,Set>,   mov<Dp,A>,      mov<Abs,A>,      mov<IndX,A>,     mov<DpXInd,A>,     alu<Cmp,X,Imm>,     mov<Abs,X>,         mov1FromCarry,  mov<Dp,Y>,       mov<Abs,Y>,      mov<X,Imm>,     pop<X>,          mul,
/* DX */ branch<NotZero>,       tcall<13>, set1<6,Clear>, branchOnBit<6,Clear>, mov<DpX,A>,     mov<AbsX,A>,     mov<AbsY,A>,     mov<DpIndY,A>,     mov<Dp,X>,          mov<DpY,X>,         movwStore,      mov<DpX,Y>,      modify<Dec,Y>,   mov<A,Y>,       cbne<DpX>,       daa,
/* EX */ clrv,                  tcall<14>, set1<7,Set>,   branchOnBit<7,Set>,   mov<A,Dp>,      mov<A,Abs>,      mov<A,IndX>,     mov<A,DpXInd>,     mov<A,Imm>,         mov<X,Abs>,         not1,           mov<Y,Dp>,       mov<Y,Abs>,      notc,           pop<Y>,          sleepOrStop,
/* FX */ branch<Zero>,          tcall<15>, set1<7,Clear>, branchOnBit<7,Clear>, mov<A,DpX>,     mov<A,AbsX>,     mov<A,AbsY>,     mov<A,DpIndY>,     mov<X,Dp>,          mov<X,DpY>,         mov<DpDst,Dp>,  mov<Y,DpX>,      modify<Inc,Y>,   mov<Y,A>,       dbnzY,           sleepOrStop,
};
// clang-format on

} // namespace tonvex
