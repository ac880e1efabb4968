// SPDX-License-Identifier: MIT
// The sound module at work: the module itself, which seeks and restores copy, and what runs
// with it without being part of it: the mixer's scratch, the idle-loop watch, the recorder
// hook and the DSP port. One per engine; processor thread only while playback runs.
#pragma once

#include "cpu/idle_watch.h"
#include "cpu/module.h"
#include "dsp/dsp_state.h"

namespace tonvex {

struct Emulation;

// Where the processor's loads and stores of $F3 go: the DSP of the sound model that runs, with
// the register $F2 selects. `dsp` is that model's own, for its two functions.
struct DspPort {
    uint8_t (*read)(Emulation& e);
    void (*write)(Emulation& e, uint8_t value);
    void* dsp;
};

// The design's S-DSP in the module, the port every emulation starts with.
uint8_t readDesignDspPort(Emulation& e);
void writeDesignDspPort(Emulation& e, uint8_t value);
inline constexpr DspPort kDesignDspPort{readDesignDspPort, writeDesignDspPort, nullptr};

// Where the processor's stores to the timers' ports go ($F1 and the targets at $FA-$FC, by
// `offset`): the design's timers step by instructions and take a store at once; the console
// model's count cycles lazily and first catch up to the store's cycle. `owner` is for the
// function.
struct TimerPort {
    void (*write)(Emulation& e, uint8_t offset, uint8_t value);
    void* owner;
};

// The store taking effect at once (writeControlRegister, writeTimerTarget): the design's port.
void writeTimerPortNow(Emulation& e, uint8_t offset, uint8_t value);
inline constexpr TimerPort kImmediateTimerPort{writeTimerPortNow, nullptr};

struct Emulation {
    SoundModule module;
    MixerWork mixerWork;
    IdleWatch idleWatch;
    DspWriteRecorder dspWriteRecorder;
    DspPort dspPort = kDesignDspPort;
    TimerPort timerPort = kImmediateTimerPort;

    Dsp dsp() {
        return {module.dsp.registers, module.dsp.mixer, module.SoundRam, mixerWork,
                dspWriteRecorder};
    }
};

// The registers an instruction works on, and the emulation they drive. The interpreter's loop
// keeps one in a local for a whole run.
struct Cpu : CpuRegisters {
    Emulation& emulation;
};

} // namespace tonvex
