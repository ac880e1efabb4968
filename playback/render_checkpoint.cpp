// SPDX-License-Identifier: MIT
#include "playback/render_checkpoint.h"

#include "playback/player.h"

namespace tonvex {

// Keeps and puts back the state a render goes on from: module, stream position, idle pacing and
// the model's own part. makeCheckpointSlots comes first, as saving needs the model part it makes,
// and restoring dereferences that part, so restore only a slot whose save returned true.
void makeCheckpointSlots(const Player& p, std::span<RenderCheckpoint> slots) {
    for (RenderCheckpoint& slot : slots) {
        slot.chunk = RenderCheckpoint::kNone;
        slot.model = p.model->makeCheckpoint();
    }
}

bool saveCheckpoint(const Player& p, RenderCheckpoint& checkpoint, uint64_t chunk) {
    // Cleared before the model writes, so a failed save leaves no chunk number on the slot.
    checkpoint.chunk = RenderCheckpoint::kNone;
    if (!checkpoint.model || !p.model->saveCheckpoint(*checkpoint.model)) return false;
    checkpoint.chunk = chunk;
    checkpoint.module = p.module;
    checkpoint.streamPosition = p.streamPosition;
    checkpoint.pacing = p.pacing;
    return true;
}

void restoreCheckpoint(Player& p, const RenderCheckpoint& checkpoint) {
    p.module = checkpoint.module;
    p.streamPosition = checkpoint.streamPosition;
    p.pacing = checkpoint.pacing;
    p.model->restoreCheckpoint(p, *checkpoint.model);
}

} // namespace tonvex
