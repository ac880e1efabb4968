// SPDX-License-Identifier: MIT
// A point a render can go back to: the module as it stood before one of the song's chunks, and
// where a stream and the idle checks stood. Seeks keep one every so often (playback/renderer.h),
// the audio output one with each buffer, so that a mute renders again what is queued. A sound
// model's own part, where it has one (ModelCore::checkpointSize), is kept beside it.
#pragma once

#include <cstdint>

#include "cpu/module.h"
#include "playback/driver.h"

namespace tonvex {

struct Player;

struct RenderCheckpoint {
    static constexpr uint64_t kNone = UINT64_MAX;
    uint64_t chunk = kNone; // the song's chunk it stands before
    SoundModule module;
    uint32_t streamPosition = 0;
    IdleCheckPacing pacing;
};

// Whether the module is all the state of the sound model playing, so that a checkpoint alone is
// a point to go back to.
bool canCheckpoint(const Player& p);
// Keeps the module standing before `chunk`. Allocates nothing.
void saveCheckpoint(const Player& p, RenderCheckpoint& checkpoint, uint64_t chunk);
void restoreCheckpoint(Player& p, const RenderCheckpoint& checkpoint);

} // namespace tonvex
