// SPDX-License-Identifier: MIT
// The sound module as a whole: reset to its power-on state, and started from the snapshot of the
// loaded file.
#pragma once

#include "cpu/emulation.h"

namespace tonvex {

// The image of a loaded file; only the loaders write it.
struct Snapshot {
    uint8_t PSW;
    uint8_t A;
    uint8_t Y;
    uint8_t X;
    uint8_t SP;
    uint16_t PC;
    uint8_t ram[kSoundRamSize];
    DspRegisterFile dspRegisters;
    uint8_t iplRam[kIplSize];
};

// Power-on state; every load runs it before reading the file.
void resetSoundModule(Emulation& e);

// Starts the module from the snapshot (load, "<<", "#", end of a DSP stream).
void restoreSnapshot(Emulation& e, const Snapshot& s);

} // namespace tonvex
