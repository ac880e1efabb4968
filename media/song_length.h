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

struct LoopReport;

// How long a song plays unless --seconds says: as its tag says (0, the default), or its intro
// and this many passes of its loop as the loop finder measured them, then a fade.
inline constexpr int kMaxLengthLoops = 9;
inline constexpr int kDefaultLengthLoops = 2;
// The fade after the loops when the tag gives none.
inline constexpr uint32_t kLoopFadeSeconds = 10;

// `seconds` when given (no fade); otherwise, with `loops` passes asked for and a `loop` found,
// the intro and those passes and then the tag's fade (10 s without one), or to the end of a
// song that ends, without a fade; otherwise the tag's play length and then its fade, when there
// is a tag (none for a DSP stream) and it gives a length; otherwise 180 s.
SongLength songLength(const SpcTag* tag, uint32_t sampleRate, std::optional<double> seconds,
                      const LoopReport* loop = nullptr, int loops = 0);

} // namespace tonvex
