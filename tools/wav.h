// The canonical 44-byte header of a PCM WAV file.
#pragma once

#include <array>
#include <cstdint>

#include "core/sound_module.h"

namespace tonvex {

// The most sample data a WAV file can describe: its RIFF size field is 32 bits.
inline constexpr uint64_t kWavDataLimit = 0xFFFFFFFFull - 36;

// Header for `dataBytes` bytes of PCM in `format` (8-bit unsigned or 16-bit signed).
std::array<uint8_t, 44> wavHeader(const OutputFormat& format, uint32_t dataBytes);

} // namespace tonvex
