// SPDX-License-Identifier: MIT
// The voice meters: measured per chunk only while captured, kept with the buffer that carries
// the chunk, and read for the chunk being heard, after a seek too, while the refills go on;
// under both sound models.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "engine/engine.h"
#include "support/audio_fixture.h"
#include "support/music_files.h"
#include "support/temp_dir.h"

namespace tonvex::test {
namespace {

constexpr uint64_t kChunksPerSecond = 100;

class Meters : public ::testing::TestWithParam<SoundModel> {
  protected:
    void SetUp() override {
        writeFile(path_, toneSpc("", "")); // voice 0 keyed on at the start, source 0, no echo
        engine_.resetToProgramStart();
        engine_.setSoundModel(GetParam());
        engine_.applyOutputFormat(makeOutputFormat(32000, 16, 2, 1));
        ASSERT_TRUE(engine_.openMusicFile(path_, ExtensionRule::LastDotOfName));
    }
    void TearDown() override {
        engine_.setMeterCapture(false);
        engine_.useWaveDevice(nullptr); // before the device goes
    }

    // A fake device completing a buffer every `bufferTime`, or only on request.
    FakeWaveDevice& fake(std::chrono::microseconds bufferTime) {
        fake_.emplace(bufferTime);
        engine_.useWaveDevice(&*fake_);
        return *fake_;
    }

    std::optional<FakeWaveDevice> fake_;
    TempDir work_;
    std::string path_ = work_.file("tone.spc");
    Engine engine_;
};

TEST_P(Meters, OnlyWhileCaptured) {
    fake(FakeWaveDevice::kHeld);
    ASSERT_TRUE(engine_.openOutput());
    engine_.play();
    ChunkMeters meters;
    EXPECT_FALSE(engine_.metersOf(0, 100, meters));
    engine_.stop();
    engine_.setMeterCapture(true);
    engine_.play();
    EXPECT_TRUE(engine_.metersOf(0, 100, meters));
}

TEST_P(Meters, FollowWhatIsHeard) {
    FakeWaveDevice& device = fake(FakeWaveDevice::kHeld);
    engine_.setMeterCapture(true);
    ASSERT_TRUE(engine_.openOutput());
    engine_.play();
    EXPECT_EQ(engine_.heardChunk(), 0u);

    ChunkMeters first;
    ASSERT_TRUE(engine_.metersOf(0, 1, first));
    EXPECT_TRUE(first.voices[0].flags & kMeterKeyedOn);
    EXPECT_EQ(first.voices[0].source, 0);
    ChunkMeters later;
    ASSERT_TRUE(engine_.metersOf(50, 51, later));
    EXPECT_FALSE(later.voices[0].flags & kMeterKeyedOn) << "keyed once, at the start";
    EXPECT_GT(later.voices[0].level, 1000);
    for (int v = 1; v < kVoiceCount; ++v)
        EXPECT_EQ(later.voices[v].level, 0) << "voice " << v;
    EXPECT_GT(later.left, 0);
    EXPECT_EQ(later.left, later.right);
    EXPECT_FALSE(later.voices[0].flags & (kMeterEcho | kMeterNoise | kMeterPitchMod));

    // One buffer played out: the next is heard, and its chunks are there.
    device.complete(1);
    EXPECT_EQ(engine_.heardChunk(), 25u);
    EXPECT_TRUE(eventually([&] { return engine_.metersOf(25, 26, later); }));

    // After a seek the buffers hold the chunks from the new place, not the old ones.
    const uint64_t at = 30 * kChunksPerSecond;
    engine_.seekTo(at * 320);
    EXPECT_EQ(engine_.heardChunk(), at);
    ASSERT_TRUE(engine_.metersOf(at, at + 1, later));
    EXPECT_GT(later.voices[0].level, 1000);
    EXPECT_FALSE(engine_.metersOf(0, 50, later));
    engine_.stop();
}

// Key-ons before the capture began are not shown as if they had just happened.
TEST_P(Meters, TheFirstChunkMeasuredShowsOnlyItsOwnKeyOns) {
    FakeWaveDevice& device = fake(FakeWaveDevice::kHeld);
    ASSERT_TRUE(engine_.openOutput());
    engine_.play(); // voice 0 keyed on in chunk 0, unmeasured
    engine_.setMeterCapture(true);
    device.complete(1); // buffer 0 again, with chunks 100 to 124
    ChunkMeters meters;
    ASSERT_TRUE(eventually([&] { return engine_.metersOf(100, 101, meters); }));
    EXPECT_FALSE(meters.voices[0].flags & kMeterKeyedOn);
    EXPECT_GT(meters.voices[0].level, 1000);
    engine_.stop();
}

// Read from another thread while refills write them: whole chunks only (TSan sees the rest).
TEST_P(Meters, ReadWhileRefilling) {
    fake(std::chrono::milliseconds(2));
    engine_.setMeterCapture(true);
    ASSERT_TRUE(engine_.openOutput());
    engine_.play();
    int read = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) {
        const uint64_t heard = engine_.heardChunk();
        ChunkMeters meters;
        if (engine_.metersOf(heard, heard + 1, meters)) {
            ++read;
            EXPECT_GT(meters.voices[0].level, 1000);
            EXPECT_EQ(meters.voices[3].level, 0);
        }
    }
    engine_.stop();
    EXPECT_GT(read, 0);
}

// A muted voice shows what it would play; the mix it is left out of is silent.
TEST_P(Meters, MutedVoicesShowWhatTheyWouldPlay) {
    fake(FakeWaveDevice::kHeld);
    engine_.setMeterCapture(true);
    engine_.setMutedVoices(0x01);
    ASSERT_TRUE(engine_.openOutput());
    engine_.play();
    ChunkMeters meters;
    ASSERT_TRUE(engine_.metersOf(50, 51, meters));
    EXPECT_GT(meters.voices[0].level, 1000);
    EXPECT_EQ(meters.left, 0);
    engine_.stop();
    engine_.setMutedVoices(0);
}

INSTANTIATE_TEST_SUITE_P(Models, Meters, ::testing::Values(SoundModel::Design, SoundModel::Console),
                         [](const auto& info) {
                             return info.param == SoundModel::Design ? "Design" : "Console";
                         });

} // namespace
} // namespace tonvex::test
