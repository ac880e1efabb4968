// SPDX-License-Identifier: MIT
// The fade over buffers that start before it, inside it, across its start and its end, or past
// the song's end: each sample as the rule computes it for its own frame; and the whole buffer
// against the rule applied frame by frame, for fades that are empty or start after the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/sound_module.h"
#include "playback/fade.h"

using namespace tonvex;

namespace {

// The rule, frame by frame: unchanged before fadeStart, times (frames - frame) / fade length
// inside the fade (toward zero), silence from the end on.
int32_t faded(int32_t value, uint64_t frame, const SongLength& length) {
    if (frame < length.fadeStart) return value;
    if (frame >= length.frames) return 0;
    return static_cast<int32_t>(static_cast<int64_t>(value) *
                                static_cast<int64_t>(length.frames - frame) /
                                static_cast<int64_t>(length.frames - length.fadeStart));
}

TEST(Fade, EverySampleFollowsTheRuleWhereverTheBufferLies) {
    const SongLength length{1000, 700};
    struct Case {
        uint64_t first, count;
    };
    const Case cases[] = {{0, 300},  {400, 299}, {650, 100}, {699, 2},   {700, 1},
                          {720, 50}, {950, 100}, {999, 1},   {1000, 40}, {1300, 7}};
    for (const uint32_t bits : {8u, 16u})
        for (const uint32_t channels : {1u, 2u}) {
            const OutputFormat format = makeOutputFormat(32000, bits, channels, 1);
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << bits << "-bit, " << channels << " channels, "
                                                << c.first << "+" << c.count);
                const size_t values = c.count * channels;
                std::vector<int32_t> in(values);
                for (size_t i = 0; i < values; ++i)
                    in[i] = bits == 16 ? static_cast<int32_t>((i * 7919) % 65536) - 32768
                                       : static_cast<int32_t>((i * 31) % 256) - 128;
                std::vector<uint8_t> data(values * bits / 8);
                for (size_t i = 0; i < values; ++i) {
                    if (bits == 16) {
                        data[2 * i] = static_cast<uint8_t>(in[i]);
                        data[2 * i + 1] = static_cast<uint8_t>(in[i] >> 8);
                    } else {
                        data[i] = static_cast<uint8_t>(in[i] + 128);
                    }
                }
                applyFade(data.data(), c.first, c.count, format, length);
                for (size_t i = 0; i < values; ++i) {
                    const int32_t out =
                        bits == 16 ? static_cast<int16_t>(data[2 * i] | data[2 * i + 1] << 8)
                                   : data[i] - 128;
                    ASSERT_EQ(out, faded(in[i], c.first + i / channels, length)) << "value " << i;
                }
            }
        }
}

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

TEST(Fade, WholeBuffersAgreeWithTheRuleFrameByFrame) {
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
