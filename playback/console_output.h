// SPDX-License-Identifier: MIT
// The console model's output stage: its 32 kHz DSP stream, made 10 ms at a time (the processor
// and DSP of an SPC file, or a DSP stream's frame of writes and the DSP), resampled to the
// output rate by libsoxr and converted to the output's depth, channels and volume multiplier.
#pragma once

#include <cstdint>
#include <vector>

#include "core/sound_module.h"

struct soxr;

namespace tonvex {

inline constexpr uint32_t kConsoleSampleRate = 32000;
inline constexpr uint32_t kConsoleSamplesPerFrame = 320; // 10 ms, one stream frame

struct Player;

struct ConsoleOutput {
    ConsoleOutput() = default;
    ConsoleOutput(const ConsoleOutput&) = delete;
    ConsoleOutput& operator=(const ConsoleOutput&) = delete;
    ~ConsoleOutput();

    soxr* resampler = nullptr; // none at 32000 Hz: the samples pass as they are
    uint32_t rate = 0;
    uint32_t restarts = 0;          // the machine's restarts this stage has followed
    std::vector<int16_t> dspFrames; // 10 ms of the DSP, left and right
    // Resampled frames not handed out yet, left and right, from pendingStart on.
    std::vector<float> pending;
    uint32_t pendingStart = 0;
    uint32_t pendingEnd = 0;
};

// Makes the console model's machine and output stage if they are missing, and readies the
// output stage for `format`, empty. The user-interface thread, while nothing renders.
void configureConsoleOutput(Player& p, const OutputFormat& format);

// `frames` frames of the output format into `destination`: the machine runs as far as they
// need. restartAtEnd as for the design's stream replay. Allocates nothing.
void renderConsoleChunk(Player& p, uint8_t* destination, uint32_t frames, bool restartAtEnd);

} // namespace tonvex
