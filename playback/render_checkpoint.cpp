// SPDX-License-Identifier: MIT
#include "playback/render_checkpoint.h"

#include "playback/player.h"

namespace tonvex {

bool canCheckpoint(const Player& p) {
    return p.model->stateIsTheEmulation();
}

void saveCheckpoint(const Player& p, RenderCheckpoint& checkpoint, uint64_t chunk) {
    if (!canCheckpoint(p)) {
        checkpoint.chunk = RenderCheckpoint::kNone;
        return;
    }
    checkpoint.emulation = p;
    checkpoint.streamPosition = p.streamPosition;
    checkpoint.pacing = p.pacing;
    checkpoint.chunk = chunk;
}

void restoreCheckpoint(Player& p, const RenderCheckpoint& checkpoint) {
    static_cast<Emulation&>(p) = checkpoint.emulation;
    p.streamPosition = checkpoint.streamPosition;
    p.pacing = checkpoint.pacing;
}

} // namespace tonvex
