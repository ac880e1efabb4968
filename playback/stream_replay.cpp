// SPDX-License-Identifier: MIT
#include "machine/machine.h"
#include "playback/driver.h"
#include "playback/player.h"

namespace tonvex {

void restartFromSnapshot(Player& p) {
    restoreSnapshot(p, p.snapshot);
    p.streamPosition = 0;
    p.model->start(p);
}

const DspWriteFrame* currentStreamFrame(const Player& p) {
    // An empty stream has no frame to apply: it plays its starting state for ever.
    if (p.dspStream.frames.empty()) return nullptr;
    return &p.dspStream.frames[p.streamPosition];
}

void advanceStream(Player& p, bool restartAtEnd) {
    if (p.dspStream.frames.empty() || ++p.streamPosition < p.dspStream.frames.size()) return;
    if (restartAtEnd)
        restartFromSnapshot(p);
    else
        p.streamPosition = 0;
}

} // namespace tonvex
