// SPDX-License-Identifier: MIT
// Random transport, reopenings and loads while the fake device circulates buffers as fast as
// they can be rendered. Built with ThreadSanitizer this is the check that the two threads
// never touch the module at once.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/audio_fixture.h"
#include "support/loaders.h"
#include "support/module.h"

namespace tonvex::test {
namespace {

bool noBufferBusy() {
    for (const AudioBuffer& b : test::livePlayer().audioOutput.buffers)
        if (b.busy) return false;
    return true;
}

OutputFormat randomFormat(std::mt19937& random) {
    static const uint32_t rates[] = {4000, 8000, 16000, 22051, 23900, 32000, 44100, 48000, 0};
    OutputFormat f;
    f.sampleRate = rates[random() % std::size(rates)];
    f.bitsPerSample = random() % 2 ? 16 : 8;
    f.channels = random() % 2 ? 2 : 1;
    f.volumeExponent = static_cast<int32_t>(random() % 4);
    return f;
}

TEST(AudioStress, RandomTransportReopeningsAndLoadsWhileBuffersCirculate) {
    FakeWaveDevice fake(std::chrono::microseconds(50));
    CountingWaveDevice counting(fake);
    useWaveDevice(test::livePlayer(), &counting);
    const std::string realFile =
        std::string(TONVEX_SHARED_DIR) + "/data/spc/peterlemon_Twinkle.spc";
    std::mt19937 random(20240611);
    OutputFormat format = randomFormat(random);
    loadCounterFixture(test::livePlayer(), true);
    test::openLiveOutput(format);
    startPlayback(test::livePlayer());
    int circulations = 0;

    for (int step = 0; step < 1000; ++step) {
        SCOPED_TRACE(step);
        switch (random() % 16) {
        case 0: onRewind(test::livePlayer()); break;
        case 1:
        case 2:
        case 3:
        case 4: onPlay(test::livePlayer()); break;
        case 5: onPause(test::livePlayer()); break;
        case 6: onStop(test::livePlayer()); break;
        case 7: { // the settings dialog: reopen, and go on playing if it was
            const bool wasPlaying = isPlaying(test::livePlayer());
            format = randomFormat(random);
            if (test::openLiveOutput(format) && wasPlaying) startPlayback(test::livePlayer());
            break;
        }
        case 8: // File > Open: a load, then the device opened again
            switch (random() % 3) {
            case 0: loadCounterFixture(test::livePlayer(), random() % 2); break;
            case 1: loadStreamFixture(test::livePlayer()); break;
            case 2:
                test::livePlayer().fileLoaded = loadSpcFile(test::livePlayer(), realFile);
                break;
            }
            test::openLiveOutput(format);
            break;
        case 9:
            if (random() % 2) // a failed load leaves the music playing, the buttons inert
                test::livePlayer().fileLoaded =
                    loadSpcFile(test::livePlayer(), "/nonexistent/file.spc");
            else
                closeAudioOutput(test::livePlayer());
            break;
        default: // let a few buffers come back and be refilled
            if (isPlaying(test::livePlayer())) {
                const int seen = counting.requeued;
                const int more = 1 + static_cast<int>(random() % 3);
                ASSERT_TRUE(eventually([&] { return counting.requeued >= seen + more; }));
                ++circulations;
            }
            break;
        }
        if (!isPlaying(test::livePlayer())) {
            // The user-interface thread may touch the module now.
            ASSERT_TRUE(noBufferBusy());
            ++test::livePlayer().module.SoundRam[0x20];
        }
    }
    useWaveDevice(test::livePlayer(), nullptr);
    EXPECT_TRUE(noBufferBusy());
    EXPECT_EQ(fake.outOfOrder(), 0);
    EXPECT_EQ(counting.whileClosed, 0);
    EXPECT_GT(circulations, 50);
}

} // namespace
} // namespace tonvex::test
