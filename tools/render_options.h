// SPDX-License-Identifier: MIT
// tonvex-render's command line: the option table, the checks on its values, and what a run
// was asked to do.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "media/tag_text.h"
#include "tools/audio_file.h"

namespace tonvex {

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct RenderOptions {
    bool info = false, json = false, quiet = false;
    bool overwrite = false; // replace existing output files
    std::vector<std::string> inputs;
    std::string output, recordPath, member;
    bool toFolder = false; // -o names a folder: a file per song
    std::optional<double> seconds;
    AudioFileType type = AudioFileType::Wav;
    int quality = -1; // the type's default
    OutputFormat format;
    int jobs = 1;
    uint8_t mutedVoices = 0; // bit n: voice n + 1 left out of the mix
    SoundModel model = SoundModel::Design;
    TagEncoding tagEncoding = TagEncoding::Auto;
    bool detectLoop = false; // --info: play the song to find its loop
    int loops = 0; // --loops: the intro and this many loops, then a fade; 0: the tag's length
};

// Reads the arguments. Prints the help or the version and exits 0 when asked; prints the
// reason and the usage and exits kExitUsage when they are bad.
RenderOptions parseRenderOptions(int argc, char** argv);

// Prints "tonvex-render: `problem`" and the usage, then exits kExitUsage.
[[noreturn]] void usageExit(const std::string& problem);

} // namespace tonvex
