// SPDX-License-Identifier: MIT
#include "cpu/disassembler.h"

#include <cstdio>

namespace tonvex {

// Walks the opcode's operand pattern from left to right, replacing placeholders with formatted
// operand bytes; byte1 and byte2 go unused when the pattern has no placeholder for them.
std::string disassemble(uint16_t address, uint8_t opcode, uint8_t byte1, uint8_t byte2) {
    const OpcodeInfo& info = OpcodeInfoTable[opcode];
    const uint8_t bytes[2] = {byte1, byte2};
    // These two forms are encoded source first but written destination first, so their bytes are
    // taken in reverse: 12 34 under "dp,#imm" gives "$34,#$12".
    const bool destinationFirst = info.operands == "dp,dp" || info.operands == "dp,#imm";
    int used = 0; // operand bytes consumed so far
    auto nextByte = [&] { return bytes[destinationFirst ? 1 - used++ : used++]; };
    auto nextWord = [&] {
        const int at = used;
        used += 2;
        return bytes[at] | bytes[at + 1] << 8;
    };

    std::string text(info.mnemonic);
    if (!info.operands.empty()) text += ' ';
    std::string_view rest = info.operands;
    // Consumes the placeholder only on a match, so a failed test leaves the pattern intact for the
    // next one.
    auto take = [&](std::string_view placeholder) {
        if (!rest.starts_with(placeholder)) return false;
        rest.remove_prefix(placeholder.size());
        return true;
    };
    char field[16];
    while (!rest.empty()) {
        if (take("dp") || take("u")) {
            std::snprintf(field, sizeof field, "$%02X", nextByte());
        } else if (take("#imm")) {
            std::snprintf(field, sizeof field, "#$%02X", nextByte());
        } else if (take("!abs")) {
            std::snprintf(field, sizeof field, "!$%04X", nextWord());
        } else if (take("mem.bit")) {
            const int word = nextWord();
            // The low 13 bits are the address, the top 3 the bit number: $6123 gives "$0123.3".
            std::snprintf(field, sizeof field, "$%04X.%d", word & 0x1FFF, word >> 13);
        } else if (take("rel")) {
            // The signed displacement counts from the next instruction: at $0200, length 2, $FE
            // gives $0200. The mask below wraps the target to 16 bits.
            const int target = address + info.length + static_cast<int8_t>(nextByte());
            std::snprintf(field, sizeof field, "$%04X", target & 0xFFFF);
        } else {
            // Punctuation and register names are copied one character at a time, so each pass
            // shortens the pattern and the loop ends.
            field[0] = rest.front();
            field[1] = '\0';
            rest.remove_prefix(1);
        }
        text += field;
    }
    return text;
}

} // namespace tonvex
