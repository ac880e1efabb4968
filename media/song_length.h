// SPDX-License-Identifier: MIT
// How long a song plays and how it ends: the tag's play length, then its fade. One rule for the
// renderer and the player's "play the tag's length" mode.
#pragma once

#include <cstdint>
#include <optional>

#include "core/sound_module.h"
#include "playback/fade.h"

namespace tonvex {

inline constexpr uint32_t kDefaultRenderSeconds = 180;

struct SpcTag;

// `seconds` when given (no fade); otherwise the tag's play length and then its fade, when there
// is a tag (none for a DSP stream) and it gives a length; otherwise 180 s.
SongLength songLength(const SpcTag* tag, uint32_t sampleRate, std::optional<double> seconds);

} // namespace tonvex
