// SPDX-License-Identifier: MIT
// Engines share nothing: two of them render two different files at the same time, on two
// threads, each exactly as it renders alone. Built with ThreadSanitizer (scripts/sanitize.sh)
// this is also the check that no state of the engine is the process's. Nor does an engine carry
// anything from one file to the next.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"

using namespace tonvex;

namespace {

const std::string kExamples = std::string(TONVEX_SOURCE_DIR) + "/examples/";

// `seconds` of `file` from its start, 250 ms at a time as the renderer asks for it.
std::vector<uint8_t> render(Engine& engine, const std::string& file, const OutputFormat& format,
                            uint64_t seconds) {
    engine.applyOutputFormat(format);
    if (!engine.openMusicFile(kExamples + file, ExtensionRule::LastDotOfName)) return {};
    const uint64_t frames = seconds * format.sampleRate;
    engine.setSongEnd(SongLength{frames, frames});
    std::vector<uint8_t> pcm, buffer(format.sampleRate / 4 * format.bytesPerFrame());
    while (const size_t bytes = engine.render(buffer))
        pcm.insert(pcm.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(bytes));
    return pcm;
}

std::vector<uint8_t> renderAlone(const std::string& file, const OutputFormat& format,
                                 uint64_t seconds) {
    Engine engine;
    return render(engine, file, format, seconds);
}

TEST(EnginesOnThreads, TwoFilesAtOnceRenderAsEachAlone) {
    const struct {
        const char* file;
        OutputFormat format;
    } songs[] = {{"demo.spc", makeOutputFormat(32000, 16, 2, 1)},
                 {"demo.dst", makeOutputFormat(44100, 8, 1, 2)}};
    constexpr uint64_t kSeconds = 3;
    std::vector<uint8_t> alone[2], together[2];
    for (int i = 0; i < 2; ++i) {
        alone[i] = renderAlone(songs[i].file, songs[i].format, kSeconds);
        ASSERT_EQ(alone[i].size(),
                  kSeconds * songs[i].format.sampleRate * songs[i].format.bytesPerFrame())
            << songs[i].file;
    }
    ASSERT_NE(alone[0], std::vector<uint8_t>(alone[0].size(), 0)) << "the song sounds";
    std::thread threads[2];
    for (int i = 0; i < 2; ++i)
        threads[i] = std::thread(
            [&, i] { together[i] = renderAlone(songs[i].file, songs[i].format, kSeconds); });
    for (std::thread& t : threads)
        t.join();
    EXPECT_TRUE(together[0] == alone[0]) << songs[0].file;
    EXPECT_TRUE(together[1] == alone[1]) << songs[1].file;
}

// What a file renders to is the same on a fresh engine and on one that rendered other files
// before it, in other formats, when each render starts as the renderer's does, from the
// program-start state: nothing is left over, the idle-loop pacing included.
TEST(EnginesOnThreads, AFileRendersTheSameWhateverTheEngineRenderedBefore) {
    const OutputFormat format = makeOutputFormat(32000, 16, 2, 1);
    const std::vector<uint8_t> fresh = renderAlone("demo.spc", format, 2);
    ASSERT_FALSE(fresh.empty());
    Engine engine;
    render(engine, "demo.dst", makeOutputFormat(48000, 16, 2, 3), 1);
    engine.resetToProgramStart();
    render(engine, "demo.spc", makeOutputFormat(44100, 8, 1, 0), 3);
    engine.resetToProgramStart();
    EXPECT_TRUE(render(engine, "demo.spc", format, 2) == fresh);
}

} // namespace
