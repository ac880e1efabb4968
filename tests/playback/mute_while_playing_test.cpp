// SPDX-License-Identifier: MIT
// A mute while playing renders the queue again from the buffer's checkpoint, a little past
// where the device has come: what is queued then is what one render from the start gives from
// that chunk, the mute changed at the checkpoint, and the position stays within the buffer that
// was playing. Under both models, the console's through its resampler too.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/engine.h"
#include "playback/driver.h"
#include "playback/player.h"
#include "support/audio_fixture.h"

namespace tonvex::test {
namespace {

class MuteWhilePlaying : public testing::TestWithParam<ModelAtRate> {};

TEST_P(MuteWhilePlaying, TheQueueIsRenderedAgainFromWhereTheDeviceIs) {
    const ModelAtRate& m = GetParam();
    const OutputFormat format = makeOutputFormat(m.rate, 16, 2, 1);
    ChunkLayout layout;
    ASSERT_TRUE(computeChunkLayout(format, layout));
    FakeWaveDevice device(FakeWaveDevice::kHeld);
    Engine playing;
    playing.setSoundModel(m.model);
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
    const uint64_t heard = 2 * kChunksPerBuffer;
    ASSERT_EQ(output.heardChunks, heard);

    playing.setMutedVoices(0x01);
    ASSERT_TRUE(playing.isPlaying());
    const uint64_t from = playing.player().renderer.chunk - kBufferCount * kChunksPerBuffer;
    EXPECT_GE(from, heard);
    EXPECT_LT(from, heard + kChunksPerBuffer) << "within the buffer that was playing";
    EXPECT_EQ(playing.elapsedFrames(), framesBeforeChunk(layout, from));
    std::vector<uint8_t> queued;
    for (const AudioBuffer& buffer : output.buffers)
        queued.insert(queued.end(), buffer.data.begin(), buffer.data.end());
    playing.stop();

    // One render on a player of its own, the mute set from the checkpoint's chunk on.
    const auto queueFrom = [&](uint8_t muted) {
        Engine other;
        Player& p = other.player();
        other.setSoundModel(m.model);
        other.applyOutputFormat(format);
        loadCounterFixture(p, true);
        configureMixer(p, format);
        runRendererTo(p, heard, layout);
        p.requestedMutedVoices = muted;
        runRendererTo(p, from, layout);
        std::vector<uint8_t> pcm(size_t{kBufferCount} * layout.bufferBytes);
        const uint64_t frames =
            renderChunks(p, pcm.data(), layout, kBufferCount * kChunksPerBuffer);
        EXPECT_EQ(frames * layout.blockAlign, pcm.size());
        return pcm;
    };
    EXPECT_TRUE(queued == queueFrom(0x01));
    EXPECT_FALSE(queued == queueFrom(0x00)) << "voice 0, the fixture's sound, is muted";
}

INSTANTIATE_TEST_SUITE_P(Models, MuteWhilePlaying, testing::ValuesIn(kCheckpointedModels),
                         [](const auto& info) {
                             return std::string(info.param.name[0] ? info.param.name : "Design");
                         });

// At a rate whose resampler cannot be put back (44057 Hz, too many steps in its ratio to
// 32 kHz) the console keeps no checkpoints: the queue plays on as it is and the mute comes
// with the next buffer rendered.
TEST(MuteWhilePlaying, WithoutCheckpointsTheNextBufferIsMuted) {
    const OutputFormat format = makeOutputFormat(44057, 16, 2, 1);
    ChunkLayout layout;
    ASSERT_TRUE(computeChunkLayout(format, layout));
    FakeWaveDevice device(FakeWaveDevice::kHeld);
    Engine playing;
    playing.setSoundModel(SoundModel::Console);
    playing.useWaveDevice(&device);
    playing.applyOutputFormat(format);
    loadCounterFixture(playing.player(), true);
    ASSERT_TRUE(playing.openOutput());
    playing.play();
    AudioOutput& output = playing.player().audioOutput;
    const auto settled = [&] {
        return eventually([&] {
            return std::all_of(std::begin(output.buffers), std::end(output.buffers),
                               [](const AudioBuffer& b) { return b.busy.load() == 0; });
        });
    };
    device.complete(2);
    ASSERT_TRUE(settled());
    const uint64_t rendered = playing.player().renderer.chunk;
    ASSERT_EQ(rendered, 6 * kChunksPerBuffer);
    const std::vector<uint8_t> next = output.buffers[2].data;

    playing.setMutedVoices(0x01);
    EXPECT_TRUE(playing.isPlaying());
    EXPECT_EQ(playing.player().renderer.chunk, rendered) << "nothing rendered again";
    EXPECT_TRUE(output.buffers[2].data == next);
    device.complete(1);
    ASSERT_TRUE(settled());
    const std::vector<uint8_t> refilled = output.buffers[2].data;
    playing.stop();

    Engine other;
    Player& p = other.player();
    other.setSoundModel(SoundModel::Console);
    other.applyOutputFormat(format);
    loadCounterFixture(p, true);
    configureMixer(p, format);
    runRendererTo(p, rendered, layout);
    p.requestedMutedVoices = 0x01;
    std::vector<uint8_t> pcm(layout.bufferBytes);
    renderChunks(p, pcm.data(), layout, kChunksPerBuffer);
    EXPECT_TRUE(refilled == pcm);
    EXPECT_EQ(p.renderer.checkpointCount, 0u);
}

} // namespace
} // namespace tonvex::test
