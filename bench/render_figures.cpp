// Rendering speed on the player's path: 60 s of each real SPC file in the shared data and of the
// demo song, at 32000 Hz stereo 16-bit, through fillBuffer as the audio callback calls it.
// Prints how many times faster than real time each renders, with the idle-loop fast-forward on
// and off, the share of instructions it passed over, the median, and the peak memory.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "core/sound_module.h"
#include "engine/engine.h"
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

    // Real-time multiple of one render, or 0 when the file cannot be opened.
    auto render = [&](const fs::path& file, bool fastForward) {
        if (!engine.openMusicFile(file.string(), ExtensionRule::LastDotOfName)) return 0.0;
        engine.player().idleFastForward = fastForward;
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < kSeconds * 4; ++b)
            fillBuffer(engine.player(), buffer.data(), layout, b >= 4);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        engine.player().idleFastForward = true;
        return kSeconds / took.count();
    };

    constexpr double kInstructions =
        double{kSeconds} * 100 * kTimerStepsPerChunk * kInstructionsPerTimerStep;
    std::vector<double> speeds;
    std::printf("%-44s %12s %12s %12s\n", "", "real time", "fast-fwd off", "passed over");
    for (const fs::path& file : files) {
        const double off = render(file, false);
        const uint64_t before = engine.player().pacing.passedOver;
        const double speed = render(file, true);
        if (speed == 0 || off == 0) {
            std::printf("%-44s cannot be opened\n", file.filename().c_str());
            continue;
        }
        speeds.push_back(speed);
        std::printf("%-44s %11.1fx %11.1fx %11.1f%%\n", file.filename().c_str(), speed, off,
                    100.0 * static_cast<double>(engine.player().pacing.passedOver - before) /
                        kInstructions);
    }
    if (speeds.empty()) return 1;
    std::sort(speeds.begin(), speeds.end());
    const size_t n = speeds.size();
    const double median = n % 2 ? speeds[n / 2] : (speeds[n / 2 - 1] + speeds[n / 2]) / 2;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("median %.1fx real time over %zu files (slowest %.1fx, fastest %.1fx)\n", median, n,
                speeds.front(), speeds.back());
    std::printf("peak memory %ld KB\n", usage.ru_maxrss);
    return 0;
}
