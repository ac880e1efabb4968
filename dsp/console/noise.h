// SPDX-License-Identifier: MIT
// The noise generator: one 15-bit shift register shared by all voices.
#pragma once

#include <cstdint>

#include "dsp/console/arithmetic.h"

namespace tonvex::console {

inline constexpr int32_t kNoiseReset = 0x4000;

// One clock: the XOR of the two low bits enters at bit 14.
inline int32_t noiseStep(int32_t noise) {
    const int32_t feedback = (noise ^ (noise >> 1)) & 1;
    return ((noise >> 1) | feedback << 14) & 0x7FFF;
}
// The register as a sample, -16384..16383.
inline int32_t noiseSample(int32_t noise) {
    return wrap15(noise);
}

} // namespace tonvex::console
