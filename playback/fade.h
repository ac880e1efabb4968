// SPDX-License-Identifier: MIT
// How a song ends: its length in output frames and the linear fade before it. The renderer and
// the player's audio output apply the same rule.
#pragma once

#include <cstdint>

#include "core/sound_module.h"

namespace tonvex {

// How much to play, in output frames; the last frames from fadeStart on fade linearly to 0.
struct SongLength {
    uint64_t frames = 0;
    uint64_t fadeStart = 0;
};

// Scales frames [first, first + count) of `data` (PCM in `format`, frame `first` at its start)
// along the fade of `length`; frames from length.frames on become silence.
void applyFade(uint8_t* data, uint64_t first, uint64_t count, const OutputFormat& format,
               const SongLength& length);

} // namespace tonvex
