// SPDX-License-Identifier: MIT
// SET1/CLR1, the carry-and-bit instructions, TSET1/TCLR1, the 16-bit instructions, MUL, DIV
// and DAA, with the results where this processor departs from the published SPC700.
#include "cpu/cpu.h"
#include "instruction_cases.h"
#include "support/module.h"

namespace {

using namespace tonvex;
using tonvex::test::InstructionCase;
using tonvex::test::runCases;

// This DSP register is cleared by a read. The MOV1 case below depends on that: finding $00 here
// afterwards shows that the bit came through the $F3 port and not from the RAM byte at $00F3.
constexpr uint8_t kEndx = 0x7C;
constexpr uint8_t kPlainRegister = 0x0A; // reads and stores plainly; $0B likewise

// A row holds a title, the instruction bytes, a setup run before them and a check run after. Most
// rows work by contrast: the state is chosen so that the likely wrong behaviour leaves a different
// value. Counters at $FD and $FF serve as read detectors, because a read sets them to zero. The
// three-byte bit instructions pack their operand as a 13-bit address with the bit number in the
// top three bits.
TEST(BitWordOps, BitInstructionsReadOnlyWhenTheyMust) {
    const InstructionCase cases[] = {
        {"SET1 $FD.0 leaves counter 0 cleared by its read",
         {0x02, 0xFD},
         [](SoundModule& m) { m.SoundRam[0xFD] = 0x06; },
         [](const SoundModule& m) { EXPECT_EQ(m.SoundRam[0xFD], 0x00); }},
        {"CLR1 $10.5 clears bit 5 only and no flag",
         {0xB2, 0x10},
         [](SoundModule& m) {
             // All bits start set so that a wrong mask shows: $FF without bit 5 ($20) is $DF. The
             // $80 in nzResult, which means N, must survive because the instruction leaves the
             // flags alone.
             m.SoundRam[0x10] = 0xFF;
             m.cpu.nzResult = 0x80;
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.SoundRam[0x10], 0xDF);
             EXPECT_EQ(m.cpu.nzResult, 0x80);
         }},
        {"OR1 C,$0100.0 with C = 0 and the bit set gives C = 1",
         {0x0A, 0x00, 0x01},
         [](SoundModule& m) { m.SoundRam[0x0100] = 0x01; },
         [](const SoundModule& m) { EXPECT_EQ(m.cpu.C, 1); }},
        {"OR1 C,$00FD.0 with C = 1 does not read: counter 0 keeps its value",
         {0x0A, 0xFD, 0x00},
         [](SoundModule& m) {
             // With C already 1 the OR cannot change it, so the operand must not be fetched. A
             // fetch would clear the counter, and $03 would become $00.
             m.cpu.C = 1;
             m.SoundRam[0xFD] = 0x03;
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.cpu.C, 1);
             EXPECT_EQ(m.SoundRam[0xFD], 0x03);
         }},
        {"AND1 C,/$00FD.0 with C = 0 does not read",
         {0x6A, 0xFD, 0x00},
         [](SoundModule& m) { m.SoundRam[0xFD] = 0x03; },
         [](const SoundModule& m) {
             // Same shortcut for AND: C = 0 settles the result, so the counter must not be read
             // and keeps $03.
             EXPECT_EQ(m.cpu.C, 0);
             EXPECT_EQ(m.SoundRam[0xFD], 0x03);
         }},
        {"AND1 C,/$1FFF.7 (bytes FF FF) with C = 1 and bit 7 set gives C = 0",
         {0x6A, 0xFF, 0xFF},
         [](SoundModule& m) {
             m.cpu.C = 1;
             // Operand $FFFF splits into bit 7 and address $1FFF. The set bit is inverted to 0, so
             // C becomes 0. The zero byte at $FFFF is a decoy: using the unmasked address would
             // invert a clear bit and leave C = 1.
             m.SoundRam[0x1FFF] = 0x80;
             m.SoundRam[0xFFFF] = 0x00;
         },
         [](const SoundModule& m) { EXPECT_EQ(m.cpu.C, 0); }},
        {"MOV1 C,$00F3.7 (bytes F3 E0) takes the bit from dspRead",
         {0xAA, 0xF3, 0xE0},
         [](SoundModule& m) {
             // $F2 selects the DSP register that an access to $F3 reaches, so it must be set
             // before the instruction runs.
             m.SoundRam[0xF2] = kEndx;
             m.dsp.registers[kEndx] = 0x80;
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.cpu.C, 1);
             EXPECT_EQ(m.dsp.registers[kEndx], 0x00);
         }},
        {"MOV1 $00F3.0,C reads the DSP register and writes it back with the bit",
         {0xCA, 0xF3, 0x00},
         [](SoundModule& m) {
             m.cpu.C = 1;
             m.SoundRam[0xF2] = kPlainRegister;
             // Storing one bit is a read, a change and a write, here all through the port: $F0
             // with bit 0 set from C gives $F1. The other seven bits survive only if the read went
             // to the DSP register too.
             m.dsp.registers[kPlainRegister] = 0xF0;
         },
         [](const SoundModule& m) { EXPECT_EQ(m.dsp.registers[kPlainRegister], 0xF1); }},
        {"NOT1 $1234.3 inverts bit 3 and leaves C",
         {0xEA, 0x34, 0x72},
         [](SoundModule& m) {
             // Operand $7234 is bit 3 of $1234, and $0F with $08 flipped is $07. C starts at 1 so
             // that an instruction storing its result in C would be noticed.
             m.cpu.C = 1;
             m.SoundRam[0x1234] = 0x0F;
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.SoundRam[0x1234], 0x07);
             EXPECT_EQ(m.cpu.C, 1);
         }},
        {"EOR1 C,$0020.6 with C = 1 and the bit set gives C = 0",
         {0x8A, 0x20, 0xC0},
         [](SoundModule& m) {
             m.cpu.C = 1;
             m.SoundRam[0x0020] = 0x40;
         },
         [](const SoundModule& m) { EXPECT_EQ(m.cpu.C, 0); }},
        {"TSET1 sets the bits of A; N and Z from (old memory AND A)",
         {0x0E, 0x00, 0x10},
         [](SoundModule& m) {
             // $F0 OR $0F stores $FF, while $F0 AND $0F is 0 and sets Z. A flag rule based on A
             // minus memory would give $0F - $F0 = $1F, which is not zero, so the values tell the
             // two rules apart.
             m.cpu.A = 0x0F;
             m.SoundRam[0x1000] = 0xF0;
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.SoundRam[0x1000], 0xFF);
             EXPECT_EQ(m.cpu.nzResult, 0x00);
             EXPECT_EQ(m.cpu.A, 0x0F);
         }},
        {"TCLR1 clears the bits of A; N from (old memory AND A)",
         {0x4E, 0x00, 0x10},
         [](SoundModule& m) {
             // $80 AND $81 is $80, so N is set although the stored byte becomes $00. A minus
             // memory would be $01 with N clear, and flags taken from the stored byte would show
             // Z.
             m.cpu.A = 0x81;
             m.SoundRam[0x1000] = 0x80;
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.SoundRam[0x1000], 0x00);
             EXPECT_EQ(m.cpu.nzResult, 0x80);
         }},
    };
    runCases(cases);
}

TEST(BitWordOps, WordInstructions) {
    const InstructionCase cases[] = {
        {"INCW $FF takes its high byte from offset $00 of the same page",
         {0x3A, 0xFF},
         [](SoundModule& m) {
             // P puts the direct page at $0100, so the word has its low byte at $01FF and wraps to
             // $0100 for the high one: $12FF + 1 = $1300. The $77 at $0200 shows whether the
             // address ran on into the next page instead.
             unpackPsw(test::live().cpu, psw::P);
             m.SoundRam[0x01FF] = 0xFF;
             m.SoundRam[0x0100] = 0x12;
             m.SoundRam[0x0200] = 0x77;
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.SoundRam[0x01FF], 0x00);
             EXPECT_EQ(m.SoundRam[0x0100], 0x13);
             EXPECT_EQ(m.SoundRam[0x0200], 0x77);
         }},
        {"INCW $FF in page 0: counter 2 is read (cleared), the high byte is $00",
         {0x3A, 0xFF},
         [](SoundModule& m) {
             m.SoundRam[0xFF] = 0x0F;
             m.SoundRam[0x00] = 0x12;
         },
         [](const SoundModule& m) {
             // The read returns $0F and clears the counter. The new low byte, $10, is then written
             // to $FF but does not stay there, so the counter still shows $00.
             EXPECT_EQ(m.SoundRam[0xFF], 0x00);
             EXPECT_EQ(m.SoundRam[0x00], 0x12); // $120F + 1
         }},
        {"INCW of $FFFF gives $0000 with Z set, N clear",
         {0x3A, 0x10},
         [](SoundModule& m) { m.SoundRam[0x10] = m.SoundRam[0x11] = 0xFF; },
         [](const SoundModule& m) {
             EXPECT_EQ(m.SoundRam[0x10], 0x00);
             EXPECT_EQ(m.SoundRam[0x11], 0x00);
             EXPECT_EQ(m.cpu.nzResult, 0x00);
         }},
        {"DECW of $0000 gives $FFFF with N set, Z clear",
         {0x1A, 0x10},
         [](SoundModule&) {},
         [](const SoundModule& m) {
             // The empty setup relies on RAM starting at zero, so the word is $0000 and the
             // decrement borrows through both bytes.
             EXPECT_EQ(m.SoundRam[0x10], 0xFF);
             EXPECT_EQ(m.SoundRam[0x11], 0xFF);
             EXPECT_EQ(packPsw(test::live().cpu) & (psw::N | psw::Z), psw::N);
         }},
        {"INCW $F2 reads both bytes before writing: the high byte goes to the new register",
         {0x3A, 0xF2},
         [](SoundModule& m) {
             // The low byte is the register number itself, and the high byte is the content of
             // that register. Writing $0B to $F2 first moves the selection, so $12 lands in
             // register $0B. Reading the high byte after that write would fetch register $0B
             // instead of the $12 set up here.
             m.SoundRam[0xF2] = kPlainRegister;
             m.dsp.registers[kPlainRegister] = 0x12;
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.SoundRam[0xF2], kPlainRegister + 1); // $120A + 1
             EXPECT_EQ(m.dsp.registers[kPlainRegister + 1], 0x12);
             EXPECT_EQ(m.dsp.registers[kPlainRegister], 0x12);
         }},
        {"MOVW YA,dp of $8000: N set, Z clear",
         {0xBA, 0x10},
         [](SoundModule& m) { m.SoundRam[0x11] = 0x80; },
         [](const SoundModule& m) {
             // The flags describe the whole word: a zero low byte in A must not set Z while Y is
             // $80.
             EXPECT_EQ(m.cpu.Y, 0x80);
             EXPECT_EQ(m.cpu.A, 0x00);
             EXPECT_EQ(packPsw(test::live().cpu) & (psw::N | psw::Z), psw::N);
         }},
        {"MOVW YA,dp of $0000: Z set",
         {0xBA, 0x10},
         [](SoundModule& m) { m.cpu.A = m.cpu.Y = 0x55; },
         [](const SoundModule&) {
             EXPECT_EQ(packPsw(test::live().cpu) & (psw::N | psw::Z), psw::Z);
         }},
        {"MOVW $FC,YA writes without reading: counter 0 keeps its value",
         {0xDA, 0xFC},
         [](SoundModule& m) {
             m.cpu.A = 0x40;
             m.cpu.Y = 0x09;
             m.SoundRam[0xFD] = 0x05;
         },
         [](const SoundModule& m) {
             // The low byte sets the period of timer 2 as well as the RAM byte. Y goes to $FD,
             // where neither a clearing read nor the written $09 may show, so $05 remains.
             EXPECT_EQ(m.SoundRam[0xFC], 0x40);
             EXPECT_EQ(m.timers[2].period, 0x40);
             EXPECT_EQ(m.SoundRam[0xFD], 0x05);
         }},
        {"ADDW $7FFF + $0001 gives $8000: V = 1, C = 0, H = 0, N = 1",
         {0x7A, 0x10},
         [](SoundModule& m) {
             // H and C start set to show that the instruction replaces them. Adding the incoming
             // carry would give $8001. A carry does leave bit 11 in this sum, yet H is expected
             // clear.
             unpackPsw(test::live().cpu, psw::H | psw::C);
             m.cpu.Y = 0x7F;
             m.cpu.A = 0xFF;
             m.SoundRam[0x10] = 0x01;
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.cpu.Y, 0x80);
             EXPECT_EQ(m.cpu.A, 0x00);
             EXPECT_EQ(packPsw(test::live().cpu) & (psw::N | psw::V | psw::H | psw::Z | psw::C),
                       psw::N | psw::V);
         }},
        {"SUBW $0080 - $0001 gives $007F: C = 1, V = 0, H = 1",
         {0x9A, 0x10},
         [](SoundModule& m) {
             m.cpu.A = 0x80;
             m.SoundRam[0x10] = 0x01;
         },
         [](const SoundModule& m) {
             // Together with the next row this fixes H in both directions. Neither subtraction
             // borrows from bit 12, yet H ends set here and clear there, so H is not simply the
             // absence of that borrow.
             EXPECT_EQ(m.cpu.A, 0x7F);
             EXPECT_EQ(m.cpu.Y, 0x00);
             EXPECT_EQ(packPsw(test::live().cpu) & (psw::N | psw::V | psw::H | psw::Z | psw::C),
                       psw::H | psw::C);
         }},
        {"SUBW $1234 - $0034 gives $1200 with H = 0",
         {0x9A, 0x10},
         [](SoundModule& m) {
             unpackPsw(test::live().cpu, psw::H);
             m.cpu.Y = 0x12;
             m.cpu.A = 0x34;
             m.SoundRam[0x10] = 0x34;
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.cpu.Y, 0x12);
             EXPECT_EQ(m.cpu.A, 0x00);
             EXPECT_EQ(packPsw(test::live().cpu) & psw::H, 0);
         }},
        {"CMPW with equal values: Z = 1, C = 1, YA unchanged",
         {0x5A, 0x10},
         [](SoundModule& m) {
             m.cpu.Y = 0xAB;
             m.cpu.A = 0xCD;
             m.SoundRam[0x10] = 0xCD;
             m.SoundRam[0x11] = 0xAB;
         },
         [](const SoundModule& m) {
             // Equal words differ by zero, which gives Z, and need no borrow, which gives C = 1. Y
             // and A are checked because the difference must be dropped, not stored.
             EXPECT_EQ(m.cpu.nzResult, 0x00);
             EXPECT_EQ(m.cpu.C, 1);
             EXPECT_EQ(m.cpu.Y, 0xAB);
             EXPECT_EQ(m.cpu.A, 0xCD);
         }},
    };
    runCases(cases);
}

TEST(BitWordOps, MulDivDaa) {
    struct Case {
        uint8_t opcode;
        uint8_t y, a, x, psw;
        uint8_t wantY, wantA, wantPsw; // compared on N, V, H, Z, C
    };
    constexpr uint8_t NV = psw::N | psw::V;
    // MUL takes Z from the full product: 2 * 3 leaves Y = 0 but is not zero. DIV splits YA by X:
    // $1234 / $10 is $123 remainder 4, so Y = $04 and A keeps $23 with V clear. DAA adds $06 and
    // then $60 where needed: $9A becomes $A0, then $100, leaving $00 with C set.
    const Case cases[] = {
        {0xCF, 0x00, 0x05, 0, 0, 0x00, 0x00, psw::Z},               // MUL: zero product
        {0xCF, 0x02, 0x03, 0, 0, 0x00, 0x06, 0},                    // MUL: Y = 0 but Z clear
        {0xCF, 0x10, 0x10, 0, 0, 0x01, 0x00, 0},                    // MUL: $0100
        {0xCF, 0xFF, 0xFF, 0, psw::C, 0xFE, 0x01, psw::N | psw::C}, // MUL: C unchanged
        {0x9E, 0x12, 0x34, 0x10, 0, 0x04, 0x23, 0},                 // DIV: quotient $123 keeps $23
        {0x9E, 0x00, 0x07, 0x02, psw::V | psw::H, 0x01, 0x03, psw::H}, // DIV: V cleared
        {0x9E, 0x12, 0x34, 0x00, 0, 0xFF, 0xFF, NV},                   // DIV by zero
        {0xDF, 0x00, 0x0F, 0, 0, 0x00, 0x15, 0},                       // DAA
        {0xDF, 0x00, 0x9A, 0, 0, 0x00, 0x00, psw::Z | psw::C},
        {0xDF, 0x00, 0xFF, 0, 0, 0x00, 0x65, psw::C},
        {0xDF, 0x00, 0x12, 0, psw::H | psw::C, 0x00, 0x12, psw::H}, // incoming C, H ignored
    };
    constexpr uint8_t compared = psw::N | psw::V | psw::H | psw::Z | psw::C;
    for (const Case& c : cases) {
        // Rows share one live module, so it is cleared first to keep registers and flags of the
        // previous row out of this one.
        test::clearModule();
        SoundModule& m = test::livePlayer().module;
        m.SoundRam[0x0400] = c.opcode;
        m.cpu.PC = 0x0400;
        unpackPsw(test::live().cpu, c.psw);
        m.cpu.Y = c.y;
        m.cpu.A = c.a;
        m.cpu.X = c.x;
        SCOPED_TRACE(test::disassembleAt(0x0400) + " with Y,A,X = " + std::to_string(c.y) + "," +
                     std::to_string(c.a) + "," + std::to_string(c.x));
        executeInstruction(test::livePlayer());
        EXPECT_EQ(m.cpu.Y, c.wantY);
        EXPECT_EQ(m.cpu.A, c.wantA);
        EXPECT_EQ(packPsw(test::live().cpu) & compared, c.wantPsw);
        // MUL, DIV and DAA are one byte long, so PC moves from $0400 to $0401 in every row,
        // division by zero included.
        EXPECT_EQ(m.cpu.PC, 0x0401);
    }
}

} // namespace
