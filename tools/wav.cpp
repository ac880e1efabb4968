/*
 * Fills in the fixed RIFF, fmt and data fields from the format and data size, storing numbers byte
 * by byte so that they are little-endian on any host.
 */
#include "tools/wav.h"

#include <cstring>

namespace tonvex {

namespace {

void put(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

std::array<uint8_t, 44> wavHeader(const OutputFormat& format, uint32_t dataBytes) {
    std::array<uint8_t, 44> h{};
    uint8_t* p = h.data();
    const uint32_t blockAlign = format.channels * format.bitsPerSample / 8u;
    std::memcpy(p + 0, "RIFF", 4);
    // The 36 is the header after this field, 44 - 8. Five data bytes give 36 + 5 + 1 = 42.
    put(p + 4, 36 + dataBytes + wavPadding(dataBytes), 4);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    put(p + 16, 16, 4);
    put(p + 20, 1, 2); // PCM
    put(p + 22, format.channels, 2);
    put(p + 24, format.sampleRate, 4);
    put(p + 28, format.sampleRate * blockAlign, 4);
    put(p + 32, blockAlign, 2);
    put(p + 34, format.bitsPerSample, 2);
    std::memcpy(p + 36, "data", 4);
    put(p + 40, dataBytes, 4);
    return h;
}

} // namespace tonvex
