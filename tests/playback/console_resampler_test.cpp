// SPDX-License-Identifier: MIT
// The console's resampler, rebuilt from what a checkpoint keeps, goes on as the one it was kept
// from, bit for bit: at rates whose ratio repeats within one 10 ms block and over several, whose
// filter spans more than a block (low rates), and at a point before it has read its span.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "playback/console_resampler.h"

namespace tonvex::test {
namespace {

constexpr uint32_t kBlock = 320;

// A block of a sweep in both channels, different in each.
std::vector<int16_t> block(uint32_t index) {
    std::vector<int16_t> samples(2 * kBlock);
    for (uint32_t i = 0; i < kBlock; ++i) {
        const double t = index * kBlock + i;
        samples[2 * i] = static_cast<int16_t>(12000 * std::sin(t * t * 1e-6));
        samples[2 * i + 1] = static_cast<int16_t>(9000 * std::cos(t * 0.37));
    }
    return samples;
}

std::vector<float> run(ConsoleResampler& r, uint32_t from, uint32_t blocks) {
    std::vector<float> out;
    std::vector<float> room(2 * 8192);
    for (uint32_t b = from; b < from + blocks; ++b) {
        const uint32_t made = r.process(block(b).data(), kBlock, room.data(), 8192);
        out.insert(out.end(), room.begin(), room.begin() + 2 * made);
    }
    return out;
}

TEST(ConsoleResampler, RebuiltGoesOnAsTheOneItWasKeptFrom) {
    // 22050 and 11025 Hz repeat over 2 and 4 blocks; 1000 Hz spans ten.
    const struct {
        uint32_t rate, channels;
    } kRates[] = {{44100, 2}, {44100, 1}, {29300, 2}, {48000, 2},
                  {22050, 2}, {11025, 1}, {1000, 2},  {192000, 2}};
    for (const auto [rate, channels] : kRates) {
        for (const uint32_t kept : {0u, 1u, 3u, 14u, 15u}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << channels << " channels, after "
                                            << kept << " blocks");
            ConsoleResampler going;
            going.setup(rate, channels, kBlock);
            ASSERT_TRUE(going.restorable());
            run(going, 0, kept);
            ResamplerPoint point;
            point.history.reserve(going.historySize());
            going.keep(point);
            ConsoleResampler rebuilt;
            rebuilt.setup(rate, channels, kBlock);
            run(rebuilt, 40, 7); // something else before the rebuild
            rebuilt.rebuild(point);
            const std::vector<float> expected = run(going, kept, 6);
            ASSERT_FALSE(expected.empty());
            EXPECT_TRUE(run(rebuilt, kept, 6) == expected);
        }
    }
}

} // namespace
} // namespace tonvex::test
