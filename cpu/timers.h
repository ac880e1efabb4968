// The three timers and the control register at $F1. Called from processor stores (cpu thread)
// and from restoreSnapshot.
#pragma once

#include <cstdint>

namespace tonvex {

// A store to $F1: starts and stops timers, clears input ports, switches the boot ROM.
void writeControlRegister(uint8_t value);

// $F1 as a restore takes it from an image: timers and boot ROM as a store sets them, but the
// input ports keep the image's bytes (drivers keep the command they are executing there).
void restoreControlRegister(uint8_t value);

// A store to $FA+timer (timer 0..2): the new period applies from the very next step.
void writeTimerTarget(int timer, uint8_t value);

// One timer step: timer 2 every call, timers 0 and 1 once timerStepCount has reached 8.
// The playback driver increments timerStepCount right before each call.
void timerTick();

} // namespace tonvex
