// SPDX-License-Identifier: MIT
// Rendering speed on the player's path: 60 s of each real SPC file in the shared data and of the
// demo song, at 32000 Hz stereo 16-bit, through the renderer as the audio callback calls it.
// Prints how many times faster than real time each renders under the design's sound model and
// under the console's, with the idle-loop fast-forward on and off, the share of instructions
// (the console's: cycles) it passed over, the console's speed as a share of the design's, the
// medians, and the peak memory. The voice meters' cost: the design's speed with the meters
// measured per chunk against without, runs alternating, the best of three each.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "core/sound_module.h"
#include "engine/engine.h"
#include "playback/console_output.h"
#include "playback/driver.h"
#include "playback/player.h"

using namespace tonvex;
namespace fs = std::filesystem;

int main() {
    Engine engine;
    constexpr int kSeconds = 60;
    std::vector<fs::path> files = {fs::path(TONVEX_SOURCE_DIR) / "examples" / "demo.spc"};
    const fs::path shared = fs::path(TONVEX_SHARED_DIR) / "data" / "spc";
    std::error_code ignored;
    std::vector<fs::path> real;
    for (const auto& entry : fs::directory_iterator(shared, ignored))
        if (entry.path().extension() == ".spc") real.push_back(entry.path());
    std::sort(real.begin(), real.end());
    files.insert(files.end(), real.begin(), real.end());
    if (real.empty()) std::printf("(no real SPC files under %s)\n", shared.c_str());

    const OutputFormat format = makeOutputFormat(32000, 16, 2, 1);
    ChunkLayout layout;
    computeChunkLayout(format, layout);
    std::vector<uint8_t> buffer(layout.bufferBytes);
    engine.applyOutputFormat(format);

    ChunkMeterSlot meters[kChunksPerBuffer];
    // Real-time multiple of one render, or 0 when the file cannot be opened.
    auto render = [&](const fs::path& file, SoundModel model, bool fastForward,
                      bool measure = false) {
        engine.setSoundModel(model);
        if (!engine.openMusicFile(file.string(), ExtensionRule::LastDotOfName)) return 0.0;
        engine.player().idleFastForward = fastForward;
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < kSeconds * 4; ++b)
            renderChunks(engine.player(), buffer.data(), layout, kChunksPerBuffer,
                         measure ? meters : nullptr);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        engine.player().idleFastForward = true;
        return kSeconds / took.count();
    };

    constexpr double kInstructions =
        double{kSeconds} * 100 * kTimerStepsPerChunk * kInstructionsPerTimerStep;
    constexpr double kCycles = double{kSeconds} * 32000 * kCyclesPerSample;
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    };
    std::vector<double> speeds, consoleSpeeds, shares, meterShares;
    std::printf("%-40s %10s %10s %7s | %10s %10s %7s | %8s | %7s\n", "", "design", "ff off",
                "passed", "console", "ff off", "passed", "console", "meters");
    std::printf("%-40s %10s %10s %7s | %10s %10s %7s | %8s | %7s\n", "", "real time", "", "over",
                "real time", "", "over", "/design", "on/off");
    for (const fs::path& file : files) {
        const double off = render(file, SoundModel::Design, false);
        const uint64_t before = engine.player().pacing.passedOver;
        const double speed = render(file, SoundModel::Design, true);
        const double passed =
            static_cast<double>(engine.player().pacing.passedOver - before) / kInstructions;
        const double consoleOff = render(file, SoundModel::Console, false);
        const double consoleSpeed = render(file, SoundModel::Console, true);
        const double consolePassed =
            static_cast<double>(
                dynamic_cast<ConsoleModel&>(*engine.player().model).machine.cyclesPassedOver) /
            kCycles;
        if (speed == 0 || off == 0 || consoleSpeed == 0 || consoleOff == 0) {
            std::printf("%-40s cannot be opened\n", file.filename().c_str());
            continue;
        }
        double without = 0, with = 0;
        for (int run = 0; run < 3; ++run) {
            without = std::max(without, render(file, SoundModel::Design, true, false));
            with = std::max(with, render(file, SoundModel::Design, true, true));
        }
        speeds.push_back(speed);
        consoleSpeeds.push_back(consoleSpeed);
        shares.push_back(consoleSpeed / speed);
        meterShares.push_back(with / without);
        std::printf("%-40s %9.1fx %9.1fx %6.1f%% | %9.1fx %9.1fx %6.1f%% | %7.2f | %7.3f\n",
                    file.filename().c_str(), speed, off, 100 * passed, consoleSpeed, consoleOff,
                    100 * consolePassed, consoleSpeed / speed, with / without);
    }
    if (speeds.empty()) return 1;
    std::printf("median %.1fx real time as designed, %.1fx like the console over %zu files; the "
                "console's speed is %.2f of the design's (median), %.2f at the least\n",
                median(speeds), median(consoleSpeeds), speeds.size(), median(shares),
                *std::min_element(shares.begin(), shares.end()));
    std::printf("with the voice meters measured, %.3f of the speed without (median), %.3f at the "
                "least\n",
                median(meterShares), *std::min_element(meterShares.begin(), meterShares.end()));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory %ld KB\n", usage.ru_maxrss);
    return 0;
}
