// SPDX-License-Identifier: MIT
// The wrapping and saturating arithmetic the S-DSP does at fixed widths.
#pragma once

#include <algorithm>
#include <cstdint>

namespace tonvex::console {

inline int32_t saturate16(int32_t value) {
    return std::clamp(value, -32768, 32767);
}
// Keeps the low 16 bits, read back as signed.
inline int32_t wrap16(int32_t value) {
    return static_cast<int16_t>(static_cast<uint16_t>(value));
}
// Keeps the low 15 bits, bit 14 as the sign.
inline int32_t wrap15(int32_t value) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) << 1)) >> 1;
}
// Volumes, FIR coefficients and EFB are signed bytes.
inline int32_t signedByte(uint8_t value) {
    return static_cast<int8_t>(value);
}
// A little-endian word of the 64 KiB sound RAM; the second byte wraps to $0000.
inline uint16_t ramWord(const uint8_t* ram, uint16_t address) {
    return static_cast<uint16_t>(ram[address] | ram[static_cast<uint16_t>(address + 1)] << 8);
}

} // namespace tonvex::console
