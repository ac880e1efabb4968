// SPDX-License-Identifier: MIT
// A mute while playing renders the queue again from the buffer's checkpoint, a little past
// where the device has come: what is queued then is what rendering from the start gives from
// that chunk with the mute, and the position stays within the buffer that was playing.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/engine.h"
#include "playback/driver.h"
#include "playback/player.h"
#include "support/audio_fixture.h"

namespace tonvex::test {
namespace {

constexpr uint32_t kRate = 32000;
constexpr uint32_t kFramesPerChunk = kRate / 100;

TEST(MuteWhilePlaying, TheQueueIsRenderedAgainFromWhereTheDeviceIs) {
    const OutputFormat format = makeOutputFormat(kRate, 16, 2, 1);
    FakeWaveDevice device(FakeWaveDevice::kHeld);
    Engine playing;
    playing.useWaveDevice(&device);
    playing.applyOutputFormat(format);
    loadCounterFixture(playing.player(), true);
    ASSERT_TRUE(playing.openOutput());
    playing.play();
    device.complete(2); // two buffers heard, two refilled
    AudioOutput& output = playing.player().audioOutput;
    // Both refills done: the renderer is the user-interface thread's again.
    ASSERT_TRUE(eventually([&] {
        return std::all_of(std::begin(output.buffers), std::end(output.buffers),
                           [](const AudioBuffer& b) { return b.busy.load() == 0; });
    }));
    ASSERT_EQ(playing.player().renderer.chunk, 6 * kChunksPerBuffer);
    ASSERT_EQ(output.heardChunks, 2 * kChunksPerBuffer);

    playing.setMutedVoices(0x01);
    ASSERT_TRUE(playing.isPlaying());
    const uint64_t from = playing.player().renderer.chunk - kBufferCount * kChunksPerBuffer;
    EXPECT_GE(from, 2 * kChunksPerBuffer);
    EXPECT_LT(from, 3 * kChunksPerBuffer) << "within the buffer that was playing";
    EXPECT_EQ(playing.elapsedFrames(), from * kFramesPerChunk);
    std::vector<uint8_t> queued;
    for (const AudioBuffer& buffer : output.buffers)
        queued.insert(queued.end(), buffer.data.begin(), buffer.data.end());
    playing.stop();

    // As startPlayback pre-fills from that chunk, on a player of its own.
    const auto prefillFrom = [&](uint8_t muted) {
        Engine other;
        Player& p = other.player();
        other.applyOutputFormat(format);
        loadCounterFixture(p, true);
        configureMixer(p, format);
        ChunkLayout layout;
        EXPECT_TRUE(computeChunkLayout(format, layout));
        runRendererTo(p, from, layout);
        p.requestedMutedVoices = muted;
        std::vector<uint8_t> pcm(size_t{kBufferCount} * layout.bufferBytes);
        for (int b = 0; b < kBufferCount; ++b)
            fillBuffer(p, pcm.data() + size_t(b) * layout.bufferBytes, layout, false);
        return pcm;
    };
    EXPECT_TRUE(queued == prefillFrom(0x01));
    EXPECT_FALSE(queued == prefillFrom(0x00)) << "voice 0, the fixture's sound, is muted";
}

} // namespace
} // namespace tonvex::test
