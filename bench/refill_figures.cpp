// SPDX-License-Identifier: MIT
// The refill (fillBuffer of one 250 ms buffer) against its deadline, at 48000 Hz 16-bit stereo,
// for every real SPC file; the slowest file decides. The refill runs on a thread of ours while
// the three other buffers play, so its deadline is 750 ms; inside SDL's callback, as it once
// ran, it was one SDL period (1024 frames, 21.3 ms at 48000 Hz).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/sound_module.h"
#include "engine/engine.h"
#include "playback/driver.h"
#include "playback/player.h"

using namespace tonvex;

namespace {

constexpr int kRefills = 40; // ten seconds of music per file
constexpr double kBufferMs = 250.0;
constexpr double kDeadlineMs = 3 * kBufferMs;          // the other queued buffers
constexpr double kSdlPeriodMs = 1024 * 1000.0 / 48000; // the deadline inside SDL's callback

struct FileFigures {
    std::string name;
    double medianMs;
    double worstMs;
};

} // namespace

int main() {
    Engine engine;
    const std::filesystem::path dir = std::filesystem::path(TONVEX_SHARED_DIR) / "data" / "spc";
    if (!std::filesystem::is_directory(dir)) {
        std::printf("refill: no SPC files at %s\n", dir.c_str());
        return 0;
    }
    const OutputFormat format = makeOutputFormat(48000, 16, 2, 1);
    ChunkLayout layout;
    computeChunkLayout(format, layout);
    std::vector<uint8_t> buffer(layout.bufferBytes);
    engine.applyOutputFormat(format);

    std::vector<FileFigures> figures;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".spc") continue;
        if (!engine.openMusicFile(entry.path().string(), ExtensionRule::LastDotOfName)) continue;
        for (int i = 0; i < 4; ++i)
            fillBuffer(engine.player(), buffer.data(), layout, false); // the pre-fill
        std::vector<double> ms(kRefills);
        for (double& took : ms) {
            const auto start = std::chrono::steady_clock::now();
            fillBuffer(engine.player(), buffer.data(), layout, true);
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
    std::printf("deadline: %.0f ms (three queued buffers); inside SDL's callback it was %.1f ms\n",
                kDeadlineMs, kSdlPeriodMs);
    std::printf("%-42s %9s %9s %10s %12s\n", "file", "median ms", "worst ms", "of 750 ms",
                "of SDL period");
    for (const FileFigures& f : figures)
        std::printf("%-42s %9.3f %9.3f %9.2f%% %11.1f%%\n", f.name.c_str(), f.medianMs, f.worstMs,
                    100.0 * f.worstMs / kDeadlineMs, 100.0 * f.worstMs / kSdlPeriodMs);
    const FileFigures& slowest = figures.front();
    std::printf("slowest: %s, median refill %.2f ms, worst %.2f ms: headroom %.0fx the worst "
                "refill (%.1fx inside SDL's callback)\n",
                slowest.name.c_str(), slowest.medianMs, slowest.worstMs,
                kDeadlineMs / slowest.worstMs, kSdlPeriodMs / slowest.worstMs);
    return 0;
}
