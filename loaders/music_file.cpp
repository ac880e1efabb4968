// SPDX-License-Identifier: MIT
#include <cstring>

#include "core/dsp_stream_format.h"
#include "loaders/file_reader.h"
#include "loaders/loaders.h"

namespace tonvex {

namespace {

// Picks the parser for a music file, by extension first and by the leading bytes when the
// extension settles nothing. The check and the parse both decide through isStreamByName, so for
// the same file and extension they agree on the kind. A file too short for the magic counts as
// SPC.
bool isDspStream(FileReader& file) {
    uint8_t magic[sizeof dst::kMagic] = {};
    return file.readAt(0, magic, sizeof magic) == sizeof magic &&
           std::memcmp(magic, dst::kMagic, sizeof magic) == 0;
}

bool isStreamByName(FileReader& file, const std::string& extension) {
    const std::string bare =
        lowercaseAscii(!extension.empty() && extension[0] == '.' ? extension.substr(1) : extension);
    return bare == "dst" || (bare != "spc" && isDspStream(file));
}

} // namespace

std::string notMusicReason(FileReader& file, const std::string& extension) {
    if (file.size() == 0) return "empty file";
    return isStreamByName(file, extension) ? dspStreamProblem(file) : spcFileProblem(file);
}

std::string spcFileProblem(FileReader& file) {
    // From 0x10200 bytes up the header is not looked at; a shorter file must begin with the text,
    // compared without its terminating NUL.
    if (file.size() >= kSpcSnapshotBytes) return {};
    char header[sizeof kSpcHeaderText - 1] = {};
    if (file.readAt(0, header, sizeof header) == sizeof header &&
        std::memcmp(header, kSpcHeaderText, sizeof header) == 0)
        return {};
    return "not an SPC or DSP stream file";
}

PlaybackMode parseMusicFile(FileReader& file, const std::string& extension, Snapshot& s,
                            DspStream& stream) {
    if (!isStreamByName(file, extension)) {
        // This path leaves `stream` as it was.
        parseSpc(file, s);
        return PlaybackMode::Spc;
    }
    parseDspStream(file, s, stream);
    return PlaybackMode::DspStream;
}

} // namespace tonvex
