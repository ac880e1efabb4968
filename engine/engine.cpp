#include "engine/engine.h"

#include <cstring>

#include "loaders/file_reader.h"
#include "loaders/loaders.h"
#include "machine/machine.h"
#include "playback/audio_output.h"
#include "playback/driver.h"

namespace tonvex::engine {

namespace {

std::string extensionFor(const std::string& path, ExtensionRule rule, bool& hasOne) {
    const std::string name = rule == ExtensionRule::FirstDotOfPath ? path : fileNameOf(path);
    const size_t dot =
        rule == ExtensionRule::FirstDotOfPath ? name.find('.') : name.find_last_of('.');
    hasOne = dot != std::string::npos;
    return hasOne ? name.substr(dot + 1) : std::string();
}

} // namespace

bool openMusicFile(const std::string& path, ExtensionRule rule) {
    bool hasExtension = false;
    const std::string extension = extensionFor(path, rule, hasExtension);
    if (rule == ExtensionRule::FirstDotOfPath && !hasExtension) return false;
    if (!loadByExtension(path, extension)) return false;
    player.fileLoaded = true;
    return true;
}

bool openMusicData(std::span<const uint8_t> bytes, const std::string& name) {
    bool hasExtension = false;
    const std::string extension = extensionFor(name, ExtensionRule::LastDotOfName, hasExtension);
    if (!loadDataByExtension(bytes, name, extension)) return false;
    player.fileLoaded = true;
    return true;
}

void resetToProgramStart() {
    closeAudioOutput();
    std::memset(&player.module, 0, sizeof player.module);
    std::memset(&player.snapshot, 0, sizeof player.snapshot);
    player.dspStream = DspStream{};
    player.streamPosition = 0;
    player.playbackMode = PlaybackMode::Spc;
    player.fileLoaded = false;
    player.loadedFileName.clear();
}

void applyOutputFormat(const OutputFormat& format) {
    const bool wasPlaying = isPlaying();
    const bool reopen = wasPlaying || player.fileLoaded || audioOutput.device;
    // The audio thread reads the format and the mixer at every chunk: it is quiet before
    // either changes.
    closeAudioOutput();
    player.outputFormat = format;
    completeOutputFormat(player.outputFormat);
    // A load derives envelope steps and the echo's channel factor from the mixer's format, so
    // the mixer learns it before any file is loaded, not only when the output opens.
    ChunkLayout layout;
    if (computeChunkLayout(player.outputFormat, layout)) configureMixer(player.outputFormat);
    if (!reopen) return;
    // The emulation goes on from where it is; the new pre-fill skips what was queued.
    if (openAudioOutput(player.outputFormat) && wasPlaying) startPlayback();
}

bool openOutput() {
    return openAudioOutput(player.outputFormat);
}

void closeOutput() {
    closeAudioOutput();
}

void rewind() {
    onRewind();
}
void play() {
    onPlay();
}
void pause() {
    onPause();
}
void stop() {
    onStop();
}

bool isPlaying() {
    return tonvex::isPlaying();
}

// Stand-ins until the playback work lands; each keeps the contract's shape.
namespace {
uint8_t mutedVoiceMask = 0;
} // namespace

void setMutedVoices(uint8_t mask) {
    mutedVoiceMask = mask;
}
uint8_t mutedVoices() {
    return mutedVoiceMask;
}
uint64_t elapsedFrames() {
    return 0;
}
void seekTo(uint64_t) {}
OutputState outputState() {
    return audioOutput.device ? OutputState::Open : OutputState::Closed;
}

} // namespace tonvex::engine
