// SPDX-License-Identifier: MIT
#include "dsp/dsp.h"
#include "machine/machine.h"
#include "playback/driver.h"
#include "playback/player.h"

namespace tonvex {

void restartFromSnapshot(Player& p) {
    restoreSnapshot(p, p.snapshot);
    p.streamPosition = 0;
    if (p.soundModel == SoundModel::Console && p.console)
        consoleMachineRestore(*p.console, p, p.snapshot.dspRegisters);
}

void replayStreamFrame(Player& p, bool restartAtEnd) {
    DspStream& stream = p.dspStream;
    // An empty stream has no frame to apply: it plays its starting state for ever.
    if (stream.frames.empty()) return;
    uint8_t* ram = p.module.SoundRam;
    const DspWriteFrame& frame = stream.frames[p.streamPosition];
    const uint8_t* pair = frame.pairs.data();
    Dsp dsp = p.dsp();
    for (uint32_t i = 0; i < frame.pairCount; ++i, pair += 2) {
        ram[0xF2] = pair[0];
        dspWrite(dsp, pair[1]);
    }
    if (++p.streamPosition < stream.frames.size()) return;
    if (restartAtEnd)
        restartFromSnapshot(p);
    else
        p.streamPosition = 0;
}

} // namespace tonvex
