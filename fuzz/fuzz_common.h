// SPDX-License-Identifier: MIT
// Shared pieces of the fuzz targets: most inputs are opened as files, so they go to one first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/sound_module.h"
#include "engine/engine.h"
#include "playback/driver.h"
#include "playback/player.h"

namespace fuzz {

inline std::string writeInput(const uint8_t* data, size_t size, const char* extension) {
    static const std::string dir = [] {
        char pattern[] = "/tmp/tonvex-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    const std::string path = dir + "/input" + extension;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}

// Output formats worth exercising, odd rates and refused ones included.
inline tonvex::OutputFormat formatFromByte(uint8_t selector) {
    static constexpr uint32_t rates[] = {4000,  8000,  16000, 23900, 24000, 29300, 32000, 44100,
                                         48000, 22050, 11025, 150,   1,     96000, 0,     1638400};
    tonvex::OutputFormat format;
    format.sampleRate = rates[selector & 15];
    format.bitsPerSample = (selector & 16) ? 8 : 16;
    format.channels = (selector & 32) ? 1 : 2;
    format.volumeExponent = (selector >> 6) & 3;
    return format;
}

// Starts every input from the program-start state, in `format` and the sound model chosen by
// bit 0 of `modelByte`, set through the door before the load, as the player does it.
inline void begin(tonvex::Engine& engine, const tonvex::OutputFormat& format,
                  uint8_t modelByte = 0) {
    engine.resetToProgramStart();
    engine.setSoundModel((modelByte & 1) ? tonvex::SoundModel::Console
                                         : tonvex::SoundModel::Design);
    engine.applyOutputFormat(format);
}

// Renders `buffers` buffers of 250 ms in the current format; false when the format is refused.
inline bool render(tonvex::Engine& engine, int buffers, bool restartAtEnd) {
    tonvex::ChunkLayout layout;
    if (!tonvex::computeChunkLayout(engine.outputFormat(), layout)) return false;
    static std::vector<uint8_t> pcm;
    pcm.resize(layout.bufferBytes);
    for (int i = 0; i < buffers; ++i)
        tonvex::fillBuffer(engine.player(), pcm.data(), layout, restartAtEnd);
    return true;
}

} // namespace fuzz
