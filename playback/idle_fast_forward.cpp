// The processor's 10 ms with the idle-loop fast-forward: iterations of a loop that provably
// changes nothing before a timer counter changes are passed over, the rest runs as ever.
#include <algorithm>
#include <cstring>

#include "cpu/cpu.h"
#include "cpu/idle_watch.h"
#include "cpu/timers.h"
#include "playback/driver.h"
#include "playback/player.h"

namespace tonvex {

namespace {

constexpr uint32_t kInstructionsPerChunk = kTimerStepsPerChunk * kInstructionsPerTimerStep;
// Long wait loops of real drivers take about 70 instructions with their calls, some 130; a sled
// of NOPs closed by a TCALL about 230.
constexpr uint32_t kIdleCheckBudget = 256;
// After a check that finds no idle loop the next waits twice as long, up to 16 timer steps while
// the program has idled lately (its busy stretches are short), up to 512 once it has not for a
// few chunks, so that checks take little of a program that never idles.
constexpr uint32_t kIdlerCheckInterval = 16 * kInstructionsPerTimerStep;
constexpr uint32_t kBusyCheckInterval = 512 * kInstructionsPerTimerStep;
constexpr uint32_t kChunksToCountAsBusy = 4;

// `count` instructions from `done` (instructions run so far in the chunk), with a timer step
// after every 32nd.
void runScheduled(Emulation& e, uint32_t& done, uint32_t count) {
    runInstructions(e, count, done % kInstructionsPerTimerStep);
    done += count;
}

bool sameRegisters(const CpuRegisters& a, const CpuRegisters& b) {
    return a.A == b.A && a.X == b.X && a.Y == b.Y && a.SP == b.SP && a.PC == b.PC &&
           a.status == b.status && a.C == b.C && a.V == b.V && a.nzResult == b.nzResult &&
           a.directPage == b.directPage;
}

// Runs instructions until the processor is back where it started with the same registers and
// memory, and returns how many that took, or 0 when it gets there later than the budget or the
// chunk's end, or had an effect on the way: a port that acts, a read that cleared a count or
// ENDX, or a counter that differed from its start value at any point. An iteration that returns a
// length leaves everything it reads as it found it, so the next one does the same, and so on until
// a counter changes. The instructions are the program's own, run as ever, only watched.
// Relied on: every store goes through storeByte, so the journal sees all memory the loop touches
// (tests/cpu/store_journal_test.cpp); and the S-DSP stands still within a chunk, so no DSP or
// mixer state needs comparing: the mixer runs only between chunks, a DSP read depends on no
// time, and the one read with an effect, ENDX's clear, marks the watch (cpu/memory.h).
uint32_t measureIdleIteration(Emulation& e, uint32_t& done) {
    const SoundModule& m = e.module;
    IdleWatch& idleWatch = e.idleWatch;
    const CpuRegisters start = m.cpu;
    const uint8_t counters[kTimerCount] = {m.SoundRam[0xFD], m.SoundRam[0xFE], m.SoundRam[0xFF]};
    idleWatch.start();
    uint32_t length = 0, found = 0;
    while (!found && !idleWatch.disturbed && length < kIdleCheckBudget &&
           done < kInstructionsPerChunk) {
        // Up to the next timer step at most, so that a disturbance ends the check soon.
        const uint32_t slot = done % kInstructionsPerTimerStep;
        const uint32_t ran = runInstructionsUntil(
            e, std::min(kIdleCheckBudget - length, kInstructionsPerTimerStep - slot), slot,
            start.PC);
        length += ran;
        done += ran;
        // A counter that moved, even if put back later (a call at SP $00 writes $00FF), may
        // have sent this iteration down another path than the next ones would take. Each run
        // ends at a timer step at the latest, so a step's change is seen before anything can
        // undo it.
        if (std::memcmp(m.SoundRam + 0xFD, counters, kTimerCount) != 0) break;
        if (m.cpu.PC == start.PC && sameRegisters(m.cpu, start) && !idleWatch.disturbed &&
            idleWatch.storesUndone())
            found = length;
    }
    idleWatch.stop();
    return found;
}

// Passes over whole iterations of an idle loop of `length` instructions that would run before
// the chunk's end and before the timer step that next changes a counter, keeping the count of
// instructions and applying their timer steps.
void skipIdleIterations(SoundModule& m, IdleCheckPacing& pacing, uint32_t& done, uint32_t length) {
    uint64_t room = kInstructionsPerChunk - done;
    const uint32_t ticks = timerStepsUntilCounterChange(m);
    if (ticks != kNoCounterChange)
        room = std::min<uint64_t>(room, uint64_t{ticks} * kInstructionsPerTimerStep -
                                            done % kInstructionsPerTimerStep);
    const uint32_t skipped = static_cast<uint32_t>(room / length * length);
    timerAdvance(m, (done % kInstructionsPerTimerStep + skipped) / kInstructionsPerTimerStep);
    done += skipped;
    pacing.passedOver += skipped;
}

} // namespace

void runSpcChunk(Player& p) {
    IdleCheckPacing& pacing = p.pacing;
    uint32_t done = 0;
    bool idled = false;
    const uint32_t longestInterval = pacing.chunksWithoutIdling < kChunksToCountAsBusy
                                         ? kIdlerCheckInterval
                                         : kBusyCheckInterval;
    while (done < kInstructionsPerChunk) {
        if (!p.idleFastForward) {
            runScheduled(p, done, kInstructionsPerChunk - done);
        } else if (done < pacing.due) {
            runScheduled(p, done, std::min(pacing.due, kInstructionsPerChunk) - done);
        } else if (const uint32_t length = measureIdleIteration(p, done)) {
            skipIdleIterations(p.module, pacing, done, length);
            idled = true;
            pacing.interval = kInstructionsPerTimerStep;
            pacing.due = done + pacing.interval;
        } else {
            pacing.interval = std::min(pacing.interval * 2, longestInterval);
            pacing.due = done + pacing.interval;
        }
    }
    pacing.due = pacing.due > kInstructionsPerChunk ? pacing.due - kInstructionsPerChunk : 0;
    pacing.chunksWithoutIdling = idled ? 0 : pacing.chunksWithoutIdling + 1;
}

} // namespace tonvex
