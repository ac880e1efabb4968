// SPDX-License-Identifier: MIT
// Audio > Settings' OK while music plays is one call of Engine::applyOutputFormat, made on the
// user-interface thread while SDL's audio thread (dummy driver) consumes buffers. Built with
// ThreadSanitizer this is the check that the format and the mixer never change under the audio
// thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/engine.h"
#include "platform/sdl/sdl_wave_device.h"
#include "playback/player.h"
#include "support/audio_fixture.h"

namespace tonvex::test {
namespace {

TEST(SettingsWhilePlaying, OkReopensForTheNewFormatAndPlaysOn) {
    Engine engine;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SdlWaveDevice sdl;
    CountingWaveDevice counting(sdl);
    engine.useWaveDevice(&counting);
    engine.applyOutputFormat(makeOutputFormat(32000, 16, 2, 1));
    loadCounterFixture(engine.player(), true);
    ASSERT_TRUE(engine.openOutput());
    engine.play();

    const OutputFormat formats[] = {
        makeOutputFormat(48000, 16, 2, 3), makeOutputFormat(22050, 8, 1, 0),
        makeOutputFormat(32000, 16, 1, 2), makeOutputFormat(44100, 8, 2, 1),
        makeOutputFormat(8000, 16, 2, 3),
    };
    for (const OutputFormat& f : formats) {
        SCOPED_TRACE(testing::Message() << f.sampleRate << " Hz " << f.bitsPerSample << "-bit "
                                        << f.channels << " channels, VM " << f.volumeExponent);
        const int seen = counting.requeued;
        ASSERT_TRUE(eventually([&] { return counting.requeued > seen; }));
        // Longer than a buffer, without looking at anything the audio thread writes: the OK
        // comes while refills go on that this thread has not synchronised with.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        engine.applyOutputFormat(f);
        EXPECT_TRUE(engine.isPlaying());
        const int reopened = counting.requeued;
        ASSERT_TRUE(eventually([&] { return counting.requeued > reopened; }))
            << "buffers circulate in the new format";
    }
    engine.pause();
    const MixerState& mixer = engine.player().module.dsp.mixer;
    const OutputFormat& last = formats[std::size(formats) - 1];
    EXPECT_EQ(mixer.outputRate, static_cast<int32_t>(last.sampleRate));
    EXPECT_EQ(mixer.stereo, 1);
    EXPECT_EQ(mixer.sixteenBit, 1);
    EXPECT_EQ(mixer.volumeShift, 7 - last.volumeExponent);
    EXPECT_EQ(engine.player().outputFormat.volumeExponent, last.volumeExponent);
    engine.useWaveDevice(nullptr);
    EXPECT_EQ(counting.whileClosed, 0);
}

} // namespace
} // namespace tonvex::test
