// SPDX-License-Identifier: MIT
#include <cstring>

#include "core/dsp_stream_format.h"
#include "loaders/file_reader.h"
#include "loaders/loaders.h"

namespace tonvex {

namespace {

bool isDspStream(FileReader& file) {
    uint8_t magic[sizeof dst::kMagic] = {};
    return file.readAt(0, magic, sizeof magic) == sizeof magic &&
           std::memcmp(magic, dst::kMagic, sizeof magic) == 0;
}

} // namespace

PlaybackMode parseMusicFile(FileReader& file, const std::string& extension, Snapshot& s,
                            DspStream& stream) {
    const std::string bare =
        lowercaseAscii(!extension.empty() && extension[0] == '.' ? extension.substr(1) : extension);
    const bool isStream = bare == "dst" || (bare != "spc" && isDspStream(file));
    if (!isStream) {
        parseSpc(file, s);
        return PlaybackMode::Spc;
    }
    parseDspStream(file, s, stream);
    return PlaybackMode::DspStream;
}

} // namespace tonvex
