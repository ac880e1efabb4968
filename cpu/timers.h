// SPDX-License-Identifier: MIT
// The three timers and the control register at $F1. Called from processor stores (cpu thread)
// and from restoreSnapshot; timerTick from the interpreter's loop, timerAdvance from the playback
// driver.
#pragma once

#include <cstdint>

#include "cpu/module.h"

namespace tonvex {

// The schedule: a timer step after every 32 instructions.
inline constexpr int kInstructionsPerTimerStep = 32;

// A store to $F1: starts and stops timers, clears input ports, switches the boot ROM.
void writeControlRegister(SoundModule& m, uint8_t value);

// $F1 as a restore takes it from an image: timers and boot ROM as a store sets them, but the
// input ports keep the image's bytes (drivers keep the command they are executing there).
void restoreControlRegister(SoundModule& m, uint8_t value);

// A store to $FA+timer (timer 0..2): the new period applies from the very next step.
void writeTimerTarget(SoundModule& m, int timer, uint8_t value);

// One timer step: counts it in timerStepCount, then steps timer 2, and timers 0 and 1 once the
// count has reached 8 (clearing it).
void timerTick(SoundModule& m);

// Exactly what `steps` calls of timerTick do, without making them.
void timerAdvance(SoundModule& m, uint32_t steps);

// The number of timerTick calls, from now, up to and including the first one that changes one
// of the counters in `counters` (bit t for timer t); kNoCounterChange while none of them runs.
inline constexpr uint32_t kNoCounterChange = UINT32_MAX;
uint32_t timerStepsUntilCounterChange(const SoundModule& m, uint8_t counters);

} // namespace tonvex
