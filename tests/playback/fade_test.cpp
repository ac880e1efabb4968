// The fade over buffers that start before it, inside it, across its start and its end, or past
// the song's end: each sample as the rule computes it for its own frame.
#include <gtest/gtest.h>

#include <vector>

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

} // namespace
