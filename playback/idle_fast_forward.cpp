// SPDX-License-Identifier: MIT
// The processor's 10 ms with the idle-loop fast-forward: iterations of a loop that provably
// changes nothing before a timer counter changes are passed over, the rest runs as ever.
#include <algorithm>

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
// After an idle loop was passed over, the work the program does before it is back there runs
// unwatched, with checks only there, for up to kLoopWaitFailures checks there that find nothing
// (the first after a pass often sees the counter change) and a budget of instructions that
// follows how long the program takes to come back: twice the latest return at least, an eighth
// less after each return, doubled after a wait that ran out. A program that has moved on to
// another loop so loses little, and one whose work between waits varies waits long enough.
constexpr uint32_t kShortestWait = 16 * kInstructionsPerTimerStep;
constexpr uint32_t kLongestWait = kInstructionsPerChunk;
constexpr uint32_t kLoopWaitFailures = 16;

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

// The word on top of the stack, as a RET would take it: where a loop inside a subroutine
// returns to.
uint16_t stackWord(const SoundModule& m) {
    const uint8_t* at = m.SoundRam + 0x0101 + m.cpu.SP;
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

// An iteration of an idle loop: its instructions, and the counters it looked at or stored.
struct IdleIteration {
    uint32_t length = 0; // 0: none found
    uint8_t countersSeen = 0;
};

// Runs instructions until the processor is back where it started with the same registers and
// memory, and returns that iteration, or none when it gets there later than the budget or the
// chunk's end, or had an effect on the way: a port that acts, a read that cleared a count or
// ENDX, or a timer step that changed a counter the iteration looked at or stored. An iteration
// so found leaves everything it reads as it found it, and no counter it reads moved under it, so
// the next one does the same, and so on until one of those counters changes; the counters it
// never touches may move meanwhile, for no path of it depends on them. The instructions are the
// program's own, run as ever, only watched.
// Relied on: every store goes through storeByte, so the journal sees all memory the loop touches
// (tests/cpu/store_journal_test.cpp); every access that can see a counter byte tells the watch
// (cpu/memory.h, ops_common.h); and the S-DSP stands still within a chunk, so no DSP or mixer
// state needs comparing: the mixer runs only between chunks, a DSP read depends on no time, and
// the one read with an effect, ENDX's clear, marks the watch (cpu/dsp_port.cpp;
// tests/playback/dsp_still_test.cpp).
// A return to the start in another state goes on to look for a longer iteration (a loop whose
// state repeats every second pass), unless the iteration is `knownLength` long already: a loop
// passed over before, with that length, is then in a passing state (a count just read) and the
// next check starts afresh at the next return.
IdleIteration measureIdleIteration(Emulation& e, uint32_t& done, uint32_t knownLength) {
    const SoundModule& m = e.module;
    IdleWatch& watch = e.idleWatch;
    const CpuRegisters start = m.cpu;
    // Timer steps from here up to and including the one that changes each counter. A store to
    // $F1 or a timer target, which could change these, disturbs the watch.
    uint32_t stepsToChange[kTimerCount];
    for (int t = 0; t < kTimerCount; ++t)
        stepsToChange[t] = timerStepsUntilCounterChange(m, static_cast<uint8_t>(1 << t));
    const uint32_t startSlot = done % kInstructionsPerTimerStep;
    uint8_t moved = 0; // counters a timer step has changed since the start
    uint32_t length = 0;
    bool found = false;
    watch.start();
    while (!found && !watch.disturbed && length < kIdleCheckBudget &&
           done < kInstructionsPerChunk) {
        const uint32_t ran = runInstructionsUntil(
            e, std::min(kIdleCheckBudget - length, kInstructionsPerChunk - done),
            done % kInstructionsPerTimerStep, start.PC);
        length += ran;
        done += ran;
        const uint32_t steps = (startSlot + length) / kInstructionsPerTimerStep;
        for (int t = 0; t < kTimerCount; ++t)
            if (steps >= stepsToChange[t]) moved |= static_cast<uint8_t>(1 << t);
        if (moved & watch.countersSeen) break;
        if (m.cpu.PC != start.PC) continue;
        found = sameRegisters(m.cpu, start) && !watch.disturbed && watch.storesUndone();
        if (!found && length >= knownLength) break;
    }
    watch.stop();
    if (!found) return {};
    // A counter byte the iteration stored (a call at SP $00 writes $00FF) is one it depends on
    // too: a step between the store and the end would leave another value than the timer's.
    const uint8_t seen = watch.countersSeen | watch.countersStored(m.SoundRam + 0xFD);
    if (seen & moved) return {};
    return {length, seen};
}

// Passes over whole iterations of an idle loop that would run before the chunk's end and before
// the timer step that next changes a counter the loop looks at, keeping the count of
// instructions and applying their timer steps (all timers', those the loop never looks at too).
void skipIdleIterations(SoundModule& m, IdleCheckPacing& pacing, uint32_t& done,
                        const IdleIteration& iteration) {
    uint64_t room = kInstructionsPerChunk - done;
    const uint32_t ticks = timerStepsUntilCounterChange(m, iteration.countersSeen);
    if (ticks != kNoCounterChange)
        room = std::min<uint64_t>(room, uint64_t{ticks} * kInstructionsPerTimerStep -
                                            done % kInstructionsPerTimerStep);
    const uint32_t skipped = static_cast<uint32_t>(room / iteration.length * iteration.length);
    timerAdvance(m, (done % kInstructionsPerTimerStep + skipped) / kInstructionsPerTimerStep);
    done += skipped;
    pacing.passedOver += skipped;
}

// Checks for an idle loop where the program stands and passes over its iterations; on success
// the checks then wait for the program to come back to that loop.
bool passOverIdleLoop(Player& p, uint32_t& done, uint32_t knownLength) {
    IdleCheckPacing& pacing = p.pacing;
    const uint16_t pc = p.module.cpu.PC;
    const uint8_t sp = p.module.cpu.SP;
    const uint16_t word = stackWord(p.module);
    const IdleIteration iteration = measureIdleIteration(p, done, knownLength);
    if (iteration.length == 0) return false;
    skipIdleIterations(p.module, pacing, done, iteration);
    pacing.loopPc = pc;
    pacing.loopSp = sp;
    pacing.loopStackWord = word;
    pacing.loopLength = iteration.length;
    return true;
}

void awaitReturn(IdleCheckPacing& pacing, uint32_t budget) {
    pacing.waitBudget = std::clamp(budget, kShortestWait, kLongestWait);
    pacing.waitLeft = pacing.waitBudget;
    pacing.failuresLeft = kLoopWaitFailures;
}

bool backAtLoop(const SoundModule& m, const IdleCheckPacing& pacing) {
    return m.cpu.PC == pacing.loopPc && m.cpu.SP == pacing.loopSp &&
           stackWord(m) == pacing.loopStackWord;
}

// One step of the wait for the program to come back to the loop last passed over: a run
// unwatched up to the loop's start, or the check there. Returns whether it passed over the loop.
bool waitForIdleLoop(Player& p, uint32_t& done) {
    IdleCheckPacing& pacing = p.pacing;
    const uint32_t before = done;
    if (!backAtLoop(p.module, pacing)) {
        done += runInstructionsUntil(p, std::min(pacing.waitLeft, kInstructionsPerChunk - done),
                                     done % kInstructionsPerTimerStep, pacing.loopPc);
    } else if (passOverIdleLoop(p, done, pacing.loopLength)) {
        const uint32_t waited = pacing.waitBudget - pacing.waitLeft;
        awaitReturn(pacing, std::max(2 * waited, pacing.waitBudget - pacing.waitBudget / 8));
        return true;
    } else if (--pacing.failuresLeft == 0) {
        pacing.waitLeft = 0;
    }
    pacing.waitLeft -= std::min(pacing.waitLeft, done - before);
    if (pacing.waitLeft == 0) {
        // Back to the pace, checking at once; the next wait is longer, in case the program
        // comes back after all.
        pacing.waitBudget = std::min(2 * pacing.waitBudget, kLongestWait);
        pacing.interval = kInstructionsPerTimerStep;
        pacing.due = done;
    }
    return false;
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
        } else if (pacing.waitLeft > 0) {
            idled |= waitForIdleLoop(p, done);
        } else if (done < pacing.due) {
            runScheduled(p, done, std::min(pacing.due, kInstructionsPerChunk) - done);
        } else if (passOverIdleLoop(p, done, kIdleCheckBudget)) {
            awaitReturn(pacing, pacing.waitBudget);
            idled = true;
        } else {
            pacing.interval = std::min(pacing.interval * 2, longestInterval);
            pacing.due = done + pacing.interval;
        }
    }
    pacing.due = pacing.due > kInstructionsPerChunk ? pacing.due - kInstructionsPerChunk : 0;
    pacing.chunksWithoutIdling = idled ? 0 : pacing.chunksWithoutIdling + 1;
}

} // namespace tonvex
