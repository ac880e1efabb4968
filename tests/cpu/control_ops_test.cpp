// SPDX-License-Identifier: MIT
// Branches, the stack with its $00FF word rule, calls and vectors, PSW packing, NOP/SLEEP/STOP,
// and the shape of the dispatch table.
#include <set>

#include "cpu/cpu.h"
#include "instruction_cases.h"
#include "support/module.h"

namespace {

using namespace tonvex;
using tonvex::test::InstructionCase;
using tonvex::test::runCases;

// PC alone tells whether a branch was taken. Unless a row gives another address, code starts at
// $0400, so a two-byte branch falls through to $0402 and a three-byte one to $0403. The offset is
// signed and counts from that next address: $FE is -2, hence $0402 - 2 = $0400.
TEST(ControlOps, BranchTargetsAndConditions) {
    // The two rows with their own start address check that PC wraps at 16 bits: $0002 - $80 gives
    // $FF82, and $FFF2 + $7F gives $0071.
    const InstructionCase cases[] = {
        {"BRA with rel $FE branches to itself",
         {0x2F, 0xFE},
         [](SoundModule&) {},
         [](const SoundModule& m) { EXPECT_EQ(m.cpu.PC, 0x0400); }},
        {"BNE at $0000 with rel $80 goes to $FF82",
         {0xD0, 0x80},
         [](SoundModule& m) { m.cpu.nzResult = 1; },
         [](const SoundModule& m) { EXPECT_EQ(m.cpu.PC, 0xFF82); },
         0x0000},
        {"BRA at $FFF0 with rel $7F goes to $0071",
         {0x2F, 0x7F},
         [](SoundModule&) {},
         [](const SoundModule& m) { EXPECT_EQ(m.cpu.PC, 0x0071); },
         0xFFF0},
        {"BEQ not taken goes on by 2 and changes no flag",
         {0xF0, 0x10},
         [](SoundModule&) { unpackPsw(test::live().cpu, psw::N | psw::C | psw::V); },
         [](const SoundModule& m) {
             // Comparing the whole PSW, with flags set beforehand, shows that testing a condition
             // does not disturb it.
             EXPECT_EQ(m.cpu.PC, 0x0402);
             EXPECT_EQ(packPsw(test::live().cpu), psw::N | psw::C | psw::V);
         }},
        {"BMI is taken on N (from an image that also had Z set)",
         {0x30, 0x10},
         [](SoundModule&) { unpackPsw(test::live().cpu, psw::N | psw::Z); },
         [](const SoundModule& m) { EXPECT_EQ(m.cpu.PC, 0x0412); }},
        {"BBS $FD.0 clears counter 0 as a side effect and writes nothing back",
         {0x03, 0xFD, 0x10},
         [](SoundModule& m) { m.SoundRam[0xFD] = 0x01; },
         [](const SoundModule& m) {
             // The bit is tested on the value read, which was 1, so the branch goes to $0403 + $10
             // = $0413 even though the read has already cleared the counter.
             EXPECT_EQ(m.SoundRam[0xFD], 0x00);
             EXPECT_EQ(m.cpu.PC, 0x0413);
         }},
        {"with P set, BBC $FD.0 reads plain RAM $01FD",
         {0x13, 0xFD, 0x10},
         [](SoundModule& m) {
             unpackPsw(test::live().cpu, psw::P);
             // The two bytes differ in bit 0. Reading $00FD would find it set, clear the counter
             // and not branch; reading $01FD finds it clear and branches.
             m.SoundRam[0x00FD] = 0x01;
             m.SoundRam[0x01FD] = 0x02;
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.SoundRam[0x00FD], 0x01);
             EXPECT_EQ(m.cpu.PC, 0x0413);
         }},
        {"BBC $10.7 tests bit 7 only",
         {0xF3, 0x10, 0x10},
         [](SoundModule& m) { m.SoundRam[0x10] = 0x7F; },
         [](const SoundModule& m) { EXPECT_EQ(m.cpu.PC, 0x0413); }},
        {"CBNE $F0+X with X = $13 reads offset $03",
         {0xDE, 0xF0, 0x10},
         [](SoundModule& m) {
             // $F0 + $13 is $103, which wraps to offset $03 within the page. The byte there equals
             // A, so there is no branch. The different byte at $0103 would cause one if the sum
             // were not wrapped.
             m.cpu.X = 0x13;
             m.cpu.A = 0x44;
             m.SoundRam[0x0003] = 0x44;
             m.SoundRam[0x0103] = 0x00;
         },
         [](const SoundModule& m) { EXPECT_EQ(m.cpu.PC, 0x0403); }},
        {"DBNZ Y with Y = 1 falls through with Y = 0",
         {0xFE, 0x10},
         [](SoundModule& m) { m.cpu.Y = 1; },
         [](const SoundModule& m) {
             // The decrement comes before the test: 1 becomes 0, which ends the loop.
             EXPECT_EQ(m.cpu.Y, 0);
             EXPECT_EQ(m.cpu.PC, 0x0402);
         }},
        {"DBNZ Y with Y = 0 branches with Y = $FF and changes no flag",
         {0xFE, 0x10},
         [](SoundModule& m) { m.cpu.nzResult = 0; },
         [](const SoundModule& m) {
             // Y = 0 wraps to $FF, which is not zero, so a loop entered with 0 runs 256 times.
             // nzResult stays 0 because the decrement does not set flags.
             EXPECT_EQ(m.cpu.Y, 0xFF);
             EXPECT_EQ(m.cpu.PC, 0x0412);
             EXPECT_EQ(m.cpu.nzResult, 0);
         }},
        {"DBNZ $FD branches on its own result: counter 5 reads, clears and branches",
         {0x6E, 0xFD, 0x10},
         [](SoundModule& m) { m.SoundRam[0xFD] = 0x05; },
         [](const SoundModule& m) {
             // The branch uses the computed 5 - 1 = 4. Testing the byte at $FD again after the
             // write would find 0 and fall through.
             EXPECT_EQ(m.SoundRam[0xFD], 0x00);
             EXPECT_EQ(m.cpu.PC, 0x0413);
         }},
        {"DBNZ $FD with counter 1 falls through",
         {0x6E, 0xFD, 0x10},
         [](SoundModule& m) { m.SoundRam[0xFD] = 0x01; },
         [](const SoundModule& m) { EXPECT_EQ(m.cpu.PC, 0x0403); }},
    };
    runCases(cases);
}

// A pushed or pulled word lies at $0100 + SP - 1, with SP as it is before the push or after the
// pull. For SP = $00 that is $00FF, so the word straddles pages 0 and 1. Single bytes instead stay
// within $0100-$01FF, with SP wrapping at 8 bits.
TEST(ControlOps, StackWrapsAndTheWordRuleAt00FF) {
    const InstructionCase cases[] = {
        {"CALL with SP = $00 stores the low byte at $00FF, the high byte at $0100",
         {0x3F, 0x00, 0x20},
         [](SoundModule& m) { m.cpu.SP = 0x00; },
         [](const SoundModule& m) {
             // The return address is $0403, just past the three-byte CALL. $01FF must stay zero,
             // since that is where a stack wrapping byte by byte would put the low half.
             EXPECT_EQ(m.SoundRam[0x00FF], 0x03);
             EXPECT_EQ(m.SoundRam[0x0100], 0x04);
             EXPECT_EQ(m.SoundRam[0x01FF], 0x00);
             EXPECT_EQ(m.cpu.SP, 0xFE);
             EXPECT_EQ(m.cpu.PC, 0x2000);
         }},
        {"RET with SP = $FE reads $00FF and $0100 and leaves SP = $00",
         {0x6F},
         [](SoundModule& m) {
             m.cpu.SP = 0xFE;
             m.SoundRam[0x00FF] = 0x34;
             m.SoundRam[0x0100] = 0x12;
             // Decoy: a pull that stayed within page 1 would take $99 as the low byte and return
             // to $1299.
             m.SoundRam[0x01FF] = 0x99;
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.cpu.PC, 0x1234);
             EXPECT_EQ(m.cpu.SP, 0x00);
         }},
        {"CALL then RET from SP = $00 returns after the CALL",
         {0x3F, 0x00, 0x20},
         [](SoundModule& m) {
             m.cpu.SP = 0x00;
             // A RET is placed at the call target, and the row runs two instructions. It shows
             // that push and pull agree on the straddling word, which the separate rows cannot
             // show.
             m.SoundRam[0x2000] = 0x6F;
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.cpu.PC, 0x0403);
             EXPECT_EQ(m.cpu.SP, 0x00);
         },
         0x0400,
         2},
        {"PCALL $20 pushes PC+2 and jumps to $FF20",
         {0x4F, 0x20},
         [](SoundModule& m) { m.cpu.SP = 0x80; },
         [](const SoundModule& m) {
             EXPECT_EQ(m.cpu.PC, 0xFF20);
             // PCALL is two bytes long, so $0402 is pushed: $04 at $0180, $02 at $017F below it,
             // and SP drops by two to $7E.
             EXPECT_EQ(m.SoundRam[0x017F], 0x02);
             EXPECT_EQ(m.SoundRam[0x0180], 0x04);
             EXPECT_EQ(m.cpu.SP, 0x7E);
         }},
        {"PUSH A with SP = $00 stores at $0100 and leaves SP = $FF",
         {0x2D},
         [](SoundModule& m) {
             m.cpu.SP = 0x00;
             m.cpu.A = 0x5A;
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.SoundRam[0x0100], 0x5A);
             EXPECT_EQ(m.cpu.SP, 0xFF);
         }},
        {"POP A with SP = $FF reads $0100 and leaves SP = $00, flags alone",
         {0xAE},
         [](SoundModule& m) {
             m.cpu.SP = 0xFF;
             m.cpu.nzResult = 0x80;
             // SP is raised before the read, so $FF wraps to $00 and the byte comes from $0100.
             // The $77 at $0000 would turn up if the address left page 1. The popped zero must not
             // set Z, hence the $80 kept in nzResult.
             m.SoundRam[0x0100] = 0x00;
             m.SoundRam[0x0000] = 0x77;
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.cpu.A, 0x00);
             EXPECT_EQ(m.cpu.SP, 0x00);
             EXPECT_EQ(m.cpu.nzResult, 0x80);
         }},
        {"the stack ignores the port rules: PUSH at SP = $F3 writes RAM $01F3 only",
         {0x4D},
         [](SoundModule& m) {
             unpackPsw(test::live().cpu, psw::P);
             m.cpu.SP = 0xF3;
             m.cpu.X = 0x66;
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.SoundRam[0x01F3], 0x66);
             // Had the push been treated as a write to $F3, the $66 would be in the selected DSP
             // register.
             EXPECT_EQ(m.dsp.registers[0x00], 0x00);
         }},
    };
    runCases(cases);
}

// The rows start with SP = $EF, so the first pull reads $01F0 and the first push writes $01EF. N
// and Z share one value, nzResult: zero means Z and bit 7 means N. An image with both set
// therefore cannot be held as it stands, and N wins.
TEST(ControlOps, PswImageThroughTheStack) {
    // In the PUSH PSW row, the instructions between push and pop clear C, V with H, and P, then
    // load zero into A, which clears N and sets Z. The final match with $FD can thus come only
    // from the pulled image.
    const InstructionCase cases[] = {
        {"POP PSW of $82: N set, Z clear (BMI taken, BEQ not)",
         {0x8E},
         [](SoundModule& m) { m.SoundRam[0x01F0] = 0x82; },
         [](const SoundModule& m) {
             EXPECT_EQ(m.cpu.nzResult & 0x80, 0x80);
             EXPECT_NE(m.cpu.nzResult, 0);
         }},
        {"POP PSW of $02: Z set, N clear",
         {0x8E},
         [](SoundModule& m) { m.SoundRam[0x01F0] = 0x02; },
         [](const SoundModule& m) { EXPECT_EQ(m.cpu.nzResult, 0); }},
        {"POP PSW of $20 moves the direct page to $0100",
         {0x8E},
         [](SoundModule& m) { m.SoundRam[0x01F0] = 0x20; },
         [](const SoundModule& m) { EXPECT_EQ(m.cpu.directPage, 0x0100); }},
        {"RETI of an image with P clear moves the direct page to $0000",
         {0x7F},
         [](SoundModule& m) {
             unpackPsw(test::live().cpu, psw::P);
             // RETI pulls the flags first, then the low and high bytes of PC, so three bytes take
             // SP from $EF to $F2.
             m.SoundRam[0x01F0] = 0x00;
             m.SoundRam[0x01F1] = 0x34;
             m.SoundRam[0x01F2] = 0x12;
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.cpu.directPage, 0x0000);
             EXPECT_EQ(m.cpu.PC, 0x1234);
             EXPECT_EQ(m.cpu.SP, 0xF2);
         }},
        {"PUSH PSW then POP PSW restores every flag",
         {0x0D, 0x60, 0xE0, 0x20, 0xE8, 0x00, 0x8E},
         [](SoundModule&) {
             unpackPsw(test::live().cpu, 0xFD);
         }, // all but Z: N and Z cannot both be held
         [](const SoundModule& m) {
             EXPECT_EQ(packPsw(test::live().cpu), 0xFD);
             EXPECT_EQ(m.cpu.directPage, 0x0100);
         },
         0x0400,
         6},
        {"BRK pushes PC+1 and the PSW from before, sets B, clears I, jumps via $FFE0",
         {0x0F},
         [](SoundModule& m) {
             unpackPsw(test::live().cpu, psw::I | psw::C);
             // IplRam starts at $FFC0, so index $20 is $FFE0. The decoy at index $1E would change
             // the low byte of the target to $EE if BRK used that vector.
             m.IplRam[0x20] = 0x00;
             m.IplRam[0x21] = 0x30;
             m.IplRam[0x1E] = 0xEE; // TCALL 0's vector, not used by BRK
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.cpu.PC, 0x3000);
             EXPECT_EQ(m.SoundRam[0x01EF], 0x04);
             EXPECT_EQ(m.SoundRam[0x01EE], 0x01);
             EXPECT_EQ(m.SoundRam[0x01ED], psw::I | psw::C);
             EXPECT_EQ(m.cpu.SP, 0xEC);
             EXPECT_EQ(packPsw(test::live().cpu), psw::B | psw::C);
         }},
        {"BRK then RETI returns after BRK with the flags from before",
         {0x0F},
         [](SoundModule& m) {
             unpackPsw(test::live().cpu, psw::I | psw::V | psw::N);
             m.IplRam[0x20] = 0x00;
             m.IplRam[0x21] = 0x30;
             m.SoundRam[0x3000] = 0x7F;
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.cpu.PC, 0x0401);
             EXPECT_EQ(m.cpu.SP, 0xEF);
             EXPECT_EQ(packPsw(test::live().cpu), psw::I | psw::V | psw::N);
         },
         0x0400,
         2},
    };
    runCases(cases);
}

// TCALL n takes its vector from $FFDE - 2n, so TCALL 0 uses IplRam index $1E and TCALL 15 uses
// $FFC0, index $00. Unlike an ordinary read such as the JMP pointer fetch, the TCALL lookup uses
// IplRam even while the boot ROM is enabled.
TEST(ControlOps, VectorsComeFromIplRam) {
    const InstructionCase cases[] = {
        {"TCALL 0 uses $FFDE/$FFDF of IplRam even with the boot ROM on",
         {0x01},
         [](SoundModule& m) {
             m.bootRomEnabled = 1;
             m.IplRam[0x1E] = 0x78;
             m.IplRam[0x1F] = 0x56;
         },
         [](const SoundModule& m) {
             EXPECT_EQ(m.cpu.PC, 0x5678);
             EXPECT_EQ(m.SoundRam[0x01EE], 0x01);
             EXPECT_EQ(m.SoundRam[0x01EF], 0x04);
         }},
        {"TCALL 15 uses $FFC0/$FFC1",
         {0xF1},
         [](SoundModule& m) {
             m.IplRam[0x00] = 0x22;
             m.IplRam[0x01] = 0x11;
         },
         [](const SoundModule& m) { EXPECT_EQ(m.cpu.PC, 0x1122); }},
        {"JMP [!$FFDE+X] reads the boot ROM image while it is enabled",
         {0x1F, 0xDE, 0xFF},
         [](SoundModule& m) {
             // The same setup as for TCALL 0 must give a different target here: the pointer comes
             // from IplRom, and the $5678 in IplRam has to be ignored.
             m.bootRomEnabled = 1;
             m.IplRam[0x1E] = 0x78;
             m.IplRam[0x1F] = 0x56;
         },
         [](const SoundModule& m) { EXPECT_EQ(m.cpu.PC, IplRom[0x1E] | IplRom[0x1F] << 8); }},
        {"JMP [!$1000+X] adds X before reading the pointer",
         {0x1F, 0x00, 0x10},
         [](SoundModule& m) {
             // The pointer is read from $1000 + 4 = $1004, low byte first, giving $ABCD. X is not
             // added to the pointer's value.
             m.cpu.X = 0x04;
             m.SoundRam[0x1004] = 0xCD;
             m.SoundRam[0x1005] = 0xAB;
         },
         [](const SoundModule& m) { EXPECT_EQ(m.cpu.PC, 0xABCD); }},
    };
    runCases(cases);
}

TEST(ControlOps, NopSleepStopAndDasOnlyAdvancePc) {
    // $BE is DAS, which shares the behaviour of NOP here: it must not adjust A.
    for (uint8_t opcode : {0x00, 0xBE, 0xEF, 0xFF}) {
        test::clearModule();
        SoundModule& m = test::livePlayer().module;
        m.SoundRam[0x0400] = opcode;
        m.cpu.PC = 0x0400;
        // $E9 sets N, V, P, H and C. With H and C set and A = $9A, a working decimal adjustment
        // would change A, so an unchanged A is a real test for DAS.
        unpackPsw(test::live().cpu, 0xE9);
        m.cpu.A = 0x9A;
        m.cpu.X = 0x12;
        m.cpu.Y = 0x34;
        // The copy is taken after the setup and before execution, so SP is compared with whatever
        // the cleared module holds.
        const CpuRegisters before = m.cpu;
        SCOPED_TRACE(test::disassembleAt(0x0400));
        executeInstruction(test::livePlayer());
        EXPECT_EQ(m.cpu.PC, 0x0401);
        EXPECT_EQ(m.cpu.A, before.A);
        EXPECT_EQ(m.cpu.X, before.X);
        EXPECT_EQ(m.cpu.Y, before.Y);
        EXPECT_EQ(m.cpu.SP, before.SP);
        EXPECT_EQ(packPsw(test::live().cpu), 0xE9);
    }
}

// One entry per opcode byte makes 256, and the two shared pairs, $00 with $BE and $EF with $FF,
// bring the distinct count to 254. A handler entered twice by mistake lowers the count. Handlers
// are compared by address, so a linker that merges identical functions would lower it too.
TEST(ControlOps, OpcodeTableHas254DistinctHandlers) {
    const std::set<OpcodeHandler> distinct(std::begin(OpcodeTable), std::end(OpcodeTable));
    EXPECT_EQ(distinct.size(), 254u);
    EXPECT_EQ(OpcodeTable[0x00], OpcodeTable[0xBE]);
    EXPECT_EQ(OpcodeTable[0xEF], OpcodeTable[0xFF]);
    EXPECT_NE(OpcodeTable[0x00], OpcodeTable[0xEF]);
}

} // namespace
