// SPDX-License-Identifier: MIT
// Which output formats the audio output accepts, and that an accepted one gets buffers the
// pre-fill writes completely.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/audio_fixture.h"
#include "support/module.h"

namespace tonvex::test {
namespace {

// Opens the live output with each format in a table and checks either the buffer sizes it gets or
// that it is refused. Each case starts from a working 32000 Hz output, so a refusal is seen to
// close what was open. Accepted formats are then started and stopped on a held device, which
// leaves only the pre-fill to write the buffers.
struct FormatCase {
    uint32_t rate;
    uint16_t bits;
    uint16_t channels;
    bool accepted;
    uint32_t bufferBytes;
    uint32_t firstChunkBytes;
    uint32_t firstChunkSamples;
};

// A buffer is a quarter second and a chunk about a 25th of it, both in whole frames: 22051 / 4
// gives 5512 frames, and 5512 / 25 gives 220 for the first chunk. At 1638500 Hz mono the chunk
// would be 16385 samples, one more than the 16384 that still pass.
const FormatCase kFormatCases[] = {
    {29300, 16, 2, true, 29300, 1172, 586},
    {4000, 8, 1, true, 1000, 40, 40},
    {48000, 16, 2, true, 48000, 1920, 960},
    {22051, 16, 2, true, 5512 * 4, 220 * 4, 220 * 2}, // not a multiple of 100 Hz: whole frames
    {44123, 8, 1, true, 11030, 441, 441},
    {1638400, 8, 1, true, 409600, 16384, 16384}, // the largest chunk the mixer holds
    {819200, 16, 2, true, 819200, 32768, 16384},
    {0, 16, 2, false, 0, 0, 0},
    {3, 16, 2, false, 0, 0, 0},      // under one frame per buffer
    {1638500, 8, 1, false, 0, 0, 0}, // a chunk past the mixer's accumulators
    {819300, 16, 2, false, 0, 0, 0},
    {UINT32_MAX, 16, 2, false, 0, 0, 0},
    {32000, 24, 2, false, 0, 0, 0},
    {32000, 16, 3, false, 0, 0, 0},
    {32000, 16, 0, false, 0, 0, 0},
};

TEST(AudioFormat, AcceptedFormatsFillWholeBuffersOthersAreRefusedLikeAMissingDevice) {
    FakeWaveDevice fake(FakeWaveDevice::kHeld);
    CountingWaveDevice counting(fake);
    useWaveDevice(test::livePlayer(), &counting);
    loadCounterFixture(test::livePlayer(),
                       false); // silent: every byte the pre-fill writes is silence
    OutputFormat usable;
    usable.sampleRate = 32000;
    for (const FormatCase& c : kFormatCases) {
        SCOPED_TRACE(testing::Message()
                     << c.rate << " Hz, " << c.bits << " bits, " << c.channels << " channels");
        ASSERT_TRUE(test::openLiveOutput(usable));
        const int opensBefore = counting.opens;
        OutputFormat f;
        f.sampleRate = c.rate;
        f.bitsPerSample = c.bits;
        f.channels = c.channels;
        ASSERT_EQ(test::openLiveOutput(f), c.accepted);
        if (!c.accepted) {
            // The format is turned down before the device is opened, and the mixer keeps the rate
            // of the usable format opened just before.
            EXPECT_EQ(counting.opens, opensBefore);
            EXPECT_EQ(test::livePlayer().audioOutput.device, nullptr);
            EXPECT_EQ(test::livePlayer().module.dsp.mixer.outputRate, 32000);
            startPlayback(test::livePlayer());
            EXPECT_FALSE(isPlaying(test::livePlayer()));
            continue;
        }
        EXPECT_EQ(counting.opens, opensBefore + 1);
        EXPECT_EQ(test::livePlayer().audioOutput.layout.bufferBytes, c.bufferBytes);
        EXPECT_EQ(chunkFrames(test::livePlayer().audioOutput.layout, 0) *
                      test::livePlayer().audioOutput.layout.blockAlign,
                  c.firstChunkBytes);
        EXPECT_EQ(chunkFrames(test::livePlayer().audioOutput.layout, 0) *
                      test::livePlayer().audioOutput.layout.channels,
                  c.firstChunkSamples);
        // 8-bit samples are unsigned, so their silence is the midpoint 0x80.
        const uint8_t silence = c.bits == 8 ? 0x80 : 0x00;
        for (AudioBuffer& b : test::livePlayer().audioOutput.buffers) {
            ASSERT_EQ(b.data.size(), c.bufferBytes);
            // 0x55 is silence in neither width, so a byte the pre-fill misses lowers the count
            // below.
            std::fill(b.data.begin(), b.data.end(), 0x55);
        }
        startPlayback(test::livePlayer());
        stopPlayback(test::livePlayer());
        for (const AudioBuffer& b : test::livePlayer().audioOutput.buffers)
            EXPECT_EQ(std::count(b.data.begin(), b.data.end(), silence), c.bufferBytes);
    }
    // The player outlives this test, while both devices are locals.
    useWaveDevice(test::livePlayer(), nullptr);
}

} // namespace
} // namespace tonvex::test
