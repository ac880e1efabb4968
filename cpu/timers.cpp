// SPDX-License-Identifier: MIT
#include "cpu/timers.h"

#include "cpu/emulation.h"
#include "cpu/module.h"

namespace tonvex {

namespace {

// Steps of a running timer up to and including the one that advances its counter.
uint32_t stepsToAdvance(const TimerState& timer) {
    // Written as position + 1 so that a position at or past a shortened period gives 1 instead of
    // a subtraction that wraps. Position 3 with period 10 gives 7.
    return timer.position + 1u >= timer.period ? 1u : timer.period - timer.position;
}

inline void stepTimer(TimerState& timer, uint8_t& counter) {
    if (!timer.enabled) return;
    if (++timer.position >= timer.period) {
        // The counter is four bits wide, so 15 is followed by 0.
        counter = (counter + 1) & 0x0F;
        timer.position = 0;
    }
}

// A running timer advanced `steps` times at once: its counter moves once when position first
// reaches period (a position already beyond it counts at the next step), then every period.
void advanceTimer(TimerState& timer, uint8_t& counter, uint32_t steps) {
    if (!timer.enabled || steps == 0) return;
    const uint32_t first = stepsToAdvance(timer);
    if (steps < first) {
        timer.position = static_cast<uint16_t>(timer.position + steps);
        return;
    }
    const uint32_t period = timer.period ? timer.period : 1; // 0 steps like 1
    const uint32_t rest = steps - first;
    // From position 3 with period 10, 30 steps spend 7 on the first advance and leave 23: the
    // counter moves by 1 + 2 and position ends at 3.
    counter = static_cast<uint8_t>((counter + 1 + rest / period) & 0x0F);
    timer.position = static_cast<uint16_t>(rest % period);
}

// Ticks, from a timerStepCount of `count`, up to and including the one that steps timers 0 and 1.
uint32_t ticksToSlowStep(uint32_t count) {
    // A count of 7 or more gives 1, since timerTick increments before it compares with 8.
    return count >= 7 ? 1 : 8 - count;
}

} // namespace

void writeControlRegister(SoundModule& m, uint8_t value) {
    restoreControlRegister(m, value);
    // Bits 4 and 5 each zero one pair of input ports, after the shared part that a restore also
    // runs.
    if (value & 0x10) m.SoundRam[0xF4] = m.SoundRam[0xF5] = 0;
    if (value & 0x20) m.SoundRam[0xF6] = m.SoundRam[0xF7] = 0;
}

void restoreControlRegister(SoundModule& m, uint8_t value) {
    for (int t = 0; t < kTimerCount; ++t) {
        TimerState& timer = m.timers[t];
        const bool on = value & (1 << t);
        // Only a change from off to on restarts a timer; storing a set bit again leaves its
        // position and counter running.
        if (on && !timer.enabled) {
            timer.position = 0;
            m.SoundRam[0xFD + t] = 0;
            const uint8_t target = m.SoundRam[0xFA + t];
            // A target of 0 stands for the longest period, 256.
            timer.period = target ? target : 256;
        }
        timer.enabled = on ? 1 : 0;
    }
    m.bootRomEnabled = (value & 0x80) ? 1 : 0;
    m.SoundRam[0xF1] = value;
}

void writeTimerTarget(SoundModule& m, int timer, uint8_t value) {
    m.SoundRam[0xFA + timer] = value;
    // Position is kept, so a period set at or below it makes the next step advance the counter.
    m.timers[timer].period = value ? value : 256;
}

void writeTimerPortNow(Emulation& e, uint8_t offset, uint8_t value) {
    // Any offset other than $F1 is taken as a target without a check, so callers must pass $FA to
    // $FC.
    if (offset == 0xF1)
        writeControlRegister(e.module, value);
    else
        writeTimerTarget(e.module, offset - 0xFA, value);
}

void timerTick(SoundModule& m) {
    ++m.timerStepCount;
    stepTimer(m.timers[2], m.SoundRam[0xFF]);
    if (m.timerStepCount < 8) return;
    m.timerStepCount = 0;
    stepTimer(m.timers[0], m.SoundRam[0xFD]);
    stepTimer(m.timers[1], m.SoundRam[0xFE]);
}

void timerAdvance(SoundModule& m, uint32_t steps) {
    if (steps == 0) return;
    advanceTimer(m.timers[2], m.SoundRam[0xFF], steps);
    const uint32_t first = ticksToSlowStep(m.timerStepCount);
    if (steps < first) {
        m.timerStepCount += steps;
        return;
    }
    // With timerStepCount 5 and 20 steps, the first slow step comes after 3 ticks; the other 17
    // hold two more and leave a count of 1.
    const uint32_t slowSteps = 1 + (steps - first) / 8;
    m.timerStepCount = (steps - first) % 8;
    advanceTimer(m.timers[0], m.SoundRam[0xFD], slowSteps);
    advanceTimer(m.timers[1], m.SoundRam[0xFE], slowSteps);
}

uint32_t timerStepsUntilCounterChange(const SoundModule& m, uint8_t counters) {
    uint64_t nearest = kNoCounterChange;
    if ((counters & 4) && m.timers[2].enabled) nearest = stepsToAdvance(m.timers[2]);
    const uint64_t first = ticksToSlowStep(m.timerStepCount);
    for (int t = 0; t < 2; ++t) {
        if (!(counters & (1 << t)) || !m.timers[t].enabled) continue;
        // The first slow step is `first` ticks away and later ones 8 apart: 4 slow steps with
        // first = 3 take 27 ticks.
        const uint64_t ticks = first + 8 * (uint64_t{stepsToAdvance(m.timers[t])} - 1);
        if (ticks < nearest) nearest = ticks;
    }
    return static_cast<uint32_t>(nearest);
}

} // namespace tonvex
