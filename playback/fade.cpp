#include "playback/fade.h"

#include <algorithm>

namespace tonvex {

void applyFade(uint8_t* data, uint64_t first, uint64_t count, const OutputFormat& format,
               const SongLength& length) {
    const uint64_t fadeFrames = length.frames - length.fadeStart;
    // Frames before the fade keep their samples.
    const uint64_t from = length.fadeStart > first ? std::min(count, length.fadeStart - first) : 0;
    for (uint64_t i = from; i < count; ++i) {
        const uint64_t frame = first + i;
        // Past the end (the player renders ahead of what is heard) is silence.
        const int64_t gain =
            frame < length.frames ? static_cast<int64_t>(length.frames - frame) : 0;
        const auto scale = [&](int64_t v) {
            return gain ? v * gain / static_cast<int64_t>(fadeFrames) : 0;
        };
        for (uint32_t c = 0; c < format.channels; ++c) {
            if (format.bitsPerSample == 16) {
                uint8_t* s = data + (i * format.channels + c) * 2;
                const auto v = static_cast<int16_t>(s[0] | s[1] << 8);
                const auto faded = static_cast<uint16_t>(static_cast<int16_t>(scale(v)));
                s[0] = static_cast<uint8_t>(faded);
                s[1] = static_cast<uint8_t>(faded >> 8);
            } else {
                uint8_t* s = data + i * format.channels + c;
                *s = static_cast<uint8_t>(scale(*s - 128) + 128);
            }
        }
    }
}

} // namespace tonvex
