// SPDX-License-Identifier: MIT
// The sound module: sound RAM, the processor's registers, the timers and the ports, and the
// S-DSP's state. Plain data, copied whole by a snapshot restore's image and by a seek.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/sound_module.h"
#include "dsp/dsp_state.h"

namespace tonvex {

struct CpuRegisters {
    uint8_t A;
    uint8_t X;
    uint8_t Y;
    uint8_t SP;
    uint16_t PC;
    uint8_t status;      // I, H, B, P at their PSW positions; other bits are never consulted
    uint8_t C;           // 0 or 1
    uint8_t V;           // 0 or 1
    uint8_t nzResult;    // Z when 0, N is bit 7
    uint16_t directPage; // $0000 while P is clear, $0100 while set
};

struct TimerState {
    uint8_t enabled;
    uint16_t position;
    uint16_t period; // 1..256; 0 only after reset, before the first set-up
};

struct SoundModule {
    uint8_t SoundRam[kSoundRamSize];
    uint8_t IplRam[kIplSize];
    uint8_t bootRomEnabled;
    uint8_t outputPorts[4];
    CpuRegisters cpu;
    TimerState timers[kTimerCount];
    uint32_t timerStepCount;
    DspState dsp;
};

static_assert(std::is_trivially_copyable_v<SoundModule>, "seeks and restores copy it as bytes");

} // namespace tonvex
