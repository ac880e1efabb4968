// SPDX-License-Identifier: MIT
// The 4-point Gaussian interpolation between decoded samples.
#pragma once

#include <algorithm>
#include <cstdint>

#include "dsp/console/arithmetic.h"

namespace tonvex::console {

extern const int16_t GaussTable[512];

// The interpolation of taps[0..3] (oldest first, 15-bit) at `fraction` 0-255, between taps 1
// and 2. Each product is taken to the 15-bit scale before summing; the sum of the first three
// wraps and only the last addition saturates, which is what makes three full-scale negative
// taps pop. (The other published form sums at 16-bit scale and halves at the end; the two
// differ in the lowest bits.)
inline int32_t interpolate(const int16_t* taps, int fraction) {
    const int f = fraction & 0xFF;
    int32_t sum = (GaussTable[255 - f] * taps[0]) >> 11;
    sum += (GaussTable[511 - f] * taps[1]) >> 11;
    sum += (GaussTable[256 + f] * taps[2]) >> 11;
    sum = wrap15(sum);
    sum += (GaussTable[f] * taps[3]) >> 11;
    return std::clamp(sum, -16384, 16383);
}

} // namespace tonvex::console
