// MOV in its byte forms, OR, AND, EOR, CMP, ADC, SBC, the shifts and rotates, INC, DEC, XCN.
#include <type_traits>

#include "cpu/handlers.h"

namespace tonvex::ops {

// The two-operand operations share one shape: apply sets the flags and returns the result, and
// writesResult tells alu and aluIndirectXY whether to store it. Or, And and Eor touch only N and
// Z.
struct Or {
    static constexpr bool writesResult = true;
    static uint8_t apply(uint8_t a, uint8_t b) {
        const uint8_t r = a | b;
        setNZ(r);
        return r;
    }
};

struct And {
    static constexpr bool writesResult = true;
    static uint8_t apply(uint8_t a, uint8_t b) {
        const uint8_t r = a & b;
        setNZ(r);
        return r;
    }
};

struct Eor {
    static constexpr bool writesResult = true;
    static uint8_t apply(uint8_t a, uint8_t b) {
        const uint8_t r = a ^ b;
        setNZ(r);
        return r;
    }
};

// A subtraction that keeps only its flags. C set means no borrow: 0x10 against 0x20 clears C and
// leaves 0xF0, so N is set, while equal values set both C and Z. V and H keep their values.
struct Cmp {
    static constexpr bool writesResult = false;
    static uint8_t apply(uint8_t a, uint8_t b) {
        cpu().C = a >= b ? 1 : 0;
        setNZ(static_cast<uint8_t>(a - b));
        // Returned only to fit the common signature. With writesResult false, the callers drop it.
        return a;
    }
};

// ADC and SBC compute no half carry: H is always cleared.
struct Adc {
    static constexpr bool writesResult = true;
    static uint8_t apply(uint8_t a, uint8_t b) {
        CpuRegisters& reg = cpu();
        // Kept wider than a byte so that the carry out of bit 7 is still visible in the test
        // against 0xFF.
        const unsigned t = a + b + reg.C;
        const uint8_t r = static_cast<uint8_t>(t);
        reg.C = t > 0xFF ? 1 : 0;
        // Signed overflow: the operands agree in sign and the result does not. 0x7F + 0x01 with C
        // = 0 gives 0x80, so V is set while C stays clear.
        reg.V = (~(a ^ b) & (a ^ r) & 0x80) ? 1 : 0;
        setStatusBit(psw::H, false);
        setNZ(r);
        return r;
    }
};

struct Sbc {
    static constexpr bool writesResult = true;
    static uint8_t apply(uint8_t a, uint8_t b) {
        CpuRegisters& reg = cpu();
        // C is an inverted borrow, so a clear C takes off one more: 0x10 - 0x10 with C = 0 gives
        // -1, stored as 0xFF with C clear. Code starting a fresh subtraction sets C first.
        const int t = a - b - (1 - reg.C);
        const uint8_t r = static_cast<uint8_t>(t);
        reg.C = t >= 0 ? 1 : 0;
        // Overflow needs operands of different sign and a result whose sign differs from a. 0x80 -
        // 0x01 with C = 1 gives 0x7F, so V is set and C stays set.
        reg.V = ((a ^ b) & (a ^ r) & 0x80) ? 1 : 0;
        setStatusBit(psw::H, false);
        setNZ(r);
        return r;
    }
};

// The one-operand operations are run by modify, which always stores the result, so they need no
// writesResult. Here the old bit 7 moves to C: 0x81 becomes 0x02 with C set.
struct Asl {
    static uint8_t apply(uint8_t m) {
        cpu().C = m >> 7;
        const uint8_t r = static_cast<uint8_t>(m << 1);
        setNZ(r);
        return r;
    }
};

struct Rol {
    static uint8_t apply(uint8_t m) {
        // The old C must enter bit 0 before the next line replaces it. 0x80 with C = 1 becomes
        // 0x01, and C is set again from the old bit 7.
        const uint8_t r = static_cast<uint8_t>(m << 1 | cpu().C);
        cpu().C = m >> 7;
        setNZ(r);
        return r;
    }
};

// A zero enters bit 7, so N always ends up clear. 0x01 becomes 0x00 with both C and Z set.
struct Lsr {
    static uint8_t apply(uint8_t m) {
        cpu().C = m & 1;
        const uint8_t r = m >> 1;
        setNZ(r);
        return r;
    }
};

struct Ror {
    static uint8_t apply(uint8_t m) {
        // The old C is used as bit 7 before being overwritten, so it has to be 0 or 1. 0x02 with C
        // = 1 becomes 0x81 and leaves C clear.
        const uint8_t r = static_cast<uint8_t>(m >> 1 | cpu().C << 7);
        cpu().C = m & 1;
        setNZ(r);
        return r;
    }
};

// Wraps from 0xFF to 0x00 and sets Z, but does not touch C, so a multi-byte addition can step its
// index or pointer between bytes without losing the carry.
struct Inc {
    static uint8_t apply(uint8_t m) {
        const uint8_t r = static_cast<uint8_t>(m + 1);
        setNZ(r);
        return r;
    }
};

// Wraps from 0x00 to 0xFF, which sets N. C is left alone here too.
struct Dec {
    static uint8_t apply(uint8_t m) {
        const uint8_t r = static_cast<uint8_t>(m - 1);
        setNZ(r);
        return r;
    }
};

// Swaps the two nibbles, and the cast drops the bits shifted past bit 7: 0x3C becomes 0xC3. N and
// Z follow the swapped byte.
struct Xcn {
    static uint8_t apply(uint8_t m) {
        const uint8_t r = static_cast<uint8_t>(m >> 4 | m << 4);
        setNZ(r);
        return r;
    }
};

template <class Dest, class Source> void mov() {
    // Both operands are named before either is accessed, so that a read with a side effect
    // cannot change the operand bytes the instruction still has to fetch.
    const auto source = Source::locate();
    const auto dest = Dest::locate();
    const uint8_t value = source.read();
    dest.write(value);
    // Only loads into A, X or Y set N and Z. Stores, memory-to-memory moves and the transfer into
    // SP leave them as they were.
    if constexpr (std::is_same_v<Dest, A> || std::is_same_v<Dest, X> || std::is_same_v<Dest, Y>)
        setNZ(value);
    // One byte for the opcode plus whatever each operand mode takes up.
    advance(1 + Dest::bytes + Source::bytes);
}

template <class Op, class Dest, class Source> void alu() {
    const auto source = Source::locate();
    const auto dest = Dest::locate();
    const uint8_t b = source.read();
    const uint8_t a = dest.read();
    const uint8_t r = Op::apply(a, b);
    // Skipped at compile time for Cmp, so comparing with a memory destination never writes to it.
    // That matters where a write does more than store a byte.
    if constexpr (Op::writesResult) dest.write(r);
    advance(1 + Dest::bytes + Source::bytes);
}

// Both operands are direct-page bytes addressed by registers, so there is nothing to fetch after
// the opcode and the length is 1. The result goes back to the byte X points at.
template <class Op> void aluIndirectXY() {
    const uint8_t x = cpu().X;
    const uint8_t a = readDirect(x);
    const uint8_t b = readDirect(cpu().Y);
    const uint8_t r = Op::apply(a, b);
    if constexpr (Op::writesResult) writeDirect(x, r);
    advance(1);
}

template <class Op, class Target> void modify() {
    const auto target = Target::locate();
    // The target is located once and used for both the read and the write, so both reach the same
    // place.
    target.write(Op::apply(target.read()));
    advance(1 + Target::bytes);
}

// Loads.
template void mov<A, Imm>();
template void mov<A, Dp>();
template void mov<A, DpX>();
template void mov<A, Abs>();
template void mov<A, AbsX>();
template void mov<A, AbsY>();
template void mov<A, IndX>();
template void mov<A, IndXInc>();
template void mov<A, DpXInd>();
template void mov<A, DpIndY>();
template void mov<X, Imm>();
template void mov<X, Dp>();
template void mov<X, DpY>();
template void mov<X, Abs>();
template void mov<Y, Imm>();
template void mov<Y, Dp>();
template void mov<Y, DpX>();
template void mov<Y, Abs>();
// Stores.
template void mov<Dp, A>();
template void mov<DpX, A>();
template void mov<Abs, A>();
template void mov<AbsX, A>();
template void mov<AbsY, A>();
template void mov<IndX, A>();
template void mov<IndXInc, A>();
template void mov<DpXInd, A>();
template void mov<DpIndY, A>();
template void mov<Dp, X>();
template void mov<DpY, X>();
template void mov<Abs, X>();
template void mov<Dp, Y>();
template void mov<DpX, Y>();
template void mov<Abs, Y>();
// Register transfers and memory to memory.
template void mov<A, X>();
template void mov<A, Y>();
template void mov<X, A>();
template void mov<Y, A>();
template void mov<X, SP>();
// Unlike the transfer from SP to X above, this one sets no flags.
template void mov<SP, X>();
// In these three-byte forms the SPC700 puts the source byte first. DpDst is the destination
// wherever the source has an operand byte of its own.
template void mov<DpDst, Dp>();
template void mov<DpDst, Imm>();

// OR, AND, EOR, CMP, ADC and SBC, each in twelve forms.
template void alu<Or, A, Dp>();
template void alu<Or, A, Abs>();
template void alu<Or, A, IndX>();
template void alu<Or, A, DpXInd>();
template void alu<Or, A, Imm>();
template void alu<Or, DpDst, Dp>();
template void alu<Or, A, DpX>();
template void alu<Or, A, AbsX>();
template void alu<Or, A, AbsY>();
template void alu<Or, A, DpIndY>();
template void alu<Or, DpDst, Imm>();
template void aluIndirectXY<Or>();
template void alu<And, A, Dp>();
template void alu<And, A, Abs>();
template void alu<And, A, IndX>();
template void alu<And, A, DpXInd>();
template void alu<And, A, Imm>();
template void alu<And, DpDst, Dp>();
template void alu<And, A, DpX>();
template void alu<And, A, AbsX>();
template void alu<And, A, AbsY>();
template void alu<And, A, DpIndY>();
template void alu<And, DpDst, Imm>();
template void aluIndirectXY<And>();
template void alu<Eor, A, Dp>();
template void alu<Eor, A, Abs>();
template void alu<Eor, A, IndX>();
template void alu<Eor, A, DpXInd>();
template void alu<Eor, A, Imm>();
template void alu<Eor, DpDst, Dp>();
template void alu<Eor, A, DpX>();
template void alu<Eor, A, AbsX>();
template void alu<Eor, A, AbsY>();
template void alu<Eor, A, DpIndY>();
template void alu<Eor, DpDst, Imm>();
template void aluIndirectXY<Eor>();
template void alu<Cmp, A, Dp>();
template void alu<Cmp, A, Abs>();
template void alu<Cmp, A, IndX>();
template void alu<Cmp, A, DpXInd>();
template void alu<Cmp, A, Imm>();
template void alu<Cmp, DpDst, Dp>();
template void alu<Cmp, A, DpX>();
template void alu<Cmp, A, AbsX>();
template void alu<Cmp, A, AbsY>();
template void alu<Cmp, A, DpIndY>();
template void alu<Cmp, DpDst, Imm>();
template void aluIndirectXY<Cmp>();
template void alu<Adc, A, Dp>();
template void alu<Adc, A, Abs>();
template void alu<Adc, A, IndX>();
template void alu<Adc, A, DpXInd>();
template void alu<Adc, A, Imm>();
template void alu<Adc, DpDst, Dp>();
template void alu<Adc, A, DpX>();
template void alu<Adc, A, AbsX>();
template void alu<Adc, A, AbsY>();
template void alu<Adc, A, DpIndY>();
template void alu<Adc, DpDst, Imm>();
template void aluIndirectXY<Adc>();
template void alu<Sbc, A, Dp>();
template void alu<Sbc, A, Abs>();
template void alu<Sbc, A, IndX>();
template void alu<Sbc, A, DpXInd>();
template void alu<Sbc, A, Imm>();
template void alu<Sbc, DpDst, Dp>();
template void alu<Sbc, A, DpX>();
template void alu<Sbc, A, AbsX>();
template void alu<Sbc, A, AbsY>();
template void alu<Sbc, A, DpIndY>();
template void alu<Sbc, DpDst, Imm>();
template void aluIndirectXY<Sbc>();
// CMP is the only one of the six that also takes X or Y as its left operand.
template void alu<Cmp, X, Imm>();
template void alu<Cmp, X, Dp>();
template void alu<Cmp, X, Abs>();
template void alu<Cmp, Y, Imm>();
template void alu<Cmp, Y, Dp>();
template void alu<Cmp, Y, Abs>();

// Shifts and rotates on A, dp, dp+X and !abs; INC and DEC also on X and Y.
template void modify<Asl, A>();
template void modify<Asl, Dp>();
template void modify<Asl, DpX>();
template void modify<Asl, Abs>();
template void modify<Rol, A>();
template void modify<Rol, Dp>();
template void modify<Rol, DpX>();
template void modify<Rol, Abs>();
template void modify<Lsr, A>();
template void modify<Lsr, Dp>();
template void modify<Lsr, DpX>();
template void modify<Lsr, Abs>();
template void modify<Ror, A>();
template void modify<Ror, Dp>();
template void modify<Ror, DpX>();
template void modify<Ror, Abs>();
template void modify<Inc, A>();
template void modify<Inc, Dp>();
template void modify<Inc, DpX>();
template void modify<Inc, Abs>();
template void modify<Dec, A>();
template void modify<Dec, Dp>();
template void modify<Dec, DpX>();
template void modify<Dec, Abs>();
template void modify<Inc, X>();
template void modify<Inc, Y>();
template void modify<Dec, X>();
template void modify<Dec, Y>();
template void modify<Xcn, A>();

} // namespace tonvex::ops
