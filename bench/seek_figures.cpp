// SPDX-License-Identifier: MIT
// Seeks with the render's checkpoints against seeks without (each back from the start), side
// by side and alternating in one run, on every real SPC file and the demo song and stream, at
// 32000 Hz stereo 16-bit, under the design's model: after 60 s rendered, seeks back to 55 s,
// 35 s and 15 s. Prints each file's time per seek both ways, the ratio, and the checkpoints'
// memory. Then the player's default, 29300 Hz: under the console's model (which resamples
// there) the CPU time of random seeks within ten minutes rendered, with and without, and the
// checkpoints' memory per song under both models.
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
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

constexpr uint32_t kPlayerRate = 29300;
constexpr double kPlayedSeconds = 600;
constexpr int kRandomSeeks = 8;

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

size_t allocatedBytes() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// The engine with `file` loaded at 29300 Hz under `model` and ten minutes rendered.
bool renderTenMinutes(Engine& engine, const fs::path& file, SoundModel model, bool checkpoints) {
    engine.setSoundModel(model);
    engine.applyOutputFormat(makeOutputFormat(kPlayerRate, 16, 2, 1));
    if (!engine.openMusicFile(file.string(), ExtensionRule::LastDotOfName)) return false;
    if (!checkpoints) engine.player().renderer.checkpointSlots = 0;
    std::vector<uint8_t> pcm(size_t{kPlayerRate} * 4 * 10);
    for (int i = 0; i < kPlayedSeconds / 10; ++i)
        engine.render(pcm);
    return true;
}

// CPU seconds per seek to each of `targets` in turn, after ten minutes rendered.
double randomSeekSeconds(const fs::path& file, bool checkpoints,
                         const std::vector<double>& targets) {
    Engine engine;
    if (!renderTenMinutes(engine, file, SoundModel::Console, checkpoints)) return 0;
    const double start = cpuSeconds();
    for (const double seconds : targets)
        engine.seekTo(static_cast<uint64_t>(seconds * kPlayerRate));
    return (cpuSeconds() - start) / double(targets.size());
}

// The checkpoints kept after ten minutes and the memory they hold: each a RenderCheckpoint and
// the model's part as made and filled (measured from the allocator).
void printCheckpointMemory(const fs::path& file, SoundModel model, const char* name) {
    Engine engine;
    if (!renderTenMinutes(engine, file, model, true)) return;
    const Player& p = engine.player();
    const size_t before = allocatedBytes();
    std::unique_ptr<ModelCheckpoint> part = p.model->makeCheckpoint();
    p.model->saveCheckpoint(*part);
    const size_t each = sizeof(RenderCheckpoint) + (allocatedBytes() - before);
    const size_t count = p.renderer.checkpointCount;
    std::printf("%-9s model at %u Hz: %zu checkpoints after %.0f s, %zu KiB each, %.1f MiB in "
                "all (%.1f MiB with all %zu slots taken)\n",
                name, kPlayerRate, count, kPlayedSeconds, each / 1024,
                double(count * each) / (1 << 20), double(kRenderCheckpoints * each) / (1 << 20),
                kRenderCheckpoints);
}

void consoleAtThePlayersRate(const std::vector<fs::path>& files) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> within(0, kPlayedSeconds);
    std::vector<double> targets(kRandomSeeks);
    for (double& t : targets)
        t = within(random);
    std::printf("\nconsole model at %u Hz, %d random seeks within %.0f s rendered, CPU time:\n",
                kPlayerRate, kRandomSeeks, kPlayedSeconds);
    std::printf("%-40s %10s %10s %8s\n", "file", "with ms", "without ms", "ratio");
    for (const fs::path& file : files) {
        double with = 1e9, without = 1e9;
        for (int round = 0; round < 3; ++round) {
            with = std::min(with, randomSeekSeconds(file, true, targets));
            without = std::min(without, randomSeekSeconds(file, false, targets));
        }
        if (with == 0 || without == 0) continue;
        std::printf("%-40s %10.2f %10.2f %7.1fx\n", file.filename().c_str(), with * 1e3,
                    without * 1e3, without / with);
    }
    printCheckpointMemory(files.front(), SoundModel::Design, "design's");
    printCheckpointMemory(files.front(), SoundModel::Console, "console's");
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
    std::vector<fs::path> songs = {fs::path(TONVEX_SOURCE_DIR) / "examples" / "demo.spc"};
    if (const fs::path forest = shared / "xmsnes_ysato_01_forest.spc"; fs::exists(forest))
        songs.push_back(forest);
    consoleAtThePlayersRate(songs);
}
