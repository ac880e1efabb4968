// SPDX-License-Identifier: MIT
#include "playback/render_checkpoint.h"

#include "playback/player.h"

namespace tonvex {

bool canCheckpoint(const Player& p) {
    return p.model->checkpointSize() == size_t{0};
}

void saveCheckpoint(const Player& p, RenderCheckpoint& checkpoint, uint64_t chunk) {
    checkpoint.chunk = chunk;
    checkpoint.module = p.module;
    checkpoint.streamPosition = p.streamPosition;
    checkpoint.pacing = p.pacing;
}

void restoreCheckpoint(Player& p, const RenderCheckpoint& checkpoint) {
    p.module = checkpoint.module;
    p.streamPosition = checkpoint.streamPosition;
    p.pacing = checkpoint.pacing;
}

} // namespace tonvex
