// SPDX-License-Identifier: MIT
#include "playback/gain.h"

namespace tonvex {

namespace {

// Rounded half away from zero, so that a gain below unity never pushes a value past the range.
inline int32_t scaled(int32_t value, uint32_t gain) {
    const int64_t product = int64_t{value} * gain;
    return static_cast<int32_t>(product >= 0 ? (product + 32768) >> 16
                                             : -((-product + 32768) >> 16));
}

} // namespace

void applyGain(uint8_t* data, uint64_t frames, const OutputFormat& format, uint32_t gain) {
    if (gain >= kUnityGain) return;
    const uint64_t values = frames * format.channels;
    if (format.bitsPerSample == 16) {
        for (uint64_t i = 0; i < values; ++i) {
            uint8_t* s = data + 2 * i;
            const auto v = static_cast<int16_t>(s[0] | s[1] << 8);
            const auto out = static_cast<uint16_t>(static_cast<int16_t>(scaled(v, gain)));
            s[0] = static_cast<uint8_t>(out);
            s[1] = static_cast<uint8_t>(out >> 8);
        }
    } else {
        for (uint64_t i = 0; i < values; ++i)
            data[i] = static_cast<uint8_t>(scaled(data[i] - 128, gain) + 128);
    }
}

} // namespace tonvex
