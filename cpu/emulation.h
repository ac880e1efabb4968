// SPDX-License-Identifier: MIT
// The sound module at work: the module itself, which seeks and restores copy, and what runs
// with it without being part of it: the mixer's scratch, the idle-loop watch and the recorder
// hook. One per engine; processor thread only while playback runs.
#pragma once

#include "cpu/idle_watch.h"
#include "cpu/module.h"
#include "dsp/dsp_state.h"

namespace tonvex {

struct ConsoleDsp;

struct Emulation {
    SoundModule module;
    MixerWork mixerWork;
    IdleWatch idleWatch;
    DspWriteRecorder dspWriteRecorder;
    // The console model's DSP, which $F2/$F3 then reach; none for the design's model.
    ConsoleDsp* consoleDsp = nullptr;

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
