// SPDX-License-Identifier: MIT
// Seeks with the render's checkpoints against seeks without (each back from the start), side
// by side and alternating in one run, on every real SPC file and the demo song and stream, at
// 32000 Hz stereo 16-bit, under the design's model: after 60 s rendered, seeks back to 55 s,
// 35 s and 15 s. Prints each file's time per seek both ways, the ratio, and the checkpoints'
// memory.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "playback/player.h"

using namespace tonvex;
namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 5;
constexpr double kTargets[] = {55, 35, 15};

// Seconds per seek of one round, after 60 s rendered; `checkpoints` off takes them away.
double seekSeconds(const fs::path& file, bool checkpoints, size_t& memory) {
    Engine engine;
    engine.applyOutputFormat(makeOutputFormat(32000, 16, 2, 1));
    if (!engine.openMusicFile(file.string(), ExtensionRule::LastDotOfName)) return 0;
    if (!checkpoints) engine.player().renderer.checkpointSlots = 0;
    std::vector<uint8_t> pcm(60 * 32000 * 4);
    engine.render(pcm);
    const Renderer& r = engine.player().renderer;
    memory = r.checkpointCount * sizeof(RenderCheckpoint);
    const auto start = std::chrono::steady_clock::now();
    for (const double seconds : kTargets)
        engine.seekTo(static_cast<uint64_t>(seconds * 32000));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count() / std::size(kTargets);
}

} // namespace

int main() {
    std::vector<fs::path> files;
    const fs::path shared = fs::path(TONVEX_SHARED_DIR) / "data" / "spc";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(shared, error))
        if (entry.path().extension() == ".spc") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    files.push_back(fs::path(TONVEX_SOURCE_DIR) / "examples" / "demo.spc");
    files.push_back(fs::path(TONVEX_SOURCE_DIR) / "examples" / "demo.dst");
    std::printf("%-40s %10s %10s %8s %10s\n", "file", "with ms", "without ms", "ratio",
                "memory KiB");
    std::vector<double> ratios;
    for (const fs::path& file : files) {
        size_t memory = 0, none = 0;
        double with = 1e9, without = 1e9; // the best of the rounds, taken in turn
        for (int round = 0; round < kRounds; ++round) {
            with = std::min(with, seekSeconds(file, true, memory));
            without = std::min(without, seekSeconds(file, false, none));
        }
        if (with == 0 || without == 0) continue;
        ratios.push_back(without / with);
        std::printf("%-40s %10.2f %10.2f %7.1fx %10zu\n", file.filename().c_str(), with * 1e3,
                    without * 1e3, without / with, memory / 1024);
    }
    std::sort(ratios.begin(), ratios.end());
    if (!ratios.empty())
        std::printf("median %.1fx faster, smallest %.1fx, over %zu files\n",
                    ratios[ratios.size() / 2], ratios.front(), ratios.size());
}
