// SPDX-License-Identifier: MIT
// MOV in its byte forms, OR, AND, EOR, CMP, ADC, SBC, the shifts and rotates, INC, DEC, XCN.
#include <type_traits>

#pragma once

#include "cpu/ops_common.h"

namespace tonvex::ops {

struct Or {
    static constexpr bool writesResult = true;
    static uint8_t apply(Cpu& cpu, uint8_t a, uint8_t b) {
        const uint8_t r = a | b;
        setNZ(cpu, r);
        return r;
    }
};

struct And {
    static constexpr bool writesResult = true;
    static uint8_t apply(Cpu& cpu, uint8_t a, uint8_t b) {
        const uint8_t r = a & b;
        setNZ(cpu, r);
        return r;
    }
};

struct Eor {
    static constexpr bool writesResult = true;
    static uint8_t apply(Cpu& cpu, uint8_t a, uint8_t b) {
        const uint8_t r = a ^ b;
        setNZ(cpu, r);
        return r;
    }
};

struct Cmp {
    static constexpr bool writesResult = false;
    static uint8_t apply(Cpu& cpu, uint8_t a, uint8_t b) {
        cpu.C = a >= b ? 1 : 0;
        setNZ(cpu, static_cast<uint8_t>(a - b));
        return a;
    }
};

// ADC and SBC compute no half carry: H is always cleared.
struct Adc {
    static constexpr bool writesResult = true;
    static uint8_t apply(Cpu& cpu, uint8_t a, uint8_t b) {
        Cpu& reg = cpu;
        const unsigned t = a + b + reg.C;
        const uint8_t r = static_cast<uint8_t>(t);
        reg.C = t > 0xFF ? 1 : 0;
        reg.V = (~(a ^ b) & (a ^ r) & 0x80) ? 1 : 0;
        setStatusBit(cpu, psw::H, false);
        setNZ(cpu, r);
        return r;
    }
};

struct Sbc {
    static constexpr bool writesResult = true;
    static uint8_t apply(Cpu& cpu, uint8_t a, uint8_t b) {
        Cpu& reg = cpu;
        const int t = a - b - (1 - reg.C);
        const uint8_t r = static_cast<uint8_t>(t);
        reg.C = t >= 0 ? 1 : 0;
        reg.V = ((a ^ b) & (a ^ r) & 0x80) ? 1 : 0;
        setStatusBit(cpu, psw::H, false);
        setNZ(cpu, r);
        return r;
    }
};

struct Asl {
    static uint8_t apply(Cpu& cpu, uint8_t m) {
        cpu.C = m >> 7;
        const uint8_t r = static_cast<uint8_t>(m << 1);
        setNZ(cpu, r);
        return r;
    }
};

struct Rol {
    static uint8_t apply(Cpu& cpu, uint8_t m) {
        const uint8_t r = static_cast<uint8_t>(m << 1 | cpu.C);
        cpu.C = m >> 7;
        setNZ(cpu, r);
        return r;
    }
};

struct Lsr {
    static uint8_t apply(Cpu& cpu, uint8_t m) {
        cpu.C = m & 1;
        const uint8_t r = m >> 1;
        setNZ(cpu, r);
        return r;
    }
};

struct Ror {
    static uint8_t apply(Cpu& cpu, uint8_t m) {
        const uint8_t r = static_cast<uint8_t>(m >> 1 | cpu.C << 7);
        cpu.C = m & 1;
        setNZ(cpu, r);
        return r;
    }
};

struct Inc {
    static uint8_t apply(Cpu& cpu, uint8_t m) {
        const uint8_t r = static_cast<uint8_t>(m + 1);
        setNZ(cpu, r);
        return r;
    }
};

struct Dec {
    static uint8_t apply(Cpu& cpu, uint8_t m) {
        const uint8_t r = static_cast<uint8_t>(m - 1);
        setNZ(cpu, r);
        return r;
    }
};

struct Xcn {
    static uint8_t apply(Cpu& cpu, uint8_t m) {
        const uint8_t r = static_cast<uint8_t>(m >> 4 | m << 4);
        setNZ(cpu, r);
        return r;
    }
};

template <class Dest, class Source> void mov(Cpu& cpu) {
    // Both operands are named before either is accessed, so that a read with a side effect
    // cannot change the operand bytes the instruction still has to fetch.
    const auto source = Source::locate(cpu);
    const auto dest = Dest::locate(cpu);
    const uint8_t value = source.read();
    dest.write(value);
    if constexpr (std::is_same_v<Dest, A> || std::is_same_v<Dest, X> || std::is_same_v<Dest, Y>)
        setNZ(cpu, value);
    advance(cpu, 1 + Dest::bytes + Source::bytes);
}

template <class Op, class Dest, class Source> void alu(Cpu& cpu) {
    const auto source = Source::locate(cpu);
    const auto dest = Dest::locate(cpu);
    const uint8_t b = source.read();
    const uint8_t a = dest.read();
    const uint8_t r = Op::apply(cpu, a, b);
    if constexpr (Op::writesResult) dest.write(r);
    advance(cpu, 1 + Dest::bytes + Source::bytes);
}

template <class Op> void aluIndirectXY(Cpu& cpu) {
    const uint8_t x = cpu.X;
    const uint8_t a = readDirect(cpu.emulation, cpu.directPage, x);
    const uint8_t b = readDirect(cpu.emulation, cpu.directPage, cpu.Y);
    const uint8_t r = Op::apply(cpu, a, b);
    if constexpr (Op::writesResult) writeDirect(cpu.emulation, cpu.directPage, x, r);
    advance(cpu, 1);
}

template <class Op, class Target> void modify(Cpu& cpu) {
    const auto target = Target::locate(cpu);
    target.write(Op::apply(cpu, target.read()));
    advance(cpu, 1 + Target::bytes);
}

// Loads.
// Stores.
// Register transfers and memory to memory.

// OR, AND, EOR, CMP, ADC and SBC, each in twelve forms.

// Shifts and rotates on A, dp, dp+X and !abs; INC and DEC also on X and Y.

} // namespace tonvex::ops
