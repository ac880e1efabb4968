// SPDX-License-Identifier: MIT
// A player that ends songs plays the renderer's fade and then silence: the same rule, applied
// to each buffer as the audio output fills it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "media/song_length.h"
#include "media/spc_tag.h"
#include "playback/player.h"
#include "support/audio_fixture.h"
#include "support/music_files.h"
#include "support/temp_dir.h"
#include "tools/render.h"

namespace tonvex::test {
namespace {

constexpr uint32_t kRate = 32000;

TEST(SongEnd, ThePlayerFadesAsTheRendererDoesThenFallsSilent) {
    Engine engine;
    TempDir work;
    const std::string path = work.file("tone.spc");
    const std::vector<uint8_t> song = toneSpc("1", "500"); // one second, then half of fade
    writeFile(path, song);
    const OutputFormat format = makeOutputFormat(kRate, 16, 2, 1);
    const SpcTag tag = parseSpcTag(song.data(), song.size());
    const SongLength end = songLength(&tag, kRate, std::nullopt);
    ASSERT_EQ(end.fadeStart, kRate);
    ASSERT_EQ(end.frames, kRate * 3 / 2);

    std::string error;
    LoadedSong loaded;
    ASSERT_TRUE(loadForRendering(engine, MusicItem{path, {}}, format, loaded, error)) << error;
    std::vector<uint8_t> reference;
    renderPcm(engine, end, nullptr, [&](const uint8_t* data, size_t bytes) {
        reference.insert(reference.end(), data, data + bytes);
        return true;
    });
    ASSERT_EQ(reference.size(), end.frames * format.bytesPerFrame());

    // From 0.75 s, the pre-fill's second holds the last of the music, the fade and silence.
    FakeWaveDevice fake(FakeWaveDevice::kHeld);
    engine.useWaveDevice(&fake);
    engine.resetToProgramStart();
    engine.applyOutputFormat(format);
    ASSERT_TRUE(engine.openMusicFile(path, ExtensionRule::LastDotOfName));
    engine.setSongEnd(end);
    ASSERT_TRUE(engine.openOutput());
    const uint64_t from = kRate * 3 / 4;
    engine.seekTo(from);
    engine.play();
    std::vector<uint8_t> queued;
    for (const AudioBuffer& b : engine.player().audioOutput.buffers)
        queued.insert(queued.end(), b.data.begin(), b.data.end());
    engine.pause();
    engine.setSongEnd(std::nullopt);
    engine.useWaveDevice(nullptr);

    const size_t heard = (end.frames - from) * format.bytesPerFrame();
    ASSERT_EQ(queued.size(), kRate * format.bytesPerFrame());
    EXPECT_TRUE(std::equal(queued.begin(), queued.begin() + heard,
                           reference.begin() + from * format.bytesPerFrame()));
    EXPECT_TRUE(std::all_of(queued.begin() + heard, queued.end(), [](uint8_t b) { return b == 0; }))
        << "past the end";
    EXPECT_TRUE(std::any_of(queued.begin(), queued.begin() + heard, [](uint8_t b) { return b; }))
        << "something to hear before it";
}

// The play mode may change while a buffer is being filled: the filling thread sees the old end
// or the new one, never the frame of one with the fade of the other.
TEST(SongEnd, AChangeWhilePlayingIsSeenWholeOrNotAtAll) {
    Engine engine;
    const SongLength shortSong{100, 50}, longSong{10'000'000, 9'000'000};
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 2'000'000; ++i) {
            setOutputSongEnd(engine.player(), i % 3 == 2
                                                  ? std::nullopt
                                                  : std::optional(i % 3 ? longSong : shortSong));
        }
        done = true;
    });
    int mixed = 0;
    while (!done) {
        const std::optional<SongLength> end = outputSongEnd(engine.player());
        if (end && !(end->frames == shortSong.frames && end->fadeStart == shortSong.fadeStart) &&
            !(end->frames == longSong.frames && end->fadeStart == longSong.fadeStart))
            ++mixed;
    }
    writer.join();
    setOutputSongEnd(engine.player(), std::nullopt);
    EXPECT_EQ(mixed, 0);
}

} // namespace
} // namespace tonvex::test
