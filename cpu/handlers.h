// The opcode handlers, by instruction family. Each template instance is the handler of one
// opcode, with its register, mode, bit or vector built in; the family sources define the
// templates and instantiate exactly the handlers that opcode_table.cpp puts in place.
#pragma once

#include "cpu/ops_common.h"

namespace tonvex::ops {

// ---- moves and 8-bit arithmetic (ops_data.cpp) ----

// Two-operand operations: result = op(destination, source), with the op's flags.
struct Or;
struct And;
struct Eor;
struct Cmp; // writes nothing
struct Adc;
struct Sbc;
// One-operand read-modify-write operations.
struct Asl;
struct Rol;
struct Lsr;
struct Ror;
struct Inc;
struct Dec;
struct Xcn;

// MOV Dest,Source: N and Z follow the value when Dest is A, X or Y.
template <class Dest, class Source> void mov();
// Reads Source, then Dest; writes Dest unless Op is Cmp.
template <class Op, class Dest, class Source> void alu();
// The (X),(Y) forms read offset X before offset Y.
template <class Op> void aluIndirectXY();
template <class Op, class Target> void modify();

// ---- control flow, stack and flags (ops_control.cpp) ----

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

template <Condition When> void branch();
template <int Bit, bool Set> void branchOnBit(); // BBS, BBC
template <class Mode> void cbne();
void dbnzDp();
void dbnzY();
void jmpAbs();
void jmpIndexed(); // JMP [!abs+X]
void call();
void pcall();
template <int N> void tcall();
void brk();
void ret();
void reti();
template <class Reg> void push();
void pushPsw();
template <class Reg> void pop();
void popPsw();
void clrc();
void setc();
void notc();
void clrv();
void clrp();
void setp();
void ei();
void di();
void nop(); // also $BE
void sleepOrStop();

// ---- bit, word, multiply/divide and decimal (ops_bit_word.cpp) ----

template <int Bit, bool Set> void set1(); // SET1, CLR1
template <bool Inverted> void or1();
template <bool Inverted> void and1();
void eor1();
void mov1ToCarry();
void mov1FromCarry();
void not1();
template <bool Set> void testBits();  // TSET1, TCLR1
template <int Delta> void stepWord(); // INCW, DECW
void movwLoad();
void movwStore();
void cmpw();
void addw();
void subw();
void mul();
void div();
void daa();

} // namespace tonvex::ops
