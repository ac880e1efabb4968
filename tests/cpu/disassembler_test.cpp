// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string_view>

#include "cpu/disassembler.h"

namespace {

using namespace tonvex;

TEST(Disassembler, PublishedNotationWithOperandsInPlace) {
    struct Case {
        uint16_t address;
        // Rows for shorter instructions list fewer bytes and the rest become 0. The disassembler
        // is handed three bytes whatever the length.
        uint8_t bytes[3];
        const char* text;
    };
    // Branch targets count from the next instruction: BBS at $0400 is 3 bytes long, so $0403 + $10
    // = $0413. BNE at $0000 has offset $80, which is -128, and $0002 - $80 wraps to $FF82. For
    // AND1 the word $FFFF splits into a 13-bit address, $1FFF, and bit number 7 in the top three
    // bits.
    const Case cases[] = {
        {0x0400, {0x09, 0x20, 0x10}, "OR $10,$20"}, // destination written first, encoded second
        {0x0400, {0x8F, 0x12, 0xF4}, "MOV $F4,#$12"},
        {0x0400, {0xE7, 0x21}, "MOV A,[$21+X]"},
        {0x0400, {0xF7, 0xFF}, "MOV A,[$FF]+Y"},
        {0x0400, {0xD5, 0x34, 0x12}, "MOV !$1234+X,A"},
        {0x0400, {0x03, 0xFD, 0x10}, "BBS $FD.0,$0413"},
        {0x0000, {0xD0, 0x80}, "BNE $FF82"},
        {0x0400, {0xDE, 0xF0, 0xFE}, "CBNE $F0+X,$0401"},
        {0x0400, {0x1F, 0xDE, 0xFF}, "JMP [!$FFDE+X]"},
        {0x0400, {0x6A, 0xFF, 0xFF}, "AND1 C,/$1FFF.7"},
        {0x0400, {0xCA, 0xF3, 0x00}, "MOV1 $00F3.0,C"},
        {0x0400, {0x4F, 0x20}, "PCALL $20"},
        {0x0400, {0xC1}, "TCALL 12"},
        {0x0400, {0xBA, 0x10}, "MOVW YA,$10"},
        {0x0400, {0xBF}, "MOV A,(X)+"},
        {0x0400, {0x00}, "NOP"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(disassemble(c.address, c.bytes[0], c.bytes[1], c.bytes[2]), c.text);
}

// Every length agrees with the operand placeholders: dp, #imm, rel and u take one byte,
// !abs and mem.bit two.
TEST(Disassembler, LengthsMatchTheOperandForms) {
    for (int op = 0; op < 256; ++op) {
        const OpcodeInfo& info = OpcodeInfoTable[op];
        int bytes = 1;
        for (std::string_view rest = info.operands; !rest.empty();) {
            // Characters outside a placeholder, such as commas, brackets and register names, add
            // no bytes and are skipped singly. In !abs+X, for example, !abs adds 2 and the rest
            // nothing, giving 3 with the opcode.
            int step = 1;
            for (auto [placeholder, size] : {std::pair{"dp", 1},
                                             {"#imm", 1},
                                             {"rel", 1},
                                             {"u", 1},
                                             {"!abs", 2},
                                             {"mem.bit", 2}}) {
                if (rest.starts_with(placeholder)) {
                    bytes += size;
                    step = static_cast<int>(std::string_view(placeholder).size());
                    break;
                }
            }
            rest.remove_prefix(step);
        }
        EXPECT_EQ(bytes, info.length) << info.mnemonic << " " << info.operands;
    }
}

} // namespace
