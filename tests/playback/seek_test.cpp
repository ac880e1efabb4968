// SPDX-License-Identifier: MIT
// Seeking gives the music that rendering from the start gives from that point: forward by
// emulating ahead, backward from the module as the load left it. The reference is the
// renderer's PCM with the first part dropped; the player's is the pre-fill queued after the
// seek (the fake device held, so all four buffers can be read), and what it plays on from there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "engine/engine.h"
#include "playback/player.h"
#include "support/audio_fixture.h"
#include "tools/render.h"

namespace tonvex::test {
namespace {

constexpr uint32_t kRate = 32000;

struct SeekCase {
    const char* name;
    const char* file;   // under the shared SPC data, or examples/ for the stream
    bool playing;       // playing before the seek (it goes on playing)
    double fromSeconds; // a first seek, 0 for none
    uint64_t toFrame;
    uint64_t landsAt; // the start of the chunk that holds toFrame
};

// The stream runs 32.01 s: a pre-fill after a seek is the render's, which restores the stream at
// its end once past its own first second.
const SeekCase kSeekCases[] = {
    {"SpcForwardStopped", "xmsnes_spcecho_rrollecho.spc", false, 0, 240000, 240000},
    {"SpcForwardPlaying", "xmsnes_spcecho_rrollecho.spc", true, 0, 96000 + 100, 96000},
    {"SpcBackward", "xmsnes_spcecho_rrollecho.spc", false, 9.0, 64000 + 319, 64000},
    {"SpcBackwardPlaying", "xmsnes_spcecho_rroll.spc", true, 6.0, 32000, 32000},
    {"SpcToTheStart", "xmsnes_spcecho_rroll.spc", false, 3.0, 0, 0},
    {"StreamForward", "demo.dst", false, 0, 20 * kRate, 20 * kRate},
    {"StreamPastItsEnd", "demo.dst", true, 0, 40 * kRate, 40 * kRate},
    {"StreamBackFromPastItsEnd", "demo.dst", false, 40.0, 10 * kRate, 10 * kRate},
    {"StreamEndingInThePrefill", "demo.dst", false, 0, 31 * kRate + 8100, 31 * kRate + 8000},
};

void PrintTo(const SeekCase& c, std::ostream* out) {
    *out << c.name;
}

class Seek : public testing::TestWithParam<std::tuple<SeekCase, SoundModel>> {};

TEST_P(Seek, TheMusicFromThePointIsWhatRenderingFromTheStartGives) {
    Engine engine;
    const SeekCase& c = std::get<0>(GetParam());
    engine.setSoundModel(std::get<1>(GetParam()));
    const std::filesystem::path path =
        std::string(c.file) == "demo.dst"
            ? std::filesystem::path(TONVEX_SOURCE_DIR) / "examples" / c.file
            : std::filesystem::path(TONVEX_SHARED_DIR) / "data" / "spc" / c.file;
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is absent";
    const OutputFormat format = makeOutputFormat(kRate, 16, 2, 1);
    ChunkLayout layout;
    ASSERT_TRUE(computeChunkLayout(format, layout));
    const size_t compared = size_t{kBufferCount} * layout.bufferBytes;
    const std::vector<uint8_t> reference =
        renderFile(engine, path.string(), format, static_cast<double>(c.landsAt) / kRate + 1.5);
    const size_t start = c.landsAt * layout.blockAlign;
    ASSERT_GE(reference.size(), start + compared);

    FakeWaveDevice fake(FakeWaveDevice::kHeld);
    useWaveDevice(engine.player(), &fake);
    engine.resetToProgramStart();
    engine.applyOutputFormat(format);
    ASSERT_TRUE(engine.openMusicFile(path.string(), ExtensionRule::LastDotOfName));
    ASSERT_TRUE(engine.openOutput());
    if (c.playing) {
        engine.play();
        fake.complete(3);
    }
    if (c.fromSeconds > 0) engine.seekTo(static_cast<uint64_t>(c.fromSeconds * kRate));
    engine.seekTo(c.toFrame);
    EXPECT_EQ(engine.elapsedFrames(), c.landsAt);
    EXPECT_EQ(engine.isPlaying(), c.playing);
    if (!c.playing) engine.play();

    std::vector<uint8_t> queued;
    for (const AudioBuffer& b : engine.player().audioOutput.buffers)
        queued.insert(queued.end(), b.data.begin(), b.data.end());
    engine.pause();
    ASSERT_EQ(queued.size(), compared);
    const auto mismatch = std::mismatch(queued.begin(), queued.end(), reference.begin() + start);
    EXPECT_EQ(mismatch.first, queued.end())
        << "first difference at byte " << (mismatch.first - queued.begin());
    EXPECT_TRUE(std::any_of(queued.begin(), queued.end(), [](uint8_t b) { return b != 0; }))
        << "something to hear";
    useWaveDevice(engine.player(), nullptr);
    engine.setSoundModel(SoundModel::Design);
}

INSTANTIATE_TEST_SUITE_P(Cases, Seek,
                         testing::Combine(testing::ValuesIn(kSeekCases),
                                          testing::Values(SoundModel::Design, SoundModel::Console)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == SoundModel::Console ? "Console"
                                                                                    : "");
                         });

std::filesystem::path example(const char* name) {
    return std::filesystem::path(TONVEX_SOURCE_DIR) / "examples" / name;
}

struct PlayedCase {
    const char* name;
    const char* file; // under examples/
    OutputFormat format;
    int playedFirst;    // buffers played before the seeks
    double seekFirst;   // seconds, 0 for no first seek
    double seekSeconds; // the seek compared after
};

// 22050 Hz gives chunks of two lengths, so a seek into the middle of a buffer shows whether each
// chunk keeps the length of its place.
const PlayedCase kPlayedCases[] = {
    {"SongForward", "demo.spc", makeOutputFormat(32000, 16, 2, 1), 3, 0, 20.0},
    {"SongBackward", "demo.spc", makeOutputFormat(22050, 8, 1, 1), 0, 20.0, 5.13},
    {"StreamNearItsEnd", "demo.dst", makeOutputFormat(32000, 16, 2, 1), 0, 0, 31.5},
    {"StreamNearItsEndOddChunks", "demo.dst", makeOutputFormat(22050, 8, 1, 1), 2, 0, 31.37},
    {"StreamBackward", "demo.dst", makeOutputFormat(44100, 16, 2, 1), 0, 40.0, 10.0},
};

void PrintTo(const PlayedCase& c, std::ostream* out) {
    *out << c.name;
}

class PlayedAfterSeek : public testing::TestWithParam<std::tuple<PlayedCase, SoundModel>> {};

// What the device plays after a seek, the pre-fill and the refills after it, is what the
// renderer gives from the same point.
TEST_P(PlayedAfterSeek, IsWhatTheRendererGivesFromThere) {
    const PlayedCase& c = std::get<0>(GetParam());
    const SoundModel model = std::get<1>(GetParam());
    const std::string path = example(c.file).string();
    const auto target = static_cast<uint64_t>(c.seekSeconds * c.format.sampleRate);
    constexpr int kBuffersCompared = 10;
    ChunkLayout layout;
    ASSERT_TRUE(computeChunkLayout(c.format, layout));

    Engine renderer;
    renderer.setSoundModel(model);
    renderer.resetToProgramStart();
    renderer.applyOutputFormat(c.format);
    ASSERT_TRUE(renderer.openMusicFile(path, ExtensionRule::LastDotOfName));
    if (c.seekFirst > 0) renderer.seekTo(static_cast<uint64_t>(c.seekFirst * c.format.sampleRate));
    renderer.seekTo(target);
    std::vector<uint8_t> expected(size_t{kBuffersCompared} * layout.bufferBytes);
    ASSERT_EQ(renderer.render(expected), expected.size());

    Engine player;
    player.setSoundModel(model);
    FakeWaveDevice fake(FakeWaveDevice::kHeld);
    player.useWaveDevice(&fake);
    player.resetToProgramStart();
    player.applyOutputFormat(c.format);
    ASSERT_TRUE(player.openMusicFile(path, ExtensionRule::LastDotOfName));
    ASSERT_TRUE(player.openOutput());
    player.play();
    fake.complete(c.playedFirst);
    if (c.seekFirst > 0) player.seekTo(static_cast<uint64_t>(c.seekFirst * c.format.sampleRate));
    player.seekTo(target);
    const size_t before = fake.played().size();
    fake.complete(kBuffersCompared);
    player.pause();
    const std::vector<uint8_t> played = fake.played();
    player.useWaveDevice(nullptr);
    ASSERT_EQ(played.size() - before, expected.size());
    const auto mismatch = std::mismatch(expected.begin(), expected.end(), played.begin() + before);
    EXPECT_EQ(mismatch.first, expected.end())
        << "first difference at byte " << (mismatch.first - expected.begin());
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayedAfterSeek,
                         testing::Combine(testing::ValuesIn(kPlayedCases),
                                          testing::Values(SoundModel::Design, SoundModel::Console)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == SoundModel::Console ? "Console"
                                                                                    : "");
                         });

struct CheckpointCase {
    const char* name;
    const char* file; // under examples/
    double played;    // seconds rendered before the seeks
    uint8_t mutedMid; // a mute for the 10 s rendered after them, 0 for none
    double seekFirst; // seconds, or negative for no first seek
    double seekTo;    // seconds
    uint8_t mutedAtSeek;
    uint64_t ran; // chunks the seek renders: from the checkpoint it uses
};

// Checkpoints hold for the render they were taken in: the same mute throughout, the fade on top.
// A song ends at 30 s (the render stops there), a stream plays on.
const CheckpointCase kCheckpointCases[] = {
    {"Back", "demo.spc", 45, 0, -1, 25.3, 0, 530},
    // Nothing rendered after the restore: the music starts from what the checkpoint holds.
    {"OntoACheckpoint", "demo.spc", 45, 0, -1, 20, 0, 0},
    {"ForwardAfterGoingBack", "demo.spc", 45, 0, 5, 29, 0, 900},
    {"IntoTheFade", "demo.spc", 29, 0, -1, 24, 0, 400},
    {"StreamNearItsEnd", "demo.dst", 45, 0, -1, 31.5, 0, 150},
    {"MuteChangedAtTheSeek", "demo.spc", 45, 0, -1, 25, 0x01, 2500}, // none holds: from the start
    {"MutedThroughout", "demo.spc", 45, 0, -1, 25, 0x01, 500},
    {"MutedForAWhileThenNot", "demo.spc", 15, 0x02, -1, 22, 0, 1200}, // not the one at 20 s
};

void PrintTo(const CheckpointCase& c, std::ostream* out) {
    *out << c.name;
}

class SeekCheckpoints : public testing::TestWithParam<std::tuple<CheckpointCase, ModelAtRate>> {};

// After seeks the music is that of one render from the start, with the mute of the seek and the
// song's fade (20 s to 30 s); a seek back renders no more than from the checkpoint before its
// target, under either model at any rate (the console's resampler goes back with it).
TEST_P(SeekCheckpoints, TheMusicIsThatOfOneRenderFromTheStart) {
    const CheckpointCase& c = std::get<0>(GetParam());
    const ModelAtRate& m = std::get<1>(GetParam());
    const OutputFormat format = makeOutputFormat(m.rate, 16, 2, 1);
    const SongLength end{30 * m.rate, 20 * m.rate};
    const std::string path = example(c.file).string();
    const uint8_t mutedBefore = std::string(c.name) == "MutedThroughout" ? 0x01 : 0;
    const auto frames = [&](double seconds) {
        return static_cast<uint64_t>(std::llround(seconds * m.rate));
    };
    const auto open = [&](Engine& engine, uint8_t muted) {
        engine.setSoundModel(m.model);
        engine.resetToProgramStart();
        engine.applyOutputFormat(format);
        engine.setMutedVoices(muted);
        ASSERT_TRUE(engine.openMusicFile(path, ExtensionRule::LastDotOfName));
        engine.setSongEnd(std::string(c.file) == "demo.dst" ? std::nullopt : std::optional(end));
    };
    const auto render = [&](Engine& engine, double seconds) {
        std::vector<uint8_t> pcm(frames(seconds) * format.bytesPerFrame());
        pcm.resize(engine.render(pcm));
        return pcm;
    };
    constexpr double kCompared = 4;

    Engine reference;
    open(reference, c.mutedAtSeek);
    std::vector<uint8_t> expected = render(reference, c.seekTo + kCompared);
    expected.erase(expected.begin(),
                   expected.begin() +
                       std::min(expected.size(), frames(c.seekTo) * format.bytesPerFrame()));

    Engine engine;
    open(engine, mutedBefore);
    render(engine, c.played);
    if (c.mutedMid) {
        engine.setMutedVoices(c.mutedMid);
        render(engine, 10);
    }
    engine.setMutedVoices(c.mutedAtSeek);
    if (c.seekFirst >= 0) engine.seekTo(frames(c.seekFirst));
    const uint64_t before = engine.player().renderer.chunksRunBySeeks;
    engine.seekTo(frames(c.seekTo));
    const uint64_t ran = engine.player().renderer.chunksRunBySeeks - before;
    const std::vector<uint8_t> got = render(engine, kCompared);
    ASSERT_EQ(got.size(), expected.size());
    const auto mismatch = std::mismatch(expected.begin(), expected.end(), got.begin());
    EXPECT_EQ(mismatch.first, expected.end())
        << "first difference at byte " << (mismatch.first - expected.begin());
    EXPECT_EQ(ran, c.ran);
}

INSTANTIATE_TEST_SUITE_P(Cases, SeekCheckpoints,
                         testing::Combine(testing::ValuesIn(kCheckpointCases),
                                          testing::ValuesIn(kCheckpointedModels)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    std::get<1>(info.param).name;
                         });

// At rates whose resampler cannot be put back (too many steps in the ratio to 32 kHz, above
// 2000 Hz and below it) the console keeps no checkpoints: a seek back renders from the start,
// and the music is still that of one render from the start.
TEST(SeekWithoutCheckpoints, RunsFromTheStartToTheMusicOfOneRender) {
    for (const uint32_t rate : {44057u, 1999u}) {
        SCOPED_TRACE(rate);
        const OutputFormat format = makeOutputFormat(rate, 16, 2, 1);
        ChunkLayout layout;
        ASSERT_TRUE(computeChunkLayout(format, layout));
        const uint64_t target = framesBeforeChunk(layout, 650);
        const auto open = [&](Engine& engine) {
            engine.setSoundModel(SoundModel::Console);
            engine.applyOutputFormat(format);
            ASSERT_TRUE(
                engine.openMusicFile(example("demo.spc").string(), ExtensionRule::LastDotOfName));
        };
        const auto render = [&](Engine& engine, uint64_t frames) {
            std::vector<uint8_t> pcm(frames * format.bytesPerFrame());
            pcm.resize(engine.render(pcm));
            return pcm;
        };
        Engine reference;
        open(reference);
        std::vector<uint8_t> expected = render(reference, target + 2 * rate);
        expected.erase(expected.begin(), expected.begin() + target * format.bytesPerFrame());

        Engine engine;
        open(engine);
        render(engine, rate * 12);
        EXPECT_EQ(engine.player().renderer.checkpointCount, 0u);
        const uint64_t before = engine.player().renderer.chunksRunBySeeks;
        engine.seekTo(target);
        EXPECT_EQ(engine.player().renderer.chunksRunBySeeks - before, 650u);
        EXPECT_TRUE(render(engine, 2 * rate) == expected);
    }
}

TEST(SeekWithoutFile, DoesNothing) {
    Engine engine;
    engine.resetToProgramStart();
    engine.applyOutputFormat(makeOutputFormat(8000, 8, 1, 1));
    engine.seekTo(8000);
    EXPECT_EQ(engine.elapsedFrames(), 0u);
    EXPECT_FALSE(engine.isPlaying());
}

} // namespace
} // namespace tonvex::test
