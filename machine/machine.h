// The sound module as a whole: reset to its power-on state, and started from the snapshot of the
// loaded file.
#pragma once

#include "core/sound_module.h"

namespace tonvex {

// Power-on state; every load runs it before reading the file.
void resetSoundModule();

// Starts the live module from the Snapshot (load, "<<", "#", end of a DSP stream).
void restoreSnapshot();

} // namespace tonvex
