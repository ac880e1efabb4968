// SPDX-License-Identifier: MIT
// The interpreter's loop: it runs the handlers of the opcode table with the registers in locals.
#include <algorithm>
#include <bit>
#include <cstring>

#include "cpu/cpu.h"
#include "cpu/cycle_table.h"
#include "cpu/disassembler.h"
#include "cpu/opcode_table.h"
#include "cpu/timers.h"

namespace tonvex {

// The registers live in a local for the whole run, so the compiler keeps them, PC above all, in
// machine registers rather than in memory. Each entry of the table is a constant here and its
// handler is expanded in place (flatten). Where the compiler has computed goto, each handler
// ends in its own jump to the next one (threaded dispatch), so the branch predictor learns what
// follows each opcode; elsewhere one switch dispatches. TONVEX_OPCODE only places the steps,
// by opcode, as labels or cases; TONVEX_PORTABLE_DISPATCH forces the switch.
// The run goes in stretches that end at the next timer step, which it makes in place, so that
// the registers stay in the locals across timer steps too. With StopAtPc the run also ends
// after an instruction that leaves PC at stopPc. Returns the number of instructions run.
namespace {

static_assert(0x100 - 0xF2 < kInstructionsPerTimerStep,
              "a NOP run skipped by whole timer steps never covers the counters at $FD-$FF");

// The NOPs from `pc` on, at most `limit`: the zero bytes there, wrapping at $FFFF, read 32 at a
// time where they lie before the end of RAM.
inline uint32_t zeroRun(const uint8_t* ram, uint16_t pc, uint32_t limit) {
    constexpr uint32_t kBlock = 32;
    uint32_t n = 0;
    while (n < limit) {
        const uint32_t at = (pc + n) & 0xFFFF;
        if (std::endian::native == std::endian::little && at + kBlock <= kSoundRamSize) {
            uint64_t words[kBlock / 8];
            std::memcpy(words, ram + at, kBlock);
            if ((words[0] | words[1] | words[2] | words[3]) == 0) {
                n += kBlock;
                continue;
            }
            for (const uint64_t word : words) {
                if (word != 0) return std::min(limit, n + std::countr_zero(word) / 8);
                n += 8;
            }
        }
        if (ram[at] != 0) return n;
        ++n;
    }
    return limit;
}

// One entry of the table, with one exception: a NOP ($00) runs on through the NOPs that follow
// it, as many as the stretch may still take, for NOPs only move PC (sleds of them fill the
// zeroed memory some programs run through). Returns the instructions taken. The runs that stop at
// a PC are the idle check's, whose watch hears of code run in page 0.
template <uint8_t Opcode, bool StopAtPc>
inline uint32_t step(Cpu& cpu, const uint8_t* ram, uint32_t left, uint16_t stopPc) {
    if constexpr (StopAtPc) ops::noteInstructionFetch(cpu);
    if constexpr (Opcode == 0x00) {
        uint32_t run = zeroRun(ram, cpu.PC, left);
        if constexpr (StopAtPc) {
            const uint32_t toStop = static_cast<uint16_t>(stopPc - cpu.PC);
            if (toStop != 0 && toStop < run) run = toStop;
        }
        cpu.PC = static_cast<uint16_t>(cpu.PC + run);
        return run;
    } else {
        OpcodeTable[Opcode](cpu);
        return 1;
    }
}

// clang-format off
// Every opcode once, in order: the threaded loop's labels and bodies and the switch take it
// with their own TONVEX_OPCODE.
#define TONVEX_EVERY_OPCODE \
    TONVEX_OPCODE(00) TONVEX_OPCODE(01) TONVEX_OPCODE(02) TONVEX_OPCODE(03) TONVEX_OPCODE(04) TONVEX_OPCODE(05) TONVEX_OPCODE(06) TONVEX_OPCODE(07) TONVEX_OPCODE(08) TONVEX_OPCODE(09) TONVEX_OPCODE(0A) TONVEX_OPCODE(0B) TONVEX_OPCODE(0C) TONVEX_OPCODE(0D) TONVEX_OPCODE(0E) TONVEX_OPCODE(0F) \
    TONVEX_OPCODE(10) TONVEX_OPCODE(11) TONVEX_OPCODE(12) TONVEX_OPCODE(13) TONVEX_OPCODE(14) TONVEX_OPCODE(15) TONVEX_OPCODE(16) TONVEX_OPCODE(17) TONVEX_OPCODE(18) TONVEX_OPCODE(19) TONVEX_OPCODE(1A) TONVEX_OPCODE(1B) TONVEX_OPCODE(1C) TONVEX_OPCODE(1D) TONVEX_OPCODE(1E) TONVEX_OPCODE(1F) \
    TONVEX_OPCODE(20) TONVEX_OPCODE(21) TONVEX_OPCODE(22) TONVEX_OPCODE(23) TONVEX_OPCODE(24) TONVEX_OPCODE(25) TONVEX_OPCODE(26) TONVEX_OPCODE(27) TONVEX_OPCODE(28) TONVEX_OPCODE(29) TONVEX_OPCODE(2A) TONVEX_OPCODE(2B) TONVEX_OPCODE(2C) TONVEX_OPCODE(2D) TONVEX_OPCODE(2E) TONVEX_OPCODE(2F) \
    TONVEX_OPCODE(30) TONVEX_OPCODE(31) TONVEX_OPCODE(32) TONVEX_OPCODE(33) TONVEX_OPCODE(34) TONVEX_OPCODE(35) TONVEX_OPCODE(36) TONVEX_OPCODE(37) TONVEX_OPCODE(38) TONVEX_OPCODE(39) TONVEX_OPCODE(3A) TONVEX_OPCODE(3B) TONVEX_OPCODE(3C) TONVEX_OPCODE(3D) TONVEX_OPCODE(3E) TONVEX_OPCODE(3F) \
    TONVEX_OPCODE(40) TONVEX_OPCODE(41) TONVEX_OPCODE(42) TONVEX_OPCODE(43) TONVEX_OPCODE(44) TONVEX_OPCODE(45) TONVEX_OPCODE(46) TONVEX_OPCODE(47) TONVEX_OPCODE(48) TONVEX_OPCODE(49) TONVEX_OPCODE(4A) TONVEX_OPCODE(4B) TONVEX_OPCODE(4C) TONVEX_OPCODE(4D) TONVEX_OPCODE(4E) TONVEX_OPCODE(4F) \
    TONVEX_OPCODE(50) TONVEX_OPCODE(51) TONVEX_OPCODE(52) TONVEX_OPCODE(53) TONVEX_OPCODE(54) TONVEX_OPCODE(55) TONVEX_OPCODE(56) TONVEX_OPCODE(57) TONVEX_OPCODE(58) TONVEX_OPCODE(59) TONVEX_OPCODE(5A) TONVEX_OPCODE(5B) TONVEX_OPCODE(5C) TONVEX_OPCODE(5D) TONVEX_OPCODE(5E) TONVEX_OPCODE(5F) \
    TONVEX_OPCODE(60) TONVEX_OPCODE(61) TONVEX_OPCODE(62) TONVEX_OPCODE(63) TONVEX_OPCODE(64) TONVEX_OPCODE(65) TONVEX_OPCODE(66) TONVEX_OPCODE(67) TONVEX_OPCODE(68) TONVEX_OPCODE(69) TONVEX_OPCODE(6A) TONVEX_OPCODE(6B) TONVEX_OPCODE(6C) TONVEX_OPCODE(6D) TONVEX_OPCODE(6E) TONVEX_OPCODE(6F) \
    TONVEX_OPCODE(70) TONVEX_OPCODE(71) TONVEX_OPCODE(72) TONVEX_OPCODE(73) TONVEX_OPCODE(74) TONVEX_OPCODE(75) TONVEX_OPCODE(76) TONVEX_OPCODE(77) TONVEX_OPCODE(78) TONVEX_OPCODE(79) TONVEX_OPCODE(7A) TONVEX_OPCODE(7B) TONVEX_OPCODE(7C) TONVEX_OPCODE(7D) TONVEX_OPCODE(7E) TONVEX_OPCODE(7F) \
    TONVEX_OPCODE(80) TONVEX_OPCODE(81) TONVEX_OPCODE(82) TONVEX_OPCODE(83) TONVEX_OPCODE(84) TONVEX_OPCODE(85) TONVEX_OPCODE(86) TONVEX_OPCODE(87) TONVEX_OPCODE(88) TONVEX_OPCODE(89) TONVEX_OPCODE(8A) TONVEX_OPCODE(8B) TONVEX_OPCODE(8C) TONVEX_OPCODE(8D) TONVEX_OPCODE(8E) TONVEX_OPCODE(8F) \
    TONVEX_OPCODE(90) TONVEX_OPCODE(91) TONVEX_OPCODE(92) TONVEX_OPCODE(93) TONVEX_OPCODE(94) TONVEX_OPCODE(95) TONVEX_OPCODE(96) TONVEX_OPCODE(97) TONVEX_OPCODE(98) TONVEX_OPCODE(99) TONVEX_OPCODE(9A) TONVEX_OPCODE(9B) TONVEX_OPCODE(9C) TONVEX_OPCODE(9D) TONVEX_OPCODE(9E) TONVEX_OPCODE(9F) \
    TONVEX_OPCODE(A0) TONVEX_OPCODE(A1) TONVEX_OPCODE(A2) TONVEX_OPCODE(A3) TONVEX_OPCODE(A4) TONVEX_OPCODE(A5) TONVEX_OPCODE(A6) TONVEX_OPCODE(A7) TONVEX_OPCODE(A8) TONVEX_OPCODE(A9) TONVEX_OPCODE(AA) TONVEX_OPCODE(AB) TONVEX_OPCODE(AC) TONVEX_OPCODE(AD) TONVEX_OPCODE(AE) TONVEX_OPCODE(AF) \
    TONVEX_OPCODE(B0) TONVEX_OPCODE(B1) TONVEX_OPCODE(B2) TONVEX_OPCODE(B3) TONVEX_OPCODE(B4) TONVEX_OPCODE(B5) TONVEX_OPCODE(B6) TONVEX_OPCODE(B7) TONVEX_OPCODE(B8) TONVEX_OPCODE(B9) TONVEX_OPCODE(BA) TONVEX_OPCODE(BB) TONVEX_OPCODE(BC) TONVEX_OPCODE(BD) TONVEX_OPCODE(BE) TONVEX_OPCODE(BF) \
    TONVEX_OPCODE(C0) TONVEX_OPCODE(C1) TONVEX_OPCODE(C2) TONVEX_OPCODE(C3) TONVEX_OPCODE(C4) TONVEX_OPCODE(C5) TONVEX_OPCODE(C6) TONVEX_OPCODE(C7) TONVEX_OPCODE(C8) TONVEX_OPCODE(C9) TONVEX_OPCODE(CA) TONVEX_OPCODE(CB) TONVEX_OPCODE(CC) TONVEX_OPCODE(CD) TONVEX_OPCODE(CE) TONVEX_OPCODE(CF) \
    TONVEX_OPCODE(D0) TONVEX_OPCODE(D1) TONVEX_OPCODE(D2) TONVEX_OPCODE(D3) TONVEX_OPCODE(D4) TONVEX_OPCODE(D5) TONVEX_OPCODE(D6) TONVEX_OPCODE(D7) TONVEX_OPCODE(D8) TONVEX_OPCODE(D9) TONVEX_OPCODE(DA) TONVEX_OPCODE(DB) TONVEX_OPCODE(DC) TONVEX_OPCODE(DD) TONVEX_OPCODE(DE) TONVEX_OPCODE(DF) \
    TONVEX_OPCODE(E0) TONVEX_OPCODE(E1) TONVEX_OPCODE(E2) TONVEX_OPCODE(E3) TONVEX_OPCODE(E4) TONVEX_OPCODE(E5) TONVEX_OPCODE(E6) TONVEX_OPCODE(E7) TONVEX_OPCODE(E8) TONVEX_OPCODE(E9) TONVEX_OPCODE(EA) TONVEX_OPCODE(EB) TONVEX_OPCODE(EC) TONVEX_OPCODE(ED) TONVEX_OPCODE(EE) TONVEX_OPCODE(EF) \
    TONVEX_OPCODE(F0) TONVEX_OPCODE(F1) TONVEX_OPCODE(F2) TONVEX_OPCODE(F3) TONVEX_OPCODE(F4) TONVEX_OPCODE(F5) TONVEX_OPCODE(F6) TONVEX_OPCODE(F7) TONVEX_OPCODE(F8) TONVEX_OPCODE(F9) TONVEX_OPCODE(FA) TONVEX_OPCODE(FB) TONVEX_OPCODE(FC) TONVEX_OPCODE(FD) TONVEX_OPCODE(FE) TONVEX_OPCODE(FF)

template <bool StopAtPc>
#if defined(__GNUC__)
[[gnu::flatten]]
#endif
uint32_t run(Emulation& e, const uint32_t count, uint32_t sinceStep,
             [[maybe_unused]] const uint16_t stopPc) {
    SoundModule& m = e.module;
    const uint8_t* const ram = m.SoundRam;
    Cpu cpu{m.cpu, e};
    uint32_t rest = count;                                   // not yet run, this stretch included
    uint32_t toStep = kInstructionsPerTimerStep - sinceStep; // up to and including the next step
    uint32_t stretch = std::min(rest, toStep);
    uint32_t left = stretch;                                 // of this stretch
    // At the end of a stretch: the timer step it reached, then whether the run goes on.
    const auto nextStretch = [&] {
        rest -= stretch - left;
        toStep -= stretch - left;
        if (toStep == 0) {
            timerTick(m);
            toStep = kInstructionsPerTimerStep;
            // NOPs that fill whole timer steps from here on: the steps at once. Exact because
            // no counter can be among them: a running timer means $F1 is not 0, so a run of
            // zeros through page 0 stops there, and from $F2 on less than a step is left.
            if (!StopAtPc && ram[cpu.PC] == 0x00) {
                const uint32_t steps = zeroRun(ram, cpu.PC, rest) / kInstructionsPerTimerStep;
                cpu.PC = static_cast<uint16_t>(cpu.PC + steps * kInstructionsPerTimerStep);
                rest -= steps * kInstructionsPerTimerStep;
                timerAdvance(m, steps);
            }
        }
        if (rest == 0 || (StopAtPc && cpu.PC == stopPc)) return false;
        stretch = left = std::min(rest, toStep);
        return true;
    };
#if defined(__GNUC__) && !defined(TONVEX_PORTABLE_DISPATCH)
#define TONVEX_OPCODE(code) &&op##code,
    static const void* const next[256] = {TONVEX_EVERY_OPCODE};
#undef TONVEX_OPCODE
#define TONVEX_OPCODE(code) op##code: left -= step<0x##code, StopAtPc>(cpu, ram, left, stopPc); if (left == 0 || (StopAtPc && cpu.PC == stopPc)) goto stretchEnd; goto* next[ram[cpu.PC]];
dispatch:
    goto* next[ram[cpu.PC]];
    {
        TONVEX_EVERY_OPCODE
    }
stretchEnd:
    if (nextStretch()) goto dispatch;
#else
#define TONVEX_OPCODE(code) case 0x##code: left -= step<0x##code, StopAtPc>(cpu, ram, left, stopPc); break;
    for (;;) {
        switch (ram[cpu.PC]) {
        TONVEX_EVERY_OPCODE
        }
        if (left != 0 && !(StopAtPc && cpu.PC == stopPc)) continue;
        if (!nextStretch()) break;
    }
#endif
#undef TONVEX_OPCODE
    m.cpu = cpu;
    return count - rest;
}

// One instruction of the cycle-counted run; false, without running it, for those the caller
// runs itself: SLEEP and STOP, and a conditional branch whose displacement is 0, whose taken
// form lands where the untaken one does and costs more.
template <uint8_t Opcode>
inline bool consoleStep(Cpu& cpu, const uint8_t* ram, uint64_t& time) {
    if constexpr (Opcode == 0xEF || Opcode == 0xFF) {
        return false;
    } else if constexpr (kConditionalBranch[Opcode] != 0) {
        const uint16_t fallThrough = static_cast<uint16_t>(cpu.PC + OpcodeInfoTable[Opcode].length);
        if (ram[static_cast<uint16_t>(fallThrough - 1)] == 0) return false;
        OpcodeTable[Opcode](cpu);
        time += instructionCycles(Opcode, cpu.PC != fallThrough);
        return true;
    } else {
        OpcodeTable[Opcode](cpu);
        time += kOpcodeCycles[Opcode];
        return true;
    }
}

#if defined(__GNUC__)
[[gnu::flatten]]
#endif
uint64_t consoleRun(Cpu& outer, uint64_t time, CycleRun& run) {
    const uint8_t* const ram = outer.emulation.module.SoundRam;
    Cpu cpu = outer;
    // At the stop: what falls due, then whether the run goes on.
    const auto goesOn = [&] {
        if (time < run.stop) return true;
        run.reached(run, time);
        return time < run.stop;
    };
#if defined(__GNUC__) && !defined(TONVEX_PORTABLE_DISPATCH)
#define TONVEX_OPCODE(code) &&op##code,
    static const void* const next[256] = {TONVEX_EVERY_OPCODE};
#undef TONVEX_OPCODE
#define TONVEX_OPCODE(code) op##code: run.instructionStart = time; if (!consoleStep<0x##code>(cpu, ram, time) || !goesOn()) goto done; goto* next[ram[cpu.PC]];
    if (time >= run.stop) goto done;
    goto* next[ram[cpu.PC]];
    {
        TONVEX_EVERY_OPCODE
    }
done:
#else
#define TONVEX_OPCODE(code) case 0x##code: run.instructionStart = time; running = consoleStep<0x##code>(cpu, ram, time) && goesOn(); break;
    for (bool running = time < run.stop; running;) {
        switch (ram[cpu.PC]) {
        TONVEX_EVERY_OPCODE
        }
    }
#endif
#undef TONVEX_OPCODE
#undef TONVEX_EVERY_OPCODE
    static_cast<CpuRegisters&>(outer) = cpu;
    return time;
}
} // namespace
// clang-format on

void runInstructions(Emulation& e, uint32_t count, uint32_t sinceStep) {
    run<false>(e, count, sinceStep, 0);
}

uint32_t runInstructionsUntil(Emulation& e, uint32_t count, uint32_t sinceStep, uint16_t stopPc) {
    return run<true>(e, count, sinceStep, stopPc);
}

uint64_t runCycles(Cpu& cpu, uint64_t time, CycleRun& run) {
    return consoleRun(cpu, time, run);
}

} // namespace tonvex
