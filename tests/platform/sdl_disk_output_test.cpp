// SPDX-License-Identifier: MIT
// What the real SDL device sends out: with SDL's disk driver the bytes land in a file, and
// they must be exactly what fillBuffer renders offline for the same music and format.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/sdl/sdl_wave_device.h"
#include "support/audio_fixture.h"
#include "support/loaders.h"
#include "support/module.h"

namespace tonvex::test {
namespace {

enum class Source { CounterFixture, StreamFixture, SpcFile };

struct DiskCase {
    const char* name;
    Source source;
    uint32_t rate;
    uint16_t bits;
    uint16_t channels;
};

// Echo off throughout: the echo delay line is not part of the power-on reset, so with echo on
// two runs from the same file need not agree.
const char* const kSpcFile = "xmsnes_spcecho_rroll.spc";

const DiskCase kDiskCases[] = {
    {"FixtureStereo16", Source::CounterFixture, 32000, 16, 2},
    {"FixtureMono8At22051Hz", Source::CounterFixture, 22051, 8, 1},
    // The pre-fill wraps the stream without restarting it, the callback with: the device has
    // to render each buffer with the right one.
    {"StreamStereo16", Source::StreamFixture, 32000, 16, 2},
    {"RealFileStereo16", Source::SpcFile, 44100, 16, 2},
};

void PrintTo(const DiskCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr size_t kBuffersCompared = 8;

class DiskOutput : public testing::TestWithParam<DiskCase> {};

// Frames at the start that are silence in every byte.
size_t leadingSilentFrames(const std::vector<uint8_t>& pcm, uint32_t blockAlign, uint8_t silence) {
    size_t frames = 0;
    for (size_t at = 0; at + blockAlign <= pcm.size(); at += blockAlign, ++frames)
        for (uint32_t i = 0; i < blockAlign; ++i)
            if (pcm[at + i] != silence) return frames;
    return frames;
}

TEST_P(DiskOutput, BytesOnDiskAreWhatFillBufferRenders) {
    const DiskCase& c = GetParam();
    const std::string spcPath = std::string(TONVEX_SHARED_DIR) + "/data/spc/" + kSpcFile;
    if (c.source == Source::SpcFile && !std::filesystem::exists(spcPath))
        GTEST_SKIP() << spcPath << " is absent";
    auto load = [&] {
        switch (c.source) {
        case Source::CounterFixture: return loadCounterFixture(test::livePlayer(), true);
        case Source::StreamFixture: return loadStreamFixture(test::livePlayer());
        case Source::SpcFile:
            ASSERT_TRUE(loadSpcFile(test::livePlayer(), spcPath));
            test::livePlayer().fileLoaded = true;
        }
    };
    OutputFormat format;
    format.sampleRate = c.rate;
    format.bitsPerSample = c.bits;
    format.channels = c.channels;
    const uint8_t silence = c.bits == 8 ? 0x80 : 0x00;

    // Offline, with the mixer set up as opening the device sets it.
    ChunkLayout layout;
    ASSERT_TRUE(computeChunkLayout(format, layout));
    configureMixer(test::livePlayer(), format);
    load();
    std::vector<uint8_t> expected(size_t{layout.bufferBytes} * kBuffersCompared);
    for (size_t b = 0; b < kBuffersCompared; ++b)
        fillBuffer(test::livePlayer(), expected.data() + b * layout.bufferBytes, layout, b >= 4);

    const std::filesystem::path file =
        std::filesystem::path(TONVEX_BINARY_DIR) / (std::string("disk_output_") + c.name + ".raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    // In real time (the driver's default delay): refills run beside the device, not inside its
    // callback, so a device faster than real time would outrun them and play silence.
    unsetenv("SDL_DISKAUDIODELAY");
    SdlWaveDevice sdl;
    CountingWaveDevice counting(sdl);
    useWaveDevice(test::livePlayer(), &counting);
    ASSERT_TRUE(test::openLiveOutput(format));
    load();
    startPlayback(test::livePlayer());
    // Eight buffers played out: every byte of them is on its way to the file.
    ASSERT_TRUE(
        eventually([&] { return counting.requeued >= static_cast<int>(kBuffersCompared); }));
    useWaveDevice(test::livePlayer(), nullptr);

    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> written{std::istreambuf_iterator<char>(in), {}};
    in.close();
    std::filesystem::remove(file);
    // The device plays silence from its opening until the first buffer is queued.
    const size_t silentOnDisk = leadingSilentFrames(written, layout.blockAlign, silence);
    const size_t silentRendered = leadingSilentFrames(expected, layout.blockAlign, silence);
    ASSERT_LT(silentRendered * layout.blockAlign, expected.size()) << "nothing to hear";
    ASSERT_GE(silentOnDisk, silentRendered);
    const size_t start = (silentOnDisk - silentRendered) * layout.blockAlign;
    ASSERT_GE(written.size(), start + expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), written.begin() + start));
}

INSTANTIATE_TEST_SUITE_P(Sources, DiskOutput, testing::ValuesIn(kDiskCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tonvex::test
