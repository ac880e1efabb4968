// SPDX-License-Identifier: MIT
// Soak: renders a long stretch of audio from each file named on the command line (default: the
// real files in the shared data folder and the demo) and checks that memory stays flat.
//   soak_figures [--seconds S] [files...]
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/sound_module.h"
#include "engine/engine.h"
#include "playback/driver.h"
#include "playback/player.h"

namespace {

// Reads the process's high-water mark, which never falls, so memory freed between two readings
// still counts. Linux gives it in KiB.
long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::vector<std::string> defaultFiles() {
    std::vector<std::string> files;
    const std::filesystem::path shared = std::filesystem::path(TONVEX_SHARED_DIR) / "data" / "spc";
    std::error_code error;
    // With the error code passed, a missing folder yields an empty loop instead of an exception,
    // leaving just the demos.
    for (const auto& entry : std::filesystem::directory_iterator(shared, error))
        if (entry.path().extension() == ".spc") files.push_back(entry.path().string());
    // Directory order is unspecified, so sorting keeps runs comparable; the demos are added
    // afterwards and stay last.
    std::sort(files.begin(), files.end());
    for (const char* demo : {"examples/demo.spc", "examples/demo.dst"}) {
        const std::string path = std::string(TONVEX_SOURCE_DIR) + "/" + demo;
        if (std::filesystem::exists(path)) files.push_back(path);
    }
    return files;
}

} // namespace

int main(int argc, char** argv) {
    tonvex::Engine engine;
    long seconds = 3600;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::strtol(argv[++i], nullptr, 10);
        else
            files.push_back(argv[i]);
    }
    if (files.empty()) files = defaultFiles();
    // Text that is not a number parses as 0 and so ends here too, with status 2 rather than the 1
    // used for failed files.
    if (seconds <= 0 || files.empty()) {
        std::fprintf(stderr, "usage: soak_figures [--seconds S] [files...]\n");
        return 2;
    }

    tonvex::OutputFormat format;
    format.sampleRate = 32000;
    engine.applyOutputFormat(format);
    tonvex::ChunkLayout layout;
    tonvex::computeChunkLayout(format, layout);
    std::vector<uint8_t> pcm(layout.bufferBytes);

    int failures = 0;
    for (const std::string& path : files) {
        if (!engine.openMusicFile(path, tonvex::ExtensionRule::LastDotOfName)) {
            std::printf("%-48s cannot be loaded\n", path.c_str());
            ++failures;
            continue;
        }
        // A buffer holds 250 ms, hence four per second: the default 3600 s takes 14400 refills.
        const long buffers = seconds * 4;
        long peakAfterFirstMinute = 0;
        for (long b = 0; b < buffers; ++b) {
            tonvex::fillBuffer(engine.player(), pcm.data(), layout, true);
            // The baseline is read after buffer 240 (60 s), so that loading and warm-up
            // allocations don't count as growth. A shorter run reads it at its last buffer: 10 s
            // makes 40 buffers, so at index 39.
            if (b == std::min<long>(buffers, 240) - 1) peakAfterFirstMinute = peakKilobytes();
        }
        const long peakAtEnd = peakKilobytes();
        // Growth below 1 MiB since the baseline passes as allocator noise.
        const bool flat = peakAtEnd - peakAfterFirstMinute < 1024;
        if (!flat) ++failures;
        std::printf("%-48s %6ld s  peak %7ld KiB after 1 min, %7ld KiB at end  %s\n",
                    std::filesystem::path(path).filename().c_str(), seconds, peakAfterFirstMinute,
                    peakAtEnd, flat ? "flat" : "GROWING");
        // Shows each result as soon as its file is done, even when output goes to a pipe.
        std::fflush(stdout);
    }
    return failures ? 1 : 0;
}
