// SPDX-License-Identifier: MIT
// The door's muting, position and output state on a real device thread: the fake device held
// (each completion counted exactly) and SDL's dummy driver.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "engine/engine.h"
#include "platform/sdl/sdl_wave_device.h"
#include "playback/player.h"
#include "support/audio_fixture.h"
#include "support/music_files.h"

namespace tonvex::test {
namespace {

// The rate is passed to makeOutputFormat in both the fixture and the SDL tests, and the expected
// frame counts below are derived from it.
constexpr uint32_t kRate = 32000;
// A quarter of a second, 32000 / 4 = 8000 frames. Expected positions are whole multiples of this,
// so they hold only while the engine's buffers last 250 ms.
constexpr uint64_t kBufferFrames = kRate / 4;

// Takes a single look at the flags and does not wait, so a caller also proves that the buffers
// were already given back when it asked.
bool noBufferBusy(const Engine& engine) {
    for (const AudioBuffer& b : engine.player().audioOutput.buffers)
        if (b.busy) return false;
    return true;
}

// Gives each test an engine with a tune loaded and its output open, but not yet playing. Buffers
// complete when a test calls complete(), so positions can be compared exactly instead of within a
// tolerance.
class DoorTest : public testing::Test {
  protected:
    void SetUp() override {
        engine.useWaveDevice(&counting_);
        engine.applyOutputFormat(makeOutputFormat(kRate, 16, 2, 1));
        ASSERT_TRUE(engine.openMusicData(toneSpc(), "tone.spc"));
        ASSERT_TRUE(engine.openOutput());
    }
    void TearDown() override {
        engine.setMutedVoices(0);
        // Detached before the counters are read, so that anything the engine does to the device
        // while letting go of it is counted too.
        engine.useWaveDevice(nullptr);
        EXPECT_EQ(fake_.outOfOrder(), 0);
        EXPECT_EQ(counting_.whileClosed, 0);
    }

    FakeWaveDevice fake_{FakeWaveDevice::kHeld};
    // Wraps fake_ by reference and so has to be declared after it.
    CountingWaveDevice counting_{fake_};
    Engine engine; // after the devices: it lets go of them first
};

// Follows the mask from the engine to the mixer through three routes: the pre-fill in play(), a
// refill during playback, and a play() after another load. The values 0x05 and 0x80 share no bits,
// so a stale mask cannot pass for the new one.
TEST_F(DoorTest, MutedVoicesReachTheMixerAtEveryChunkAndOutliveLoads) {
    engine.setMutedVoices(0x05);
    EXPECT_EQ(engine.mutedVoices(), 0x05);
    engine.play(); // the pre-fill's chunks take it
    EXPECT_EQ(engine.player().module.dsp.mixer.mutedVoiceMask, 0x05);
    engine.setMutedVoices(0x80);
    fake_.complete(1); // the refill's chunks, on the refill thread
    // The refill runs on another thread, so playback is paused before the mixer's mask is read.
    engine.pause();
    EXPECT_EQ(engine.player().module.dsp.mixer.mutedVoiceMask, 0x80);
    ASSERT_TRUE(engine.openMusicData(toneSpc(), "again.spc"));
    EXPECT_EQ(engine.mutedVoices(), 0x80) << "a load keeps the mask";
    ASSERT_TRUE(engine.openOutput());
    engine.play();
    EXPECT_EQ(engine.player().module.dsp.mixer.mutedVoiceMask, 0x80);
    engine.setMutedVoices(0);
    fake_.complete(1);
    engine.pause();
    EXPECT_EQ(engine.player().module.dsp.mixer.mutedVoiceMask, 0);
}

TEST_F(DoorTest, ElapsedFramesFollowWhatIsHeardAndTheTransport) {
    const struct {
        const char* step;
        // A plain function pointer, so the steps' lambdas cannot capture; the engine and the
        // device come in as arguments.
        void (*act)(Engine&, FakeWaveDevice&);
        uint64_t buffers; // elapsed afterwards, in 250 ms buffers at kRate
    } steps[] = {
        {"loaded", [](Engine&, FakeWaveDevice&) {}, 0},
        {"play: the pre-fill is queued, none heard",
         [](Engine& engine, FakeWaveDevice&) { engine.play(); }, 0},
        {"two buffers played out", [](Engine&, FakeWaveDevice& f) { f.complete(2); }, 2},
        {"pause keeps what was heard", [](Engine& engine, FakeWaveDevice&) { engine.pause(); }, 2},
        {"play again: the dropped queue is skipped",
         [](Engine& engine, FakeWaveDevice&) { engine.play(); }, 6},
        {"one more played", [](Engine&, FakeWaveDevice& f) { f.complete(1); }, 7},
        {"#", [](Engine& engine, FakeWaveDevice&) { engine.stop(); }, 0},
        {"play from the start",
         [](Engine& engine, FakeWaveDevice& f) { engine.play(), f.complete(3); }, 3},
        {"<< while playing", [](Engine& engine, FakeWaveDevice&) { engine.rewind(); }, 0},
        {"pause after <<", [](Engine& engine, FakeWaveDevice&) { engine.pause(); }, 0},
        {"<< while paused", [](Engine& engine, FakeWaveDevice&) { engine.rewind(); }, 0},
        {"play, one played, pause",
         [](Engine& engine, FakeWaveDevice& f) { engine.play(), f.complete(1), engine.pause(); },
         1},
        {"play on, one played, pause",
         [](Engine& engine, FakeWaveDevice& f) { engine.play(), f.complete(1), engine.pause(); },
         6},
    };
    // All steps act on one engine, each starting where the last left off, so their order matters.
    // Four buffers are queued ahead: after two are heard, six have been made, and pausing drops
    // the four unheard ones. Playing again therefore goes on from 6, not 2. The last two steps
    // show the same: one heard, five made, then 5 + 1 = 6.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.act(engine, fake_);
        EXPECT_EQ(engine.elapsedFrames(), s.buffers * kBufferFrames);
    }
    // In frames of the current rate: six buffers are 24000 frames at 16000 Hz.
    engine.applyOutputFormat(makeOutputFormat(16000, 8, 1, 1));
    EXPECT_EQ(engine.elapsedFrames(), 6 * 4000u);
    ASSERT_TRUE(engine.openMusicData(toneSpc(), "tone.spc"));
    EXPECT_EQ(engine.elapsedFrames(), 0u) << "a load starts again";
}

// A device that goes away with buffers out: nothing comes back from it, and the stop must not
// wait for it.
TEST_F(DoorTest, ADeviceThatGoesAwayStopsPlaybackWithoutWaitingForIt) {
    engine.play();
    fake_.complete(2);
    fake_.goAway();
    // Checked at once, with no polling: the loss has to be visible as soon as goAway() returns.
    EXPECT_EQ(engine.outputState(), OutputState::Lost);
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_EQ(engine.player().audioOutput.device, nullptr);
    EXPECT_TRUE(noBufferBusy(engine));
    EXPECT_EQ(engine.elapsedFrames(), 2 * kBufferFrames);
    // No openOutput() here: play() itself has to open the lost output again.
    engine.play();
    EXPECT_EQ(engine.outputState(), OutputState::Open);
    EXPECT_TRUE(engine.isPlaying());
    fake_.complete(1);
    engine.pause();
    // Two heard and four lost with the device put the restart at 6, and one more buffer played
    // makes 7.
    EXPECT_EQ(engine.elapsedFrames(), 7 * kBufferFrames);
}

TEST(DoorOutputState, SdlDeviceRemovedWhilePlayingIsLostAndPlayOpensItAgain) {
    Engine engine;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SdlWaveDevice sdl;
    CountingWaveDevice counting(sdl);
    engine.useWaveDevice(&counting);
    engine.resetToProgramStart();
    engine.applyOutputFormat(makeOutputFormat(kRate, 16, 2, 1));
    ASSERT_TRUE(engine.openMusicData(toneSpc(), "tone.spc"));
    EXPECT_EQ(engine.outputState(), OutputState::Closed);
    ASSERT_TRUE(engine.openOutput());
    EXPECT_EQ(engine.outputState(), OutputState::Open);
    engine.play();
    // The dummy driver plays on its own thread in real time, so progress is polled for here, not
    // counted out as with the held fake.
    ASSERT_TRUE(eventually([&engine] { return engine.elapsedFrames() > 0; }));

    // The one fake edge: the dummy driver cannot be unplugged, so the test posts the event SDL
    // sends when a device goes away.
    SDL_Event removed{};
    removed.type = SDL_AUDIODEVICEREMOVED;
    // For a removal SDL puts the id of the opened device in this field, not a device index.
    removed.adevice.which = sdl.sdlDeviceId();
    removed.adevice.iscapture = 0;
    // SDL_PushEvent returns 1 only if the event was queued; 0 means a filter dropped it.
    ASSERT_EQ(SDL_PushEvent(&removed), 1);

    EXPECT_EQ(engine.outputState(), OutputState::Lost);
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_EQ(engine.player().audioOutput.device, nullptr);
    EXPECT_TRUE(noBufferBusy(engine));
    // Taken before playing again, so that only completions from the reopened device can satisfy
    // the wait below.
    const int completed = counting.completed;
    engine.play();
    EXPECT_EQ(engine.outputState(), OutputState::Open);
    EXPECT_TRUE(engine.isPlaying());
    // The Open state alone would not show that sound is moving again; a growing count does.
    EXPECT_TRUE(eventually([&] { return counting.completed > completed; })) << "plays again";
    engine.pause();
    // Here the engine is declared before the devices and outlives them, so it must let go of them
    // by hand before they are destroyed.
    engine.useWaveDevice(nullptr);
    EXPECT_EQ(counting.whileClosed, 0);
}

TEST(DoorOutputState, FailedOpenIsUnavailableAndPlayTriesAgain) {
    Engine engine;
    // SDL finds no driver of this name, which makes opening the output fail without touching real
    // hardware.
    setenv("SDL_AUDIODRIVER", "nonexistent", 1);
    SdlWaveDevice sdl;
    engine.useWaveDevice(&sdl);
    engine.applyOutputFormat(makeOutputFormat(kRate, 16, 2, 1));
    ASSERT_TRUE(engine.openMusicData(toneSpc(), "tone.spc"));
    // Swallows what the two failing attempts, openOutput() and play(), may print; the text itself
    // is not checked.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(engine.openOutput());
    EXPECT_EQ(engine.outputState(), OutputState::Unavailable);
    engine.play();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(engine.outputState(), OutputState::Unavailable);
    EXPECT_FALSE(engine.isPlaying());
    setenv("SDL_AUDIODRIVER", "dummy", 1); // the sound server is back
    // The same device object is used again, so the failed attempts must leave nothing behind that
    // blocks a later one.
    engine.play();
    EXPECT_EQ(engine.outputState(), OutputState::Open);
    EXPECT_TRUE(engine.isPlaying());
    engine.closeOutput();
    // Closing on request ends in Closed, distinct from the Unavailable of a failed open.
    EXPECT_EQ(engine.outputState(), OutputState::Closed);
    engine.useWaveDevice(nullptr);
}

} // namespace
} // namespace tonvex::test
