// SPDX-License-Identifier: MIT
// The console model's processor: instructions run by their cycles at 1.024 MHz, the timers
// counted from those cycles (a first-stage tick every 16 cycles for timer 2, every 128 for
// timers 0 and 1, aligned to the sample), and one console S-DSP sample every 32 cycles.
//
// It runs on the emulation's module (RAM, registers and timer state), with $F2/$F3 routed to
// `dsp` by the emulation's DSP port, which the console's sound model installs.
#pragma once

#include <cstdint>
#include <type_traits>

#include "cpu/emulation.h"
#include "dsp/console/console_dsp.h"

namespace tonvex {

inline constexpr uint32_t kCyclesPerSample = 32;
inline constexpr uint32_t kCyclesPerFastTick = 16; // timer 2's first stage; 8 of them for 0 and 1

// The bytes an idle loop's iteration reads, where every instruction of it reads only bytes its
// own code names (its code, a direct-page or absolute operand) and stores nothing: so long as
// none of them changes, neither does what the loop does.
struct ConsoleLoopReads {
    static constexpr int kLimit = 8;
    bool known; // false once an instruction reads or stores by other means, or past kLimit
    uint8_t count;
    uint16_t address[kLimit]; // a stretch read next to one already there joins it
    uint8_t length[kLimit];   // bytes from address on, wrapping at $FFFF
};

// A loop the processor may be idling in, while it is being watched (see consoleRunSamples).
struct ConsoleIdleCheck {
    bool active;
    CpuRegisters start;
    uint8_t counters[kTimerCount];
    uint64_t startTime;
    uint32_t instructions;
    ConsoleLoopReads reads;
};

struct ConsoleMachine {
    ConsoleDsp dsp;
    // Cycles since the start of the file. Samples end at multiples of 32; the last instruction
    // of a sample may run past its end, and the next sample is shorter by as much.
    uint64_t time;
    // The timers are ticked when something may see them: nextTick is the first tick not yet
    // made, counterChange the first tick to come that changes a counter.
    uint64_t nextTick;
    uint64_t counterChange;
    bool halted; // SLEEP or STOP ran: only the DSP goes on
    // Restores so far: the output stage starts its resampler afresh when it changes.
    uint32_t restarts;
    // The idle-loop fast-forward: until `skipUntil` the processor's cycles pass without running
    // instructions; checks are paced by checkDue/checkInterval (pacing only, never the output).
    uint64_t skipUntil;
    // The passed-over loop's iterations start at skipBase + k x skipLength.
    uint64_t skipBase;
    uint64_t skipLength;
    ConsoleLoopReads skipReads; // what the passed-over loop reads
    uint64_t checkDue;
    uint32_t checkInterval;
    ConsoleIdleCheck check;
    uint64_t cyclesPassedOver;
};
static_assert(std::is_trivially_copyable_v<ConsoleMachine>);

// The machine's start from a snapshot: the DSP from its registers, the clock at the start of
// a sample with the timers' first stage in phase.
void consoleMachineRestore(ConsoleMachine& c, Emulation& e, const DspRegisterFile& registers);

// `samples` samples of the processor and DSP; out gets 2 values (left, right) per sample.
// With fastForward, iterations of a loop that provably changes nothing before a timer counter
// changes are passed over: the output is exactly that of running every instruction.
void consoleRunSamples(ConsoleMachine& c, Emulation& e, int16_t* out, uint32_t samples,
                       bool fastForward);

// `samples` samples of the DSP alone (a DSP stream: no processor runs).
void consoleRunDspSamples(ConsoleMachine& c, Emulation& e, int16_t* out, uint32_t samples);

// One first-stage tick: timer 2, and timers 0 and 1 on every 8th. A counter advances when its
// 8-bit second stage, after the increment, equals the target (0 standing for 256), so a target
// set below the stage is reached only after it wraps through 255.
void consoleTimerTick(SoundModule& m);

// Exactly what `ticks` calls of consoleTimerTick do, at once.
void consoleTimerAdvance(SoundModule& m, uint64_t ticks);

// Ticks from now up to and including the first that changes a counter; UINT32_MAX while no
// timer runs.
uint32_t consoleTicksUntilCounterChange(const SoundModule& m);

} // namespace tonvex
