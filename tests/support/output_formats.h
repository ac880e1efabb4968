// SPDX-License-Identifier: MIT
// The output formats worth rendering, and a render that shows any output byte the driver
// leaves unwritten.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/sound_module.h"
#include "playback/driver.h"
#include "support/module.h"

namespace tonvex::test {

// Both depths and channel counts at rates from one frame per buffer to twice the settings
// list's highest, odd ones among them (chunks of unequal length), each multiplier in turn.
inline std::vector<OutputFormat> everyOutputFormat() {
    const uint32_t rates[] = {7, 150, 4000, 11025, 22051, 23900, 32000, 44100, 48000, 96000};
    std::vector<OutputFormat> formats;
    for (uint32_t rate : rates)
        for (uint16_t bits : {8, 16})
            for (uint16_t channels : {1, 2})
                formats.push_back(makeOutputFormat(rate, bits, channels,
                                                   static_cast<int32_t>(formats.size() % 4)));
    return formats;
}

inline std::string describe(const OutputFormat& format) {
    return std::to_string(format.sampleRate) + " Hz " + std::to_string(format.bitsPerSample) +
           " bit " + std::to_string(format.channels) + " ch x" +
           std::to_string(1 << format.volumeExponent);
}

// Sets the format up as the player does (mixer first, then `load`), renders `prefill` buffers
// as startPlayback does and `callback` buffers as the audio callback does, and returns the PCM.
// The render runs twice from the same module state, into memory filled with $00 and with $FF:
// a byte that differs between the two was never written.
inline std::vector<uint8_t> renderEveryByte(const OutputFormat& format,
                                            const std::function<void()>& load, int prefill,
                                            int callback) {
    ChunkLayout layout;
    EXPECT_TRUE(computeChunkLayout(format, layout)) << describe(format);
    test::livePlayer().outputFormat = format;
    configureMixer(test::livePlayer(), format);
    load();
    const auto start = std::make_unique<SoundModule>(test::livePlayer().module);
    const uint32_t startPosition = test::livePlayer().streamPosition;
    const size_t buffers = static_cast<size_t>(prefill + callback);
    std::vector<uint8_t> runs[2];
    const uint8_t fills[2] = {0x00, 0xFF};
    for (int run = 0; run < 2; ++run) {
        test::livePlayer().module = *start;
        test::livePlayer().streamPosition = startPosition;
        std::vector<uint8_t>& pcm = runs[run];
        pcm.assign(layout.bufferBytes * buffers, fills[run]);
        for (size_t b = 0; b < buffers; ++b)
            fillBuffer(test::livePlayer(), pcm.data() + b * layout.bufferBytes, layout,
                       b >= size_t(prefill));
    }
    EXPECT_EQ(firstDifference(runs[0], runs[1]), -1)
        << "first unwritten byte, " << describe(format);
    return runs[0];
}

} // namespace tonvex::test
