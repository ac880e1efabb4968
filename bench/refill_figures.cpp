// The completion callback's refill (fillBuffer of one 250 ms buffer) as a share of the 250 ms
// it produces, at 48000 Hz 16-bit stereo, for every real SPC file; the slowest file decides.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/sound_module.h"
#include "engine/engine.h"
#include "playback/driver.h"

using namespace tonvex;

namespace {

constexpr int kRefills = 40; // ten seconds of music per file
constexpr double kBufferMs = 250.0;

struct FileFigures {
    std::string name;
    double medianMs;
    double worstMs;
};

} // namespace

int main() {
    const std::filesystem::path dir = std::filesystem::path(TONVEX_SHARED_DIR) / "data" / "spc";
    if (!std::filesystem::is_directory(dir)) {
        std::printf("refill: no SPC files at %s\n", dir.c_str());
        return 0;
    }
    const OutputFormat format = makeOutputFormat(48000, 16, 2, 1);
    ChunkLayout layout;
    computeChunkLayout(format, layout);
    std::vector<uint8_t> buffer(layout.bufferBytes);
    engine::applyOutputFormat(format);

    std::vector<FileFigures> figures;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".spc") continue;
        if (!engine::openMusicFile(entry.path().string(), engine::ExtensionRule::LastDotOfName))
            continue;
        for (int i = 0; i < 4; ++i)
            fillBuffer(buffer.data(), layout, false); // the pre-fill
        std::vector<double> ms(kRefills);
        for (double& took : ms) {
            const auto start = std::chrono::steady_clock::now();
            fillBuffer(buffer.data(), layout, true);
            took =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
        }
        std::sort(ms.begin(), ms.end());
        figures.push_back({entry.path().filename().string(), ms[kRefills / 2], ms.back()});
    }
    if (figures.empty()) return 0;
    std::sort(figures.begin(), figures.end(),
              [](const FileFigures& a, const FileFigures& b) { return a.medianMs > b.medianMs; });
    std::printf("refill of one 250 ms buffer, 48000 Hz 16-bit stereo (%d refills per file)\n",
                kRefills);
    std::printf("%-42s %9s %9s %8s\n", "file", "median ms", "worst ms", "share");
    for (const FileFigures& f : figures)
        std::printf("%-42s %9.3f %9.3f %7.2f%%\n", f.name.c_str(), f.medianMs, f.worstMs,
                    100.0 * f.medianMs / kBufferMs);
    const FileFigures& slowest = figures.front();
    std::printf("slowest: %s, median refill %.2f%% of 250 ms, worst %.2f%%\n", slowest.name.c_str(),
                100.0 * slowest.medianMs / kBufferMs, 100.0 * slowest.worstMs / kBufferMs);
    return 0;
}
