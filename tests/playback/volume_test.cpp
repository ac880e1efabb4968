// SPDX-License-Identifier: MIT
// The player's volume scales the finished PCM: at full volume every byte is the renderer's,
// below it every value is the renderer's scaled and rounded, in each depth and channel count.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "engine/engine.h"
#include "media/song_length.h"
#include "playback/player.h"
#include "support/audio_fixture.h"
#include "support/music_files.h"
#include "support/temp_dir.h"
#include "tools/render.h"

namespace tonvex::test {
namespace {

// Each case takes a reference from the offline renderer first, then sets the same engine back to
// its start, plays the same file at the case's gain and compares what the output buffers hand over
// with that reference. The fake device is held, so it completes nothing during the test and the
// pre-fill stays in place to be read.
struct VolumeCase {
    const char* name;
    uint32_t rate;
    uint16_t bits;
    uint16_t channels;
    double gain;
};

const VolumeCase kCases[] = {
    {"full_16bit_stereo", 32000, 16, 2, 1.0},     {"full_8bit_mono", 44100, 8, 1, 1.0},
    {"eighth_16bit_stereo", 32000, 16, 2, 0.125}, {"eighth_8bit_mono", 44100, 8, 1, 0.125},
    {"silent_16bit_mono", 48000, 16, 1, 0.0},
};

class Volume : public ::testing::TestWithParam<VolumeCase> {};

// What the renderer writes for the first second of `path`.
std::vector<uint8_t> rendered(Engine& engine, const std::string& path, const OutputFormat& format) {
    std::string error;
    LoadedSong loaded;
    // A failed load is recorded without ending the helper, since gtest's fatal ASSERT macros need
    // a function that returns void.
    EXPECT_TRUE(loadForRendering(engine, MusicItem{path, {}}, format, loaded, error)) << error;
    std::vector<uint8_t> pcm;
    renderPcm(engine, SongLength{format.sampleRate, format.sampleRate}, nullptr,
              [&](const uint8_t* data, size_t bytes) {
                  pcm.insert(pcm.end(), data, data + bytes);
                  return true;
              });
    return pcm;
}

TEST_P(Volume, ScalesTheRenderersPcm) {
    const VolumeCase& c = GetParam();
    Engine engine;
    TempDir work;
    const std::string path = work.file("tone.spc");
    writeFile(path, toneSpc("", ""));
    const OutputFormat format = makeOutputFormat(c.rate, c.bits, c.channels, 1);
    const std::vector<uint8_t> reference = rendered(engine, path, format);

    FakeWaveDevice fake(FakeWaveDevice::kHeld);
    useWaveDevice(engine.player(), &fake);
    engine.resetToProgramStart();
    engine.applyOutputFormat(format);
    ASSERT_TRUE(engine.openMusicFile(path, ExtensionRule::LastDotOfName));
    ASSERT_TRUE(engine.openOutput());
    engine.setGain(c.gain);
    engine.play(); // the pre-fill: the first second
    // What the device takes of it: the volume comes with the take.
    std::vector<uint8_t> queued;
    // Nothing has been completed or refilled, so array order is still playing order.
    for (const AudioBuffer& b : engine.player().audioOutput.buffers) {
        std::vector<uint8_t> taken(b.data.size());
        takeFromBuffer(b, 0, taken.data(), uint32_t(taken.size()));
        queued.insert(queued.end(), taken.begin(), taken.end());
    }
    engine.stop();
    engine.setGain(1.0);
    // The fake is declared after the engine and destroyed before it, so the player must not keep
    // the pointer.
    useWaveDevice(engine.player(), nullptr);

    // Fatal on a mismatch, because the loop below indexes both vectors by the reference's size.
    ASSERT_EQ(queued.size(), reference.size());
    if (c.gain == 1.0) {
        EXPECT_EQ(queued, reference) << "full volume changes no byte";
        return;
    }
    size_t wrong = 0, loud = 0;
    const size_t width = c.bits / 8;
    for (size_t i = 0; i < reference.size(); i += width) {
        // 16-bit samples are signed, low byte first: bytes 00 FF give -256, expected as -32 at an
        // eighth. 8-bit samples are unsigned around 128: byte 168 gives 40, expected as 5.
        const int value =
            width == 2 ? int16_t(reference[i] | reference[i + 1] << 8) : reference[i] - 128;
        const int heard = width == 2 ? int16_t(queued[i] | queued[i + 1] << 8) : queued[i] - 128;
        // lround takes halves away from zero: 12 at an eighth is 1.5 and becomes 2, and -12
        // becomes -2.
        const int expected = int(std::lround(value * c.gain));
        wrong += heard != expected;
        // Counts values that stay nonzero at an eighth (9 becomes 1); without enough of them a
        // silent reference would pass.
        loud += std::abs(value) > 8;
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(loud, reference.size() / width / 4) << "the tone is there to be scaled";
}

INSTANTIATE_TEST_SUITE_P(Formats, Volume, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tonvex::test
