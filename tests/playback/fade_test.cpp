// The fade against the plain rule applied frame by frame, for buffers on either side of the
// fade's start and the song's end.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/sound_module.h"
#include "playback/fade.h"

namespace tonvex {
namespace {

// Each frame on its own: untouched before the fade, scaled by the frames left within it,
// silence from the end on.
void plainFade(uint8_t* data, uint64_t first, uint64_t count, const OutputFormat& format,
               const SongLength& length) {
    const uint64_t fadeFrames = length.frames - length.fadeStart;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t frame = first + i;
        if (frame < length.fadeStart) continue;
        const int64_t gain =
            frame < length.frames ? static_cast<int64_t>(length.frames - frame) : 0;
        for (uint32_t c = 0; c < format.channels; ++c) {
            if (format.bitsPerSample == 16) {
                uint8_t* s = data + (i * format.channels + c) * 2;
                const int64_t v = static_cast<int16_t>(s[0] | s[1] << 8);
                const auto faded = static_cast<uint16_t>(
                    static_cast<int16_t>(gain ? v * gain / static_cast<int64_t>(fadeFrames) : 0));
                s[0] = static_cast<uint8_t>(faded);
                s[1] = static_cast<uint8_t>(faded >> 8);
            } else {
                uint8_t* s = data + i * format.channels + c;
                const int64_t v = *s - 128;
                *s = static_cast<uint8_t>((gain ? v * gain / static_cast<int64_t>(fadeFrames) : 0) +
                                          128);
            }
        }
    }
}

TEST(Fade, AgreesWithTheRuleFrameByFrame) {
    struct FadeCase {
        const char* name;
        uint64_t fadeStart, frames, first, count;
    } const cases[] = {
        {"wholly before the fade", 1000, 2000, 0, 999},
        {"ends at the fade's first frame", 1000, 2000, 1, 1000},
        {"across the fade's start", 1000, 2000, 990, 40},
        {"within the fade", 1000, 2000, 1200, 100},
        {"across the end", 1000, 2000, 1990, 40},
        {"the end's last frame only", 1000, 2000, 1999, 1},
        {"wholly past the end", 1000, 2000, 2500, 64},
        {"fade, end and silence at once", 10, 20, 0, 64},
        {"no fade: the end at its start", 500, 500, 490, 30},
        {"a start after the end", 600, 500, 480, 200},
        {"nothing to scale", 1000, 2000, 1500, 0},
        {"one frame of fade", 1999, 2000, 1990, 20},
    };
    struct FormatCase {
        uint16_t bits, channels;
    } const formats[] = {{16, 2}, {16, 1}, {8, 2}, {8, 1}};
    for (const FormatCase& f : formats) {
        const OutputFormat format = makeOutputFormat(32000, f.bits, f.channels, 1);
        for (const FadeCase& c : cases) {
            // Extremes and small values of either sign in every channel.
            std::vector<uint8_t> data(c.count * format.bytesPerFrame() + 4);
            for (size_t b = 0; b < data.size(); ++b)
                data[b] = static_cast<uint8_t>(b % 7 == 0 ? 0x80 : b % 7 == 1 ? 0x7F : b * 37);
            std::vector<uint8_t> expected = data;
            const SongLength length{c.frames, c.fadeStart};
            plainFade(expected.data(), c.first, c.count, format, length);
            applyFade(data.data(), c.first, c.count, format, length);
            EXPECT_EQ(data, expected)
                << c.name << ", " << f.bits << " bits, " << f.channels << " channels";
        }
    }
}

} // namespace
} // namespace tonvex
