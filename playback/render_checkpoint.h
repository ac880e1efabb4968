// SPDX-License-Identifier: MIT
// A point a render can go back to: the module as it stood before one of the song's chunks,
// where a stream and the idle checks stood, and the sound model's own part. Seeks keep one
// every so often (playback/renderer.h), the audio output one with each buffer, so that a mute
// renders again what is queued.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "cpu/module.h"
#include "playback/driver.h"
#include "playback/model_core.h"

namespace tonvex {

struct Player;

struct RenderCheckpoint {
    static constexpr uint64_t kNone = UINT64_MAX;
    uint64_t chunk = kNone; // the song's chunk it stands before
    SoundModule module;
    uint32_t streamPosition = 0;
    IdleCheckPacing pacing;
    std::unique_ptr<ModelCheckpoint> model; // made by makeCheckpointSlots
};

// Readies `slots` for the sound model and output format now, none of them kept. Not while
// playing.
void makeCheckpointSlots(const Player& p, std::span<RenderCheckpoint> slots);
// Keeps the state standing before `chunk` in a slot made for this model and format; false, and
// the slot kept for no chunk, when the model could not keep its part or made none for this
// format. Allocates nothing.
bool saveCheckpoint(const Player& p, RenderCheckpoint& checkpoint, uint64_t chunk);
void restoreCheckpoint(Player& p, const RenderCheckpoint& checkpoint);

} // namespace tonvex
