// SPDX-License-Identifier: MIT
// The transport in every state, on the real SDL device (dummy driver) and on the fake device
// held still, where every buffer rendered can be counted exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/sdl/sdl_wave_device.h"
#include "support/audio_fixture.h"
#include "support/module.h"

namespace tonvex::test {
namespace {

// Presses every transport button in every state and checks three things: whether it plays, how
// many buffers were queued, and how far the emulation got. The fixture wraps the chosen device in
// a CountingWaveDevice and hands that to the shared live player. Positions are read as buffers
// rendered since the start of the file, after playback has stopped. Starting renders four buffers
// and each requeue stands for one more, so the expected position follows from the device's
// counters.
struct DeviceKind {
    const char* name;
    const char* sdlDriver; // none: the fake device, held
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes.
void PrintTo(const DeviceKind& kind, std::ostream* out) {
    *out << kind.name;
}

const DeviceKind kSdlDummy{"SdlDummy", "dummy"};
const DeviceKind kSdlNonexistent{"SdlNonexistent", "nonexistent"};
const DeviceKind kFakeHeld{"FakeHeld", nullptr};

OutputFormat format(uint32_t rate, uint16_t bits, uint16_t channels) {
    OutputFormat f;
    f.sampleRate = rate;
    f.bitsPerSample = bits;
    f.channels = channels;
    return f;
}

class TransportTest : public testing::Test {
  protected:
    void useDevice(const DeviceKind& kind) {
        kind_ = kind;
        if (kind.sdlDriver) {
            setenv("SDL_AUDIODRIVER", kind.sdlDriver, 1);
            inner_ = std::make_unique<SdlWaveDevice>();
        } else {
            // inner_ owns the fake; fake_ is a second pointer to it for the calls WaveDevice
            // lacks, and stays null with SDL.
            fake_ = new FakeWaveDevice(FakeWaveDevice::kHeld);
            inner_.reset(fake_);
        }
        counting_ = std::make_unique<CountingWaveDevice>(*inner_);
        useWaveDevice(test::livePlayer(), counting_.get());
    }

    void TearDown() override {
        // Detach first, so that the player no longer uses the device when its counters are checked
        // and the fixture's members are destroyed.
        useWaveDevice(test::livePlayer(), nullptr);
        if (fake_) {
            EXPECT_EQ(fake_->outOfOrder(), 0);
        }
        EXPECT_EQ(counting_->whileClosed, 0);
    }

    // Lets at least one buffer come back and be refilled.
    void playSome() {
        // SDL's dummy driver runs by itself, so the test has to wait for it; the held fake moves
        // only when told to.
        if (kind_.sdlDriver)
            ASSERT_TRUE(eventually([&] { return counting_->requeued >= 1; }));
        else
            fake_->complete(1);
    }

    // A fill that was under way when playback stopped counts too, on a device that runs by
    // itself.
    int slack() const { return kind_.sdlDriver ? 1 : 0; }

    static bool noBufferBusy() {
        for (const AudioBuffer& b : test::livePlayer().audioOutput.buffers)
            if (b.busy) return false;
        return true;
    }

    DeviceKind kind_{};
    std::unique_ptr<WaveDevice> inner_;
    FakeWaveDevice* fake_ = nullptr;
    // Holds a reference to *inner_, so it is declared after it and destroyed before it.
    std::unique_ptr<CountingWaveDevice> counting_;
};

// In the two NoFile states a file was loaded and played first, and only fileLoaded is cleared
// afterwards.
enum class From { NoFile, NoFilePlaying, Stopped, Paused, Playing };
// Where the press leaves the emulation: not moved, at 0, at 0 and then four buffers on, or four
// buffers on from where it stood.
enum class Position { Same, Rewound, Restarted, Continued };

struct TransportCase {
    From from;
    const char* button;
    void (*press)(Player&);
    bool playingAfter;
    int queued; // buffers the press queues
    Position position;
};

// Rewinding while playing queues four buffers because playback starts over with a new pre-fill,
// whereas play while playing queues none. Without a file no button changes anything, even with
// music running.
const TransportCase kTransportCases[] = {
    {From::NoFile, "<<", onRewind, false, 0, Position::Same},
    {From::NoFile, ">", onPlay, false, 0, Position::Same},
    {From::NoFile, "||", onPause, false, 0, Position::Same},
    {From::NoFile, "#", onStop, false, 0, Position::Same},
    {From::NoFilePlaying, "<<", onRewind, true, 0, Position::Same},
    {From::NoFilePlaying, ">", onPlay, true, 0, Position::Same},
    {From::NoFilePlaying, "||", onPause, true, 0, Position::Same},
    {From::NoFilePlaying, "#", onStop, true, 0, Position::Same},
    {From::Stopped, "<<", onRewind, false, 0, Position::Rewound},
    {From::Stopped, ">", onPlay, true, 4, Position::Continued},
    {From::Stopped, "||", onPause, false, 0, Position::Same},
    {From::Stopped, "#", onStop, false, 0, Position::Rewound},
    {From::Paused, "<<", onRewind, false, 0, Position::Rewound},
    {From::Paused, ">", onPlay, true, 4, Position::Continued},
    {From::Paused, "||", onPause, false, 0, Position::Same},
    {From::Paused, "#", onStop, false, 0, Position::Rewound},
    {From::Playing, "<<", onRewind, true, 4, Position::Restarted},
    {From::Playing, ">", onPlay, true, 0, Position::Same},
    {From::Playing, "||", onPause, false, 0, Position::Same},
    {From::Playing, "#", onStop, false, 0, Position::Rewound},
};

// Adds the device parameter to the plain fixture, so the TEST_F cases below can share its helpers
// and pick their own device.
class TransportTable : public TransportTest, public testing::WithParamInterface<DeviceKind> {};

// Each button from each state: whether it plays afterwards, what it queues, and where the
// emulation stands (counted in buffers rendered since the file's start) once stopped.
TEST_P(TransportTable, EveryButtonInEveryState) {
    useDevice(GetParam());
    for (const TransportCase& c : kTransportCases) {
        SCOPED_TRACE(testing::Message()
                     << "state " << static_cast<int>(c.from) << ", button " << c.button);
        loadCounterFixture(test::livePlayer(), true);
        ASSERT_TRUE(test::openLiveOutput(format(32000, 16, 2)));
        const bool playing = c.from == From::Playing || c.from == From::NoFilePlaying;
        // Stopped means never started, so its position is 0. Paused has played: on the fake it
        // stands at 5, four from the pre-fill and one refill.
        if (c.from != From::Stopped) {
            startPlayback(test::livePlayer());
            playSome();
            if (!playing) stopPlayback(test::livePlayer());
        }
        if (c.from == From::NoFile || c.from == From::NoFilePlaying)
            test::livePlayer().fileLoaded = false;
        // While playing the count is still moving and the refills may be using the module, so no
        // position is taken; -1 is not compared with anything.
        const int before = playing ? -1 : buffersRendered(test::livePlayer());
        const int queuedBefore = counting_->queued;
        const int requeuedBefore = counting_->requeued;

        c.press(test::livePlayer());
        EXPECT_EQ(isPlaying(test::livePlayer()), c.playingAfter);
        EXPECT_EQ(counting_->queued - queuedBefore, c.queued);

        // Playback has to end before the position is read, whatever the button did.
        stopPlayback(test::livePlayer());
        EXPECT_TRUE(noBufferBusy());
        const int rendered = buffersRendered(test::livePlayer());
        const int requeuedAfter = counting_->requeued - requeuedBefore;
        switch (c.position) {
        case Position::Same:
            if (playing) {
                // requeued is counted from the start of this case here, since the end of the loop
                // sets it to zero. Each requeued buffer was rendered, which gives the lower bound.
                EXPECT_GE(rendered, 4 + counting_->requeued);
                EXPECT_LE(rendered, 4 + counting_->requeued + slack());
            } else {
                EXPECT_EQ(rendered, before);
            }
            break;
        case Position::Rewound: EXPECT_EQ(rendered, 0); break;
        case Position::Restarted:
            // The lower bound is only the pre-fill: on SDL a buffer may be requeued between
            // reading requeuedBefore and the rewind, and that one belongs to the run that was
            // thrown away.
            EXPECT_GE(rendered, 4);
            EXPECT_LE(rendered, 4 + requeuedAfter + slack());
            break;
        case Position::Continued:
            // Nothing was playing before the press, so every requeue since then belongs to the new
            // run. Paused on the fake goes from 5 to 5 + 4 + 0 = 9.
            EXPECT_GE(rendered, before + 4 + requeuedAfter);
            EXPECT_LE(rendered, before + 4 + requeuedAfter + slack());
            break;
        }
        closeAudioOutput(test::livePlayer());
        // The checks for Same use requeued as an absolute count, so it must not carry over into
        // the next case.
        counting_->queued = counting_->requeued = 0;
    }
}

TEST_P(TransportTable, StartTwiceQueuesOnceAndStopWithNothingPlayingDoesNothing) {
    useDevice(GetParam());
    loadCounterFixture(test::livePlayer(), true);
    stopPlayback(test::livePlayer()); // no device
    ASSERT_TRUE(test::openLiveOutput(format(32000, 16, 2)));
    stopPlayback(test::livePlayer());
    onPause(test::livePlayer());
    // Neither stop nor pause may reach the device when nothing plays; the second stop below must
    // not add a reset either.
    EXPECT_EQ(counting_->resets, 0);
    startPlayback(test::livePlayer());
    startPlayback(test::livePlayer());
    EXPECT_EQ(counting_->queued, 4);
    stopPlayback(test::livePlayer());
    stopPlayback(test::livePlayer());
    EXPECT_EQ(counting_->resets, 1);
}

TEST_P(TransportTable, CloseWhilePlaying) {
    useDevice(GetParam());
    loadCounterFixture(test::livePlayer(), true);
    ASSERT_TRUE(test::openLiveOutput(format(16000, 8, 1)));
    startPlayback(test::livePlayer());
    playSome();
    closeAudioOutput(test::livePlayer());
    EXPECT_FALSE(isPlaying(test::livePlayer()));
    EXPECT_EQ(test::livePlayer().audioOutput.device, nullptr);
    EXPECT_TRUE(noBufferBusy());
    // Capacity rather than size: closing must give the memory back, not just empty the vectors.
    for (const AudioBuffer& b : test::livePlayer().audioOutput.buffers)
        EXPECT_EQ(b.data.capacity(), 0u);
    const int rendered = buffersRendered(test::livePlayer());
    EXPECT_GE(rendered, 4 + counting_->requeued);
    EXPECT_LE(rendered, 4 + counting_->requeued + slack());
    onPlay(test::livePlayer());
    onRewind(test::livePlayer());
    EXPECT_FALSE(isPlaying(test::livePlayer()));
    // Still the four from the first start: play without a device queues nothing, while rewind does
    // its work and brings the position to 0.
    EXPECT_EQ(counting_->queued, 4);
    EXPECT_EQ(buffersRendered(test::livePlayer()), 0);
}

// The nonexistent driver is left out because these tests need an open that succeeds.
INSTANTIATE_TEST_SUITE_P(Devices, TransportTable, testing::Values(kSdlDummy, kFakeHeld),
                         [](const auto& info) { return std::string(info.param.name); });

// With the fake held, each buffer handed back is refilled exactly once, in ring order.
TEST_F(TransportTest, EachBufferHandedBackIsRefilledOnce) {
    useDevice(kFakeHeld);
    loadCounterFixture(test::livePlayer(), true);
    ASSERT_TRUE(test::openLiveOutput(format(8000, 8, 1)));
    startPlayback(test::livePlayer());
    fake_->complete(6);
    stopPlayback(test::livePlayer());
    EXPECT_EQ(counting_->requeued, 6);
    EXPECT_EQ(counting_->completed, 6 + 4); // the four still queued came back with the reset
    // Four from the pre-fill and six refills; the four returned by the reset are not rendered
    // again.
    EXPECT_EQ(buffersRendered(test::livePlayer()), 10);
}

// No device could open: silence, and every button harmless.
TEST_F(TransportTest, FailedOpenLeavesButtonsHarmless) {
    useDevice(kSdlNonexistent);
    loadCounterFixture(test::livePlayer(), true);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(test::openLiveOutput(format(32000, 16, 2)));
    const std::string errors = testing::internal::GetCapturedStderr();
    // One newline means the failure is reported exactly once.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_EQ(test::livePlayer().audioOutput.device, nullptr);
    for (const AudioBuffer& b : test::livePlayer().audioOutput.buffers)
        EXPECT_TRUE(b.data.empty());
    // Play comes twice, so that it is also tried after a pause and a rewind.
    for (void (*press)(Player&) : {onPlay, onPause, onRewind, onPlay, onStop}) {
        press(test::livePlayer());
        EXPECT_FALSE(isPlaying(test::livePlayer()));
    }
    EXPECT_EQ(counting_->opens, 0);
    EXPECT_EQ(counting_->queued, 0);
    // With no device even play leaves the emulation at the start of the file.
    EXPECT_EQ(buffersRendered(test::livePlayer()), 0);
}

} // namespace
} // namespace tonvex::test
