// SPDX-License-Identifier: MIT
// SDL's audio callback only copies finished PCM: a completed buffer is refilled on a thread of
// ours, so the callback returns long before the refill is done and the refill's deadline is the
// three other queued buffers, not one period of the device.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "platform/sdl/sdl_wave_device.h"
#include "support/audio_fixture.h"
#include "support/module.h"

namespace tonvex::test {
namespace {

// Passes through to the SDL device and notes, on SDL's thread, whether each buffer completed
// while playing was still unfilled when the completion returned.
class HandOffProbe final : public WaveDevice {
  public:
    bool open(const OutputFormat& format, DoneCallback onDone) override {
        onDone_ = onDone;
        probe = this;
        return sdl_.open(format, noteDone);
    }
    void write(std::span<AudioBuffer> buffers) override { sdl_.write(buffers); }
    void reset() override { sdl_.reset(); }
    void close() override { sdl_.close(); }

    std::atomic<int> handedOver{0};
    std::atomic<int> unfilledOnReturn{0};

  private:
    static bool noteDone(AudioBuffer* buffer) {
        const bool again = probe->onDone_(buffer);
        if (again) {
            ++probe->handedOver;
            if (buffer->busy.load()) ++probe->unfilledOnReturn;
        }
        return again;
    }

    static inline HandOffProbe* probe = nullptr;
    SdlWaveDevice sdl_;
    DoneCallback onDone_ = nullptr;
};

TEST(RefillThread, SdlCallbackReturnsBeforeTheRefillAndEveryHandedBufferIsRefilled) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    HandOffProbe device;
    useWaveDevice(test::livePlayer(), &device);
    loadCounterFixture(test::livePlayer(), true);
    ASSERT_TRUE(test::openLiveOutput(makeOutputFormat(48000, 16, 2, 1)));
    startPlayback(test::livePlayer());
    ASSERT_TRUE(eventually([&] { return device.handedOver >= 6; }));
    stopPlayback(test::livePlayer());
    // A refill handed over before the stop is finished, not dropped.
    EXPECT_EQ(buffersRendered(test::livePlayer()), 4 + device.handedOver);
    EXPECT_GT(device.unfilledOnReturn, 0) << "the callback rendered the buffer itself";
    for (const AudioBuffer& b : test::livePlayer().audioOutput.buffers)
        EXPECT_EQ(b.busy, 0u);
    useWaveDevice(test::livePlayer(), nullptr);
}

} // namespace
} // namespace tonvex::test
