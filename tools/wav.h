// The canonical 44-byte header of a PCM WAV file.
#pragma once

#include <array>
#include <cstdint>

#include "core/sound_module.h"

namespace tonvex {

// The most sample data a WAV file can describe: its RIFF size field is 32 bits.
inline constexpr uint64_t kWavDataLimit = 0xFFFFFFFFull - 37;

// Header for `dataBytes` bytes of PCM in `format` (8-bit unsigned or 16-bit signed). A RIFF
// chunk of odd size is followed by one pad byte, which the RIFF size counts: write
// wavPadding(dataBytes) bytes after the data.
std::array<uint8_t, 44> wavHeader(const OutputFormat& format, uint32_t dataBytes);
inline uint32_t wavPadding(uint64_t dataBytes) {
    return dataBytes % 2;
}

} // namespace tonvex
