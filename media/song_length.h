// How long a song plays and how it ends: the tag's play length, then its fade. One rule for the
// renderer and the player's "play the tag's length" mode.
#pragma once

#include <cstdint>
#include <optional>

#include "core/sound_module.h"

namespace tonvex {

inline constexpr uint32_t kDefaultRenderSeconds = 180;

// How much to play, in output frames; the last frames from fadeStart on fade linearly to 0.
struct SongLength {
    uint64_t frames = 0;
    uint64_t fadeStart = 0;
};

struct SpcTag;

// `seconds` when given (no fade); otherwise the tag's play length and then its fade, when there
// is a tag (none for a DSP stream) and it gives a length; otherwise 180 s.
SongLength songLength(const SpcTag* tag, uint32_t sampleRate, std::optional<double> seconds);

// Scales frames [first, first + count) of `data` (PCM in `format`, frame `first` at its start)
// along the fade of `length`.
void applyFade(uint8_t* data, uint64_t first, uint64_t count, const OutputFormat& format,
               const SongLength& length);

} // namespace tonvex
