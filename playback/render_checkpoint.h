// SPDX-License-Identifier: MIT
// The emulation as it stood before a buffer's first chunk was rendered, kept with the buffer:
// a mute can then render again, from where the device is, what is queued and not heard yet.
// Only for a sound model whose whole state is the player's emulation (ModelCore).
#pragma once

#include <cstdint>

#include "cpu/emulation.h"
#include "playback/driver.h"

namespace tonvex {

struct Player;

struct RenderCheckpoint {
    static constexpr uint64_t kNone = UINT64_MAX;
    uint64_t chunk = kNone; // the song's chunk it stands before
    Emulation emulation;
    uint32_t streamPosition = 0;
    IdleCheckPacing pacing;
};

// Whether the sound model playing can go back to a checkpoint.
bool canCheckpoint(const Player& p);
// Keeps the emulation standing before `chunk` (none when the model cannot go back to it).
// Allocates nothing.
void saveCheckpoint(const Player& p, RenderCheckpoint& checkpoint, uint64_t chunk);
void restoreCheckpoint(Player& p, const RenderCheckpoint& checkpoint);

} // namespace tonvex
