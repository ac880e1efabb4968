// SPDX-License-Identifier: MIT
// The DSP stream file (.dst): the layout the loader reads and the recorder writes.
//
//   offset   size                     content
//   $00000   4                        kMagic
//   $00004   4                        spare word, written as 0, not read
//   $00008   kSoundRamSize            the RAM image
//   $10008   4                        spare word
//   $1000C   kDspRegisterCount        the DSP register image
//   $1008C   4                        spare word
//   $10090   4                        the frame count
//   $10094   ...                      the frames, one after another: a pair count, then that
//                                     many (register byte, value) pairs
//
// Words are unsigned 32-bit, little-endian.
#pragma once

#include <cstdint>

#include "core/sound_module.h"

namespace tonvex::dst {

inline constexpr uint8_t kMagic[4] = {'D', 'S', 'P', 'S'};
inline constexpr uint32_t kWordSize = 4;
inline constexpr uint32_t kPairSize = 2;

inline constexpr uint32_t kRamOffset = sizeof kMagic + kWordSize;
inline constexpr uint32_t kDspOffset = kRamOffset + kSoundRamSize + kWordSize;
inline constexpr uint32_t kFrameCountOffset = kDspOffset + kDspRegisterCount + kWordSize;
inline constexpr uint32_t kFramesOffset = kFrameCountOffset + kWordSize;
static_assert(kFramesOffset == 0x10094);

inline uint32_t loadWord(const uint8_t* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

inline void storeWord(uint8_t* bytes, uint32_t value) {
    for (uint32_t i = 0; i < kWordSize; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace tonvex::dst
