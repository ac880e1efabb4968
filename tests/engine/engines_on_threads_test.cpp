// Engines share nothing: two of them render two different files at the same time, on two
// threads, each exactly as it renders alone. Built with ThreadSanitizer (scripts/sanitize.sh)
// this is also the check that no state of the engine is the process's.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"

using namespace tonvex;

namespace {

const std::string kExamples = std::string(TONVEX_SOURCE_DIR) + "/examples/";

// `seconds` of `file` from its start, 250 ms at a time as the renderer asks for it.
std::vector<uint8_t> renderAlone(const std::string& file, const OutputFormat& format,
                                 uint64_t seconds) {
    Engine engine;
    engine.applyOutputFormat(format);
    if (!engine.openMusicFile(kExamples + file, ExtensionRule::LastDotOfName)) return {};
    const uint64_t frames = seconds * format.sampleRate;
    engine.setSongEnd(SongLength{frames, frames});
    std::vector<uint8_t> pcm, buffer(format.sampleRate / 4 * format.bytesPerFrame());
    while (const size_t bytes = engine.render(buffer))
        pcm.insert(pcm.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(bytes));
    return pcm;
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

} // namespace
