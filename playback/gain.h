// SPDX-License-Identifier: MIT
// The player's volume: a gain on the finished PCM, after the output conversion and the fade, so
// that what the mixer and its multiplier make stays as it is and full volume changes no byte.
#pragma once

#include <cstdint>

#include "core/sound_module.h"

namespace tonvex {

// Gains are 1/65536; kUnityGain leaves the PCM untouched.
inline constexpr uint32_t kUnityGain = 65536;

// Scales `frames` frames of `data` (PCM in `format`) by `gain` (at most kUnityGain), rounding
// to the nearest value. Allocates nothing.
void applyGain(uint8_t* data, uint64_t frames, const OutputFormat& format, uint32_t gain);

} // namespace tonvex
