// Random transport, reopenings and loads while the fake device circulates buffers as fast as
// they can be rendered. Built with ThreadSanitizer this is the check that the two threads
// never touch the module at once.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "loaders/loaders.h"
#include "support/audio_fixture.h"

namespace tonvex::test {
namespace {

bool noBufferBusy() {
    for (const AudioBuffer& b : audioOutput.buffers)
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
    useWaveDevice(&counting);
    const std::string realFile =
        std::string(TONVEX_SHARED_DIR) + "/data/spc/peterlemon_Twinkle.spc";
    std::mt19937 random(20240611);
    OutputFormat format = randomFormat(random);
    loadCounterFixture(true);
    openAudioOutput(format);
    startPlayback();
    int circulations = 0;

    for (int step = 0; step < 1000; ++step) {
        SCOPED_TRACE(step);
        switch (random() % 16) {
        case 0: onRewind(); break;
        case 1:
        case 2:
        case 3:
        case 4: onPlay(); break;
        case 5: onPause(); break;
        case 6: onStop(); break;
        case 7: { // the settings dialog: reopen, and go on playing if it was
            const bool wasPlaying = isPlaying();
            format = randomFormat(random);
            if (openAudioOutput(format) && wasPlaying) startPlayback();
            break;
        }
        case 8: // File > Open: a load, then the device opened again
            switch (random() % 3) {
            case 0: loadCounterFixture(random() % 2); break;
            case 1: loadStreamFixture(); break;
            case 2: player.fileLoaded = loadSpcFile(realFile); break;
            }
            openAudioOutput(format);
            break;
        case 9:
            if (random() % 2) // a failed load leaves the music playing, the buttons inert
                player.fileLoaded = loadSpcFile("/nonexistent/file.spc");
            else
                closeAudioOutput();
            break;
        default: // let a few buffers come back and be refilled
            if (isPlaying()) {
                const int seen = counting.requeued;
                const int more = 1 + static_cast<int>(random() % 3);
                ASSERT_TRUE(eventually([&] { return counting.requeued >= seen + more; }));
                ++circulations;
            }
            break;
        }
        if (!isPlaying()) {
            // The user-interface thread may touch the module now.
            ASSERT_TRUE(noBufferBusy());
            ++player.module.SoundRam[0x20];
        }
    }
    useWaveDevice(nullptr);
    EXPECT_TRUE(noBufferBusy());
    EXPECT_EQ(fake.outOfOrder(), 0);
    EXPECT_EQ(counting.whileClosed, 0);
    EXPECT_GT(circulations, 50);
}

} // namespace
} // namespace tonvex::test
