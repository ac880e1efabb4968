// BRR decoding: 9-byte blocks of a header and 16 four-bit samples, decoded four at a time into
// the voice's ring.
#pragma once

#include <cstdint>

#include "dsp/console/arithmetic.h"
#include "dsp/console/console_dsp.h"

namespace tonvex::console {

// One decoded sample: `nibble` -8..7, `shift` 0-15, `filter` 0-3, `older` the sample before
// `previous`; all samples 15-bit.
inline int32_t brrSample(int32_t nibble, int shift, int filter, int32_t previous, int32_t older) {
    // Shifts 13-15 act as 12 with the nibble's sign only.
    int32_t sample = shift <= 12 ? (nibble * (1 << shift)) >> 1 : (nibble < 0 ? -2048 : 0);
    switch (filter & 3) {
    case 0: break;
    case 1: sample += previous + ((-previous) >> 4); break;
    case 2: sample += 2 * previous + ((-3 * previous) >> 5) - older + (older >> 4); break;
    case 3: sample += 2 * previous + ((-13 * previous) >> 6) - older + ((3 * older) >> 4); break;
    }
    // Saturated at 16 bits, then stored in 15: large values flip sign, as the chip does.
    return wrap15(saturate16(sample));
}

// Decodes the four samples at the voice's group byte of its block into the ring's oldest group,
// which then becomes the newest. Does not move to the next group or block.
inline void brrDecodeGroup(ConsoleVoice& voice, const uint8_t* ram) {
    const uint8_t header = ram[voice.blockAddress];
    const int shift = header >> 4;
    const int filter = header >> 2 & 3;
    const uint16_t data = static_cast<uint16_t>(voice.blockAddress + voice.groupByte);
    const uint32_t bits =
        static_cast<uint32_t>(ram[data] << 8 | ram[static_cast<uint16_t>(data + 1)]);
    const int32_t group = voice.ringGroup;
    // The two samples before the group are the ring's newest, whatever played them.
    int32_t previous = voice.ring[group + 11];
    int32_t older = voice.ring[group + 10];
    for (int j = 0; j < 4; ++j) {
        const int32_t nibble = static_cast<int32_t>((bits >> (12 - 4 * j) & 0xF) ^ 8) - 8;
        const int32_t sample = brrSample(nibble, shift, filter, previous, older);
        voice.ring[group + j] = voice.ring[group + j + 12] = static_cast<int16_t>(sample);
        older = previous;
        previous = sample;
    }
    voice.ringGroup = group == 8 ? 0 : group + 4;
}

} // namespace tonvex::console
