// SPDX-License-Identifier: MIT
// BRR decoding: 9-byte blocks of a header and 16 four-bit samples, decoded four at a time into
// the voice's ring.
#pragma once

#include <cstdint>
#include <cstring>

#include "dsp/console/arithmetic.h"
#include "dsp/console/console_dsp.h"

namespace tonvex::console {

// A nibble -8..7 at the block's shift 0-15, before the filter. Shifts 13-15 act as 12 with the
// nibble's sign only.
inline int32_t brrScaled(int32_t nibble, int shift) {
    return shift <= 12 ? (nibble * (1 << shift)) >> 1 : (nibble < 0 ? -2048 : 0);
}

// The filter's prediction from `previous` and `older` (the sample before it), added to `scaled`;
// saturated at 16 bits, then stored in 15: large values flip sign, as the chip does.
template <int Filter> inline int32_t brrFiltered(int32_t scaled, int32_t previous, int32_t older) {
    int32_t sample = scaled;
    if constexpr (Filter == 1) sample += previous + ((-previous) >> 4);
    if constexpr (Filter == 2)
        sample += 2 * previous + ((-3 * previous) >> 5) - older + (older >> 4);
    if constexpr (Filter == 3)
        sample += 2 * previous + ((-13 * previous) >> 6) - older + ((3 * older) >> 4);
    return wrap15(saturate16(sample));
}

// One decoded sample: `nibble` -8..7, `shift` 0-15, `filter` 0-3, `older` the sample before
// `previous`; all samples 15-bit.
inline int32_t brrSample(int32_t nibble, int shift, int filter, int32_t previous, int32_t older) {
    const int32_t scaled = brrScaled(nibble, shift);
    switch (filter & 3) {
    case 0: return brrFiltered<0>(scaled, previous, older);
    case 1: return brrFiltered<1>(scaled, previous, older);
    case 2: return brrFiltered<2>(scaled, previous, older);
    default: return brrFiltered<3>(scaled, previous, older);
    }
}

// The group's four samples into the ring at `group`, and again 12 slots on; the filter chosen
// once per group rather than per sample, the decoder's hot path.
template <int Filter>
inline void brrDecodeFour(int16_t* ring, int32_t group, uint32_t bits, int shift) {
    // brrScaled without its branch: shifts 13-15 are shift 12 of the nibble's sign.
    const int signOnly = shift > 12 ? 3 : 0;
    const int scale = 1 << (shift > 12 ? 12 : shift);
    // The two samples before the group are the ring's newest, whatever played them.
    int32_t previous = ring[group + 11];
    int32_t older = ring[group + 10];
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
        const int32_t nibble = static_cast<int32_t>((bits >> (12 - 4 * j) & 0xF) ^ 8) - 8;
        const int32_t sample =
            brrFiltered<Filter>(((nibble >> signOnly) * scale) >> 1, previous, older);
        ring[group + j] = ring[group + j + 12] = static_cast<int16_t>(sample);
        older = previous;
        previous = sample;
    }
}

// The group's cache key: shift and filter (the header without its flags), the data bytes and the
// ring's two newest samples, which the filter takes as history.
inline uint64_t brrGroupKey(uint8_t header, uint32_t bits, int32_t previous, int32_t older) {
    return uint64_t{1} << 63 | uint64_t{header & 0xFCu} << 48 | uint64_t{bits} << 32 |
           uint64_t{static_cast<uint16_t>(previous)} << 16 | static_cast<uint16_t>(older);
}

// A group the cache does not hold: decoded into the ring at `group`, and kept in `entry`.
[[gnu::noinline]] inline void brrDecodeNew(int16_t* ring, int32_t group, uint8_t header,
                                           uint32_t bits, uint64_t key,
                                           ConsoleBrrCache::Entry& entry) {
    const int shift = header >> 4;
    switch (header >> 2 & 3) {
    case 0: brrDecodeFour<0>(ring, group, bits, shift); break;
    case 1: brrDecodeFour<1>(ring, group, bits, shift); break;
    case 2: brrDecodeFour<2>(ring, group, bits, shift); break;
    default: brrDecodeFour<3>(ring, group, bits, shift); break;
    }
    entry.key = key;
    std::memcpy(entry.samples, ring + group, sizeof entry.samples);
}

// Decodes the four samples at the voice's group byte of its block into the ring's oldest group,
// which then becomes the newest, through `cache`. Does not move to the next group or block.
// Inline: nearly every group is a hit, which is a few loads and stores.
[[gnu::always_inline]] inline void brrDecodeGroup(ConsoleVoice& voice, const uint8_t* ram,
                                                  ConsoleBrrCache& cache) {
    const uint8_t header = ram[voice.blockAddress];
    const uint16_t data = static_cast<uint16_t>(voice.blockAddress + voice.groupByte);
    const uint32_t bits =
        static_cast<uint32_t>(ram[data] << 8 | ram[static_cast<uint16_t>(data + 1)]);
    const int32_t group = voice.ringGroup;
    int16_t* const ring = voice.ring;
    voice.ringGroup = group == 8 ? 0 : group + 4;
    const uint64_t key = brrGroupKey(header, bits, ring[group + 11], ring[group + 10]);
    ConsoleBrrCache::Entry& entry =
        cache.entries[(key * 0x9E3779B97F4A7C15u) >> (64 - ConsoleBrrCache::kSlotBits)];
    if (entry.key != key) [[unlikely]] {
        brrDecodeNew(ring, group, header, bits, key, entry);
        return;
    }
    std::memcpy(ring + group, entry.samples, sizeof entry.samples);
    std::memcpy(ring + group + 12, entry.samples, sizeof entry.samples);
}

} // namespace tonvex::console
