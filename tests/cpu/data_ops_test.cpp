// SPDX-License-Identifier: MIT
// Moves and 8-bit arithmetic: the I/O port side effects and their order, the addressing-mode
// wraps, and the flags where this processor is easy to get wrong.
#include "cpu/cpu.h"
#include "instruction_cases.h"
#include "support/module.h"

namespace {

using namespace tonvex;
using tonvex::test::InstructionCase;
using tonvex::test::runCases;

// dspRead of ENDX returns it and clears it, which shows that the read reached the DSP.
constexpr uint8_t kEndx = 0x7C;
// A DSP register that reads and stores plainly.
constexpr uint8_t kPlainRegister = 0x0A;

// Access order shows up here through reads that change state. Reading ENDX or a timer counter
// clears it, so an extra read, a missing read or a swapped order leaves a different value behind.
TEST(DataOps, PortSideEffectsHappenOnceInOperandOrder) {
    const InstructionCase cases[] = {
        {"INC $F3 reads the DSP register and writes it back plus 1",
         {0xAB, 0xF3},
         [](SoundModule& m) {
             // The byte at $F2 selects which DSP register an access to $F3 reaches, so it has to
             // be set before the instruction runs.
             m.SoundRam[0xF2] = kPlainRegister;
             m.dsp.registers[kPlainRegister] = 0x05;
             // $77 marks the RAM byte under the port. A read taken from RAM would give $78 instead
             // of $06, and a store landing there would overwrite the marker.
             m.SoundRam[0xF3] = 0x77;
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.dsp.registers[kPlainRegister], 0x06);
             EXPECT_EQ(m.SoundRam[0xF3], 0x77);
         }},
        {"INC $FD: the read clears counter 0, the store is ignored",
         {0xAB, 0xFD},
         [](SoundModule& m) { m.SoundRam[0xFD] = 0x07; },
         [](const SoundModule& m) {
             EXPECT_EQ(m.SoundRam[0xFD], 0x00);
             // nzResult keeps the last result, from which N and Z are derived. $07 + 1 = $08 shows
             // that INC worked on the value the counter held before the read cleared it.
             EXPECT_EQ(m.cpu.nzResult, 0x08);
         }},
        {"INC $F4 starts from the input port and sends the result to the output port",
         {0xAB, 0xF4},
         [](SoundModule& m) { m.SoundRam[0xF4] = 0x10; },
         [](const SoundModule& m) {
             // Input and output ports share an address but not storage: reads of $F4 come from
             // SoundRam, writes go to outputPorts[0]. So $10 + 1 = $11 appears in the output port
             // and the input byte stays $10.
             EXPECT_EQ(m.outputPorts[0], 0x11);
             EXPECT_EQ(m.SoundRam[0xF4], 0x10);
         }},
        {"MOV $F4,#$12 sets output port 0; a later read still sees the input port",
         {0x8F, 0x12, 0xF4, 0xE4, 0xF4},
         [](SoundModule& m) { m.SoundRam[0xF4] = 0x99; },
         [](const SoundModule& m) {
             EXPECT_EQ(m.outputPorts[0], 0x12);
             // The second instruction, MOV A,$F4, loads the input byte $99 and not the $12 just
             // written.
             EXPECT_EQ(m.cpu.A, 0x99);
         },
         0x0400,
         2},
        {"MOV $FD,$10 stores without reading its destination: counter 0 keeps its value",
         {0xFA, 0x10, 0xFD},
         [](SoundModule& m) {
             m.SoundRam[0x10] = 0x44;
             // A nonzero counter reveals a stray read, which would leave 0, as well as a store
             // that took effect, which would leave $44.
             m.SoundRam[0xFD] = 0x05;
         },
         [](const SoundModule& m) { EXPECT_EQ(m.SoundRam[0xFD], 0x05); }},
        {"MOV $F3,$F3 passes the dspRead result to dspWrite",
         {0xFA, 0xF3, 0xF3},
         [](SoundModule& m) {
             m.SoundRam[0xF2] = kPlainRegister;
             m.dsp.registers[kPlainRegister] = 0x3C;
             // If the source were fetched from RAM, the DSP register would end up as $77 instead
             // of keeping $3C.
             m.SoundRam[0xF3] = 0x77;
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.dsp.registers[kPlainRegister], 0x3C);
             EXPECT_EQ(m.SoundRam[0xF3], 0x77);
         }},
        {"OR $FD,$10: the destination counter is cleared by its read and stays 0",
         {0x09, 0x10, 0xFD},
         [](SoundModule& m) {
             m.SoundRam[0x10] = 0x01;
             // The read returns $09 and clears the counter. The result $09 | $01 = $09 is then
             // dropped like other stores to this address, so 0 remains.
             m.SoundRam[0xFD] = 0x09;
         },
         [](const SoundModule& m) { EXPECT_EQ(m.SoundRam[0xFD], 0x00); }},
        {"CMP $F3,$F3 reads the source (first operand byte) before the destination",
         {0x69, 0xF3, 0xF3},
         [](SoundModule& m) {
             m.SoundRam[0xF2] = kEndx;
             m.dsp.registers[kEndx] = 0x5A;
         },
         [](const SoundModule& m) {
             // destination (read second, ENDX already cleared) 0 minus source $5A
             EXPECT_EQ(m.cpu.C, 0);
             // $00 - $5A wraps to $A6 with a borrow, hence C = 0. In the opposite order the
             // subtraction would be $5A - $00, giving $5A and C = 1.
             EXPECT_EQ(m.cpu.nzResult, 0xA6);
             EXPECT_EQ(m.dsp.registers[kEndx], 0x00);
         }},
        {"CMP (X),(Y) reads offset X before offset Y",
         {0x79},
         [](SoundModule& m) {
             m.SoundRam[0xF2] = kEndx;
             m.dsp.registers[kEndx] = 0x5A;
             // Both pointers name the same port, so the order of the two reads decides the result.
             // Here the left operand, through X, is read first and gets $5A; the read through Y
             // then finds ENDX at 0. This is the reverse of the direct page form above.
             m.cpu.X = 0xF3;
             m.cpu.Y = 0xF3;
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.cpu.C, 1); // $5A - 0
             EXPECT_EQ(m.cpu.nzResult, 0x5A);
         }},
        {"CLR1 $F1.7 hands the control value with bit 7 cleared to the control register",
         {0xF2, 0xF1},
         [](SoundModule& m) {
             // $F2 is the opcode in this program and $F1 the operand. The instruction reads $80
             // back from $F1, clears bit 7 and writes $00.
             m.SoundRam[0xF1] = 0x80;
             m.bootRomEnabled = 1;
         },
         [](const SoundModule& m) {
             // Bit 7 of the value written to $F1 switches the boot ROM, so the rewritten byte has
             // to act as a control write and not just change RAM.
             EXPECT_EQ(m.bootRomEnabled, 0);
             EXPECT_EQ(m.SoundRam[0xF1], 0x00);
         }},
        {"with P set, INC $F3 reads the DSP and stores the result in RAM $01F3",
         {0xAB, 0xF3},
         [](SoundModule& m) {
             unpackPsw(test::live().cpu, psw::P);
             m.SoundRam[0xF2] = kEndx;
             m.dsp.registers[kEndx] = 0x41;
             m.SoundRam[0x01F3] = 0x99;
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.SoundRam[0x01F3], 0x42);
             EXPECT_EQ(m.dsp.registers[kEndx], 0x00);
         }},
        {"with P set, MOV A,$FD reads RAM $01FD and clears no counter",
         {0xE4, 0xFD},
         [](SoundModule& m) {
             // P moves the direct page from $0000 to $0100. Offset $FD then means $01FD, and the
             // counter at $00FD has to keep its $03.
             unpackPsw(test::live().cpu, psw::P);
             m.SoundRam[0x00FD] = 0x03;
             m.SoundRam[0x01FD] = 0x66;
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.cpu.A, 0x66);
             EXPECT_EQ(m.SoundRam[0x00FD], 0x03);
             EXPECT_EQ(m.SoundRam[0x01FD], 0x66);
         }},
        {"with P set, MOV $F1,A is a plain store to $01F1",
         {0xC4, 0xF1},
         [](SoundModule& m) {
             unpackPsw(test::live().cpu, psw::P);
             // Writing $00 to the real control register would switch the boot ROM off, so
             // bootRomEnabled staying 1 proves the write went elsewhere. The $AA at $01F1 makes
             // the stored 0 visible.
             m.cpu.A = 0x00;
             m.SoundRam[0xF1] = 0x80;
             m.bootRomEnabled = 1;
             m.SoundRam[0x01F1] = 0xAA;
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.SoundRam[0x01F1], 0x00);
             EXPECT_EQ(m.bootRomEnabled, 1);
         }},
        {"MOV A,!$00F3 reads the DSP whatever the direct page",
         {0xE5, 0xF3, 0x00},
         [](SoundModule& m) {
             // An absolute operand carries its own high byte, here $00, so setting P must not turn
             // $00F3 into $01F3.
             unpackPsw(test::live().cpu, psw::P);
             m.SoundRam[0xF2] = kEndx;
             m.dsp.registers[kEndx] = 0x81;
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.cpu.A, 0x81);
             EXPECT_EQ(m.dsp.registers[kEndx], 0x00);
         }},
        {"MOV A,!$01F3 is plain RAM",
         {0xE5, 0xF3, 0x01},
         [](SoundModule& m) {
             m.SoundRam[0xF2] = kEndx;
             m.dsp.registers[kEndx] = 0x81;
             m.SoundRam[0x01F3] = 0x24;
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.cpu.A, 0x24);
             // ENDX keeping $81 shows that the port is recognised by the full 16-bit address and
             // not by its low byte $F3.
             EXPECT_EQ(m.dsp.registers[kEndx], 0x81);
         }},
        {"MOV A,[$F3+X] takes its pointer from RAM $F3/$F4 without reaching the DSP",
         {0xE7, 0xF3},
         [](SoundModule& m) {
             m.SoundRam[0xF2] = kEndx;
             m.dsp.registers[kEndx] = 0x81;
             // The pointer is stored low byte first, so $34 and $12 give $1234. Fetching it
             // through the port would take $81 as the low byte and clear ENDX as well.
             m.SoundRam[0xF3] = 0x34;
             m.SoundRam[0xF4] = 0x12;
             m.SoundRam[0x1234] = 0x5E;
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.cpu.A, 0x5E);
             EXPECT_EQ(m.dsp.registers[kEndx], 0x81);
         }},
        {"MOV A,[$20]+Y whose pointer is $00F3 reads the DSP",
         {0xF7, 0x20},
         [](SoundModule& m) {
             m.SoundRam[0xF2] = kEndx;
             m.dsp.registers[kEndx] = 0x81;
             // Only the low byte is set: the high byte at $21 has to be 0 for the pointer to be
             // $00F3, and Y has to be 0. Unlike the pointer fetch, the data read does go through
             // the port.
             m.SoundRam[0x20] = 0xF3;
         },
         [](const SoundModule& m) { EXPECT_EQ(m.cpu.A, 0x81); }},
        {"MOV A,(X)+ at X = $FF reads (and clears) counter 2 and leaves X = 0",
         {0xBF},
         [](SoundModule& m) {
             // The counter is read at $00FF before X is incremented. X is 8 bits wide, so $FF + 1
             // becomes $00.
             m.cpu.X = 0xFF;
             m.SoundRam[0xFF] = 0x0C;
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.cpu.A, 0x0C);
             EXPECT_EQ(m.SoundRam[0xFF], 0x00);
             EXPECT_EQ(m.cpu.X, 0x00);
         }},
        {"MOV !$FFC0,A goes to IplRam; the boot ROM still answers reads",
         {0xC5, 0xC0, 0xFF, 0xE5, 0xC0, 0xFF},
         [](SoundModule& m) {
             m.bootRomEnabled = 1;
             m.cpu.A = 0x55;
             m.SoundRam[0xFFC0] = 0x11;
         },
         [](const SoundModule& m) {
             // $FFC0 is the first address of the boot ROM area, hence index 0. The store goes to
             // IplRam and leaves the $11 in SoundRam alone.
             EXPECT_EQ(m.IplRam[0], 0x55);
             EXPECT_EQ(m.SoundRam[0xFFC0], 0x11);
             // The second instruction reads the same address while the ROM is enabled, so A
             // changes from the $55 just stored to the first ROM byte.
             EXPECT_EQ(m.cpu.A, IplRom[0]);
         },
         0x0400,
         2},
    };
    runCases(cases);
}

TEST(DataOps, AddressingModesWrapAsDesigned) {
    const InstructionCase cases[] = {
        {"MOV A,$F0+X with X = $20 reads offset $10",
         {0xF4, 0xF0},
         [](SoundModule& m) {
             // $F0 + $20 = $110 is cut to 8 bits, giving offset $10. The $99 at $0110 catches a
             // sum that carries into the next page.
             m.cpu.X = 0x20;
             m.SoundRam[0x0010] = 0x42;
             m.SoundRam[0x0110] = 0x99;
         },
         [](const SoundModule& m) { EXPECT_EQ(m.cpu.A, 0x42); }},
        {"with P set, MOV A,$F0+X with X = $20 reads $0110",
         {0xF4, 0xF0},
         [](SoundModule& m) {
             // The offset still wraps to $10, and the page base $0100 is added afterwards: $0100 +
             // $10 = $0110.
             unpackPsw(test::live().cpu, psw::P);
             m.cpu.X = 0x20;
             m.SoundRam[0x0010] = 0x42;
             m.SoundRam[0x0110] = 0x99;
         },
         [](const SoundModule& m) { EXPECT_EQ(m.cpu.A, 0x99); }},
        {"MOV A,!$FFF0+X with X = $20 reads $0010",
         {0xF5, 0xF0, 0xFF},
         [](SoundModule& m) {
             // Absolute indexing wraps at 16 bits: $FFF0 + $20 = $10010, which is cut to $0010.
             m.cpu.X = 0x20;
             m.SoundRam[0x0010] = 0x42;
         },
         [](const SoundModule& m) { EXPECT_EQ(m.cpu.A, 0x42); }},
        {"MOV A,[$30]+Y with pointer $FFF0 and Y = $20 reads $0010",
         {0xF7, 0x30},
         [](SoundModule& m) {
             m.cpu.Y = 0x20;
             // The pointer bytes $F0 and $FF form $FFF0. Y is added to the pointer after it is
             // loaded, and that sum wraps at 16 bits to $0010.
             m.SoundRam[0x30] = 0xF0;
             m.SoundRam[0x31] = 0xFF;
             m.SoundRam[0x0010] = 0x42;
         },
         [](const SoundModule& m) { EXPECT_EQ(m.cpu.A, 0x42); }},
        {"MOV A,[$F0+X] with dp+X = $FF takes the pointer from $00FF and $0100",
         {0xE7, 0xF0},
         [](SoundModule& m) {
             m.cpu.X = 0x0F;
             m.SoundRam[0x00FF] = 0x34;
             m.SoundRam[0x0100] = 0x12;
             // The pointer's second byte comes from the next 16-bit address, $0100, and does not
             // wrap inside the page. Taking it from $0000 would give the pointer $5634 instead of
             // $1234.
             m.SoundRam[0x0000] = 0x56;
             m.SoundRam[0x1234] = 0x42;
         },
         [](const SoundModule& m) { EXPECT_EQ(m.cpu.A, 0x42); }},
        {"with P set, MOV A,[$FF]+Y takes the pointer from $01FF and $0200",
         {0xF7, 0xFF},
         [](SoundModule& m) {
             unpackPsw(test::live().cpu, psw::P);
             m.SoundRam[0x01FF] = 0x34;
             m.SoundRam[0x0200] = 0x12;
             // This is the byte a wrap inside page 1 would pick up, giving $5634. The expected
             // pointer crosses into page 2.
             m.SoundRam[0x0100] = 0x56;
             m.SoundRam[0x1234] = 0x42;
         },
         [](const SoundModule& m) { EXPECT_EQ(m.cpu.A, 0x42); }},
        {"with P set, MOV (X)+,A at X = $FF stores at $01FF and leaves X = 0, flags alone",
         {0xAF},
         [](SoundModule& m) {
             unpackPsw(test::live().cpu, psw::P);
             m.cpu.X = 0xFF;
             m.cpu.A = 0x00;
             // A is 0, so a store that updated the flags would change nzResult from $80 to $00.
             m.cpu.nzResult = 0x80;
             m.SoundRam[0x01FF] = 0x77;
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.SoundRam[0x01FF], 0x00);
             EXPECT_EQ(m.cpu.X, 0x00);
             EXPECT_EQ(m.cpu.nzResult, 0x80);
         }},
        {"OR $10,$20 (bytes 09 20 10) ORs offset $20 into offset $10",
         {0x09, 0x20, 0x10},
         [](SoundModule& m) {
             // The first operand byte is the source and the second the destination, the reverse of
             // the written order. $01 | $80 = $81 lands in $10 while $20 keeps its value.
             m.SoundRam[0x10] = 0x01;
             m.SoundRam[0x20] = 0x80;
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.SoundRam[0x10], 0x81);
             EXPECT_EQ(m.SoundRam[0x20], 0x80);
         }},
        {"SETP then MOV A,$10 reads $0110; CLRP then MOV X,$10 reads $0010",
         {0x40, 0xE4, 0x10, 0x20, 0xF8, 0x10},
         [](SoundModule& m) {
             // The same offset $10 holds a different value in each page, so A and X show which
             // page each of the two loads used.
             m.SoundRam[0x0010] = 0x11;
             m.SoundRam[0x0110] = 0x22;
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.cpu.A, 0x22);
             EXPECT_EQ(m.cpu.X, 0x11);
             EXPECT_EQ(m.cpu.directPage, 0x0000);
         },
         0x0400,
         4},
        {"MOV A,#imm at $FFFF takes its operand from $0000 and goes on at $0001",
         {0xE8},
         [](SoundModule& m) { m.SoundRam[0x0000] = 0x5A; },
         [](const SoundModule& m) {
             EXPECT_EQ(m.cpu.A, 0x5A);
             // Both the operand fetch and the step to the next instruction wrap at 16 bits: $FFFF
             // holds the opcode, $0000 the operand, and execution continues at $0001.
             EXPECT_EQ(m.cpu.PC, 0x0001);
         },
         0xFFFF},
    };
    runCases(cases);
}

// The arithmetic edge cases, with this processor's H: ADC and SBC always clear it.
TEST(DataOps, AdcSbcCmpFlags) {
    struct Case {
        uint8_t opcode; // ADC, SBC or CMP A,#imm
        uint8_t a, imm, carryIn;
        // For CMP, result is the unchanged A while the flags describe the difference: $10 - $20 =
        // $F0 sets N and clears C, yet A is still $10.
        uint8_t result, carry, overflow, negative, zero;
    };
    // In SBC a carry of 1 means no borrow, so it computes A - imm - (1 - C). $00 - $00 with C = 0
    // therefore gives $FF, and $80 - $01 with C = 1 gives $7F, where the sign change sets V.
    const Case cases[] = {
        {0x88, 0x7F, 0x01, 0, 0x80, 0, 1, 1, 0}, // ADC: signed overflow
        {0x88, 0x01, 0x0F, 0, 0x10, 0, 0, 0, 0}, // ADC: a half carry leaves H clear
        {0x88, 0x01, 0xFF, 1, 0x01, 1, 0, 0, 0}, // ADC: carry in and out
        {0xA8, 0x00, 0x01, 1, 0xFF, 0, 0, 1, 0}, // SBC: borrow
        {0xA8, 0x80, 0x01, 1, 0x7F, 1, 1, 0, 0}, // SBC: signed overflow
        {0xA8, 0x00, 0x00, 0, 0xFF, 0, 0, 1, 0}, // SBC: the borrow in alone
        {0x68, 0x10, 0x10, 0, 0x10, 1, 1, 0, 1}, // CMP equal; V untouched (was 1)
        {0x68, 0x10, 0x20, 1, 0x10, 0, 1, 1, 0}, // CMP below
    };
    for (const Case& c : cases) {
        test::clearModule();
        SoundModule& m = test::livePlayer().module;
        m.SoundRam[0x0400] = c.opcode;
        m.SoundRam[0x0401] = c.imm;
        m.cpu.PC = 0x0400;
        // H and V start set so that ADC and SBC have to clear them actively, and CMP has to leave
        // them. This replaces the whole flag state, so the row's carry is put in afterwards.
        unpackPsw(test::live().cpu, psw::H | psw::V);
        m.cpu.A = c.a;
        m.cpu.C = c.carryIn;
        SCOPED_TRACE(test::disassembleAt(0x0400) + " with A = " + std::to_string(c.a) +
                     ", C = " + std::to_string(c.carryIn));
        executeInstruction(test::livePlayer());
        // N and Z are held as nzResult while running. Packing turns them into status bits, so the
        // checks below also cover that conversion.
        const uint8_t image = packPsw(test::live().cpu);
        EXPECT_EQ(m.cpu.A, c.result);
        EXPECT_EQ(m.cpu.C, c.carry);
        EXPECT_EQ(m.cpu.V, c.overflow);
        EXPECT_EQ((image & psw::N) != 0, c.negative);
        EXPECT_EQ((image & psw::Z) != 0, c.zero);
        EXPECT_EQ(image & psw::H, c.opcode == 0x68 ? psw::H : 0); // CMP leaves H alone
    }
}

TEST(DataOps, ShiftsTransfersAndXcn) {
    const InstructionCase cases[] = {
        {"ROL A: $80 with C = 1 gives $01, C = 1",
         {0x3C},
         [](SoundModule& m) {
             // The old carry enters at bit 0 and bit 7 leaves into C: $80 shifts out completely,
             // and the incoming 1 becomes $01.
             m.cpu.A = 0x80;
             m.cpu.C = 1;
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.cpu.A, 0x01);
             EXPECT_EQ(m.cpu.C, 1);
         }},
        {"ROR A: $01 with C = 1 gives $80, C = 1, N",
         {0x7C},
         [](SoundModule& m) {
             // The mirror case: the old carry enters at bit 7, giving $80, and bit 0 leaves into
             // C.
             m.cpu.A = 0x01;
             m.cpu.C = 1;
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.cpu.A, 0x80);
             EXPECT_EQ(m.cpu.C, 1);
             EXPECT_EQ(m.cpu.nzResult, 0x80);
         }},
        {"LSR A: $01 gives 0, C = 1, Z",
         {0x5C},
         [](SoundModule& m) { m.cpu.A = 0x01; },
         [](const SoundModule& m) {
             EXPECT_EQ(m.cpu.A, 0x00);
             EXPECT_EQ(m.cpu.C, 1);
             EXPECT_EQ(m.cpu.nzResult, 0x00);
         }},
        {"INC A: $FF gives 0 with Z and leaves C",
         {0xBC},
         [](SoundModule& m) {
             m.cpu.A = 0xFF;
             // C starts at 1 so that an INC which cleared it would be noticed.
             m.cpu.C = 1;
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.cpu.A, 0x00);
             EXPECT_EQ(m.cpu.nzResult, 0x00);
             EXPECT_EQ(m.cpu.C, 1);
         }},
        {"XCN A: $12 gives $21",
         {0x9F},
         [](SoundModule& m) { m.cpu.A = 0x12; },
         [](const SoundModule& m) { EXPECT_EQ(m.cpu.A, 0x21); }},
        {"MOV X,SP with SP = 0 gives Z",
         {0x9D},
         [](SoundModule& m) { m.cpu.SP = 0x00; },
         [](const SoundModule& m) {
             EXPECT_EQ(m.cpu.X, 0x00);
             // Moving SP to X sets N and Z from the value moved, unlike the opposite transfer in
             // the next case.
             EXPECT_EQ(m.cpu.nzResult, 0x00);
         }},
        {"MOV SP,X changes no flag",
         {0xBD},
         [](SoundModule& m) {
             m.cpu.X = 0x00;
             // The value moved is 0, so a transfer that set flags would replace this $80 with $00.
             m.cpu.nzResult = 0x80;
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.cpu.SP, 0x00);
             EXPECT_EQ(m.cpu.nzResult, 0x80);
         }},
    };
    runCases(cases);
}

} // namespace
