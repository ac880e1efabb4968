// SPDX-License-Identifier: MIT
#include "playback/fade.h"

#include <algorithm>
#include <cstring>

namespace tonvex {

// Cuts a block of PCM into an untouched, a fading and a silent run and rewrites the last two in
// place. The bounds are clamped to the block, so a song can come in blocks of any size.
void applyFade(uint8_t* data, uint64_t first, uint64_t count, const OutputFormat& format,
               const SongLength& length) {
    // Zero when there is no fade; the loop below then has no frames to visit, so nothing is
    // divided by it.
    const uint64_t fadeFrames = length.frames - length.fadeStart;
    const uint64_t frameBytes = uint64_t{format.channels} * (format.bitsPerSample == 16 ? 2 : 1);
    // Frames before the fade stay as they are; past the end (the player renders ahead of what is
    // heard) is silence.
    const uint64_t fadeFrom =
        length.fadeStart > first ? std::min(count, length.fadeStart - first) : 0;
    const uint64_t silentFrom = length.frames > first ? std::min(count, length.frames - first) : 0;
    for (uint64_t i = fadeFrom; i < silentFrom; ++i) {
        // With fadeStart 800 and frames 1000, frame 800 keeps 200/200, frame 900 gets 100/200 and
        // frame 999 gets 1/200.
        const auto gain = static_cast<int64_t>(length.frames - (first + i));
        const auto scale = [&](int64_t v) { return v * gain / static_cast<int64_t>(fadeFrames); };
        for (uint32_t c = 0; c < format.channels; ++c) {
            if (format.bitsPerSample == 16) {
                uint8_t* s = data + (i * format.channels + c) * 2;
                const auto v = static_cast<int16_t>(s[0] | s[1] << 8);
                const auto faded = static_cast<uint16_t>(static_cast<int16_t>(scale(v)));
                s[0] = static_cast<uint8_t>(faded);
                s[1] = static_cast<uint8_t>(faded >> 8);
            } else {
                // 8-bit PCM is unsigned around 128: at half gain, 28 becomes -100, then -50, and
                // is stored as 78.
                uint8_t* s = data + i * format.channels + c;
                *s = static_cast<uint8_t>(scale(*s - 128) + 128);
            }
        }
    }
    const uint64_t silent = std::max(fadeFrom, silentFrom);
    if (silent < count)
        std::memset(data + silent * frameBytes, format.bitsPerSample == 16 ? 0 : 0x80,
                    (count - silent) * frameBytes);
}

} // namespace tonvex
