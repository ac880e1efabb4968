#include "cpu/timers.h"

#include "core/sound_module.h"

namespace tonvex {

namespace {

inline void stepTimer(TimerState& timer, uint8_t& counter) {
    if (!timer.enabled) return;
    if (++timer.position >= timer.period) {
        counter = (counter + 1) & 0x0F;
        timer.position = 0;
    }
}

} // namespace

void writeControlRegister(uint8_t value) {
    SoundModule& m = player.module;
    restoreControlRegister(value);
    if (value & 0x10) m.SoundRam[0xF4] = m.SoundRam[0xF5] = 0;
    if (value & 0x20) m.SoundRam[0xF6] = m.SoundRam[0xF7] = 0;
}

void restoreControlRegister(uint8_t value) {
    SoundModule& m = player.module;
    for (int t = 0; t < kTimerCount; ++t) {
        TimerState& timer = m.timers[t];
        const bool on = value & (1 << t);
        if (on && !timer.enabled) {
            timer.position = 0;
            m.SoundRam[0xFD + t] = 0;
            const uint8_t target = m.SoundRam[0xFA + t];
            timer.period = target ? target : 256;
        }
        timer.enabled = on ? 1 : 0;
    }
    m.bootRomEnabled = (value & 0x80) ? 1 : 0;
    m.SoundRam[0xF1] = value;
}

void writeTimerTarget(int timer, uint8_t value) {
    SoundModule& m = player.module;
    m.SoundRam[0xFA + timer] = value;
    m.timers[timer].period = value ? value : 256;
}

void timerTick() {
    SoundModule& m = player.module;
    stepTimer(m.timers[2], m.SoundRam[0xFF]);
    if (m.timerStepCount < 8) return;
    m.timerStepCount = 0;
    stepTimer(m.timers[0], m.SoundRam[0xFD]);
    stepTimer(m.timers[1], m.SoundRam[0xFE]);
}

} // namespace tonvex
