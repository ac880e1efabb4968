#include "engine/engine.h"

#include <algorithm>
#include <cstring>
#include <memory>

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

// The module as the last load left it: seeking back starts from here, so that it lands where
// rendering from the start would, echo memory and all.
std::unique_ptr<SoundModule> startImage;

void markLoaded() {
    player.fileLoaded = true;
    resetPosition();
    if (!startImage) startImage = std::make_unique<SoundModule>();
    *startImage = player.module;
}

// Seeking reaches at most an hour into a file: farther would keep the caller waiting minutes.
constexpr uint64_t kSeekLimitChunks = kSeekLimitSeconds * 100;

// The chunk that holds `frame`.
uint64_t chunkHolding(const ChunkLayout& layout, uint64_t frame) {
    uint64_t chunks = frame / layout.bufferFrames * kChunksPerBuffer;
    uint64_t rest = frame % layout.bufferFrames;
    for (int c = 0; rest >= chunkFrames(layout, c); ++c, ++chunks)
        rest -= chunkFrames(layout, c);
    return chunks;
}

bool currentLayout(ChunkLayout& layout) {
    return computeChunkLayout(player.outputFormat, layout);
}

} // namespace

bool openMusicFile(const std::string& path, ExtensionRule rule) {
    bool hasExtension = false;
    const std::string extension = extensionFor(path, rule, hasExtension);
    if (rule == ExtensionRule::FirstDotOfPath && !hasExtension) return false;
    if (!loadByExtension(path, extension)) return false;
    markLoaded();
    return true;
}

bool openMusicData(std::span<const uint8_t> bytes, const std::string& name) {
    bool hasExtension = false;
    const std::string extension = extensionFor(name, ExtensionRule::LastDotOfName, hasExtension);
    loadDataByExtension(bytes, name, extension);
    markLoaded();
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
    resetPosition();
}

void applyOutputFormat(const OutputFormat& format) {
    const bool wasPlaying = isPlaying();
    const bool reopen = wasPlaying || player.fileLoaded || audioOutput.device;
    // The audio thread reads the format and the mixer at every chunk: it is quiet before
    // either changes.
    closeAudioOutput();
    // The song's end keeps its time at the new rate.
    const uint64_t oldRate = player.outputFormat.sampleRate;
    if (const std::optional<SongLength> end = outputSongEnd();
        end && oldRate && format.sampleRate) {
        const auto rescale = [&](uint64_t frames) { return frames * format.sampleRate / oldRate; };
        setOutputSongEnd(SongLength{rescale(end->frames), rescale(end->fadeStart)});
    }
    player.outputFormat = format;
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
    closeIfDeviceLost();
    onRewind();
}
void play() {
    closeIfDeviceLost();
    const DeviceStatus status = audioOutput.status;
    if (player.fileLoaded && (status == DeviceStatus::Lost || status == DeviceStatus::OpenFailed))
        openAudioOutput(player.outputFormat);
    onPlay();
}
void pause() {
    closeIfDeviceLost();
    onPause();
}
void stop() {
    closeIfDeviceLost();
    onStop();
}

bool isPlaying() {
    closeIfDeviceLost();
    return tonvex::isPlaying();
}

void setMutedVoices(uint8_t mask) {
    requestedMutedVoices.store(mask, std::memory_order_relaxed);
}
uint8_t mutedVoices() {
    return requestedMutedVoices.load(std::memory_order_relaxed);
}

void setSongEnd(std::optional<SongLength> end) {
    setOutputSongEnd(end);
}

uint64_t elapsedFrames() {
    ChunkLayout layout;
    if (!currentLayout(layout)) return 0;
    return framesBeforeChunk(layout, audioOutput.heardChunks.load());
}

void seekTo(uint64_t frame) {
    ChunkLayout layout;
    if (!player.fileLoaded || !startImage || !currentLayout(layout)) return;
    const uint64_t target = std::min(frame, framesBeforeChunk(layout, kSeekLimitChunks));
    const uint64_t chunk = chunkHolding(layout, target);
    const bool wasPlaying = isPlaying();
    stopPlayback();
    if (chunk < audioOutput.renderedChunks) {
        player.module = *startImage;
        player.streamPosition = 0;
        configureMixer(player.outputFormat);
        resetPosition();
    }
    emulateStoppedTo(chunk, layout);
    if (wasPlaying) startPlayback();
}

std::string outputFailure() {
    if (audioOutput.status == DeviceStatus::Lost) return "the audio device went away";
    if (audioOutput.status != DeviceStatus::OpenFailed) return {};
    ChunkLayout layout;
    if (!computeChunkLayout(player.outputFormat, layout))
        return "the engine cannot render " + std::to_string(player.outputFormat.sampleRate) +
               " Hz, " + std::to_string(player.outputFormat.bitsPerSample) + " bits, " +
               std::to_string(player.outputFormat.channels) + " channels";
    if (!audioOutput.backend) return "no audio device";
    return audioOutput.backend->failureReason();
}

void setGain(double gain) {
    const double clamped = std::clamp(gain, 0.0, 1.0);
    audioOutput.gain.store(static_cast<uint32_t>(clamped * kUnityGain + 0.5),
                           std::memory_order_relaxed);
}

double gain() {
    return double(audioOutput.gain.load(std::memory_order_relaxed)) / kUnityGain;
}

OutputState outputState() {
    closeIfDeviceLost();
    switch (audioOutput.status) {
    case DeviceStatus::Open: return OutputState::Open;
    case DeviceStatus::OpenFailed: return OutputState::Unavailable;
    case DeviceStatus::Lost: return OutputState::Lost;
    case DeviceStatus::Closed: break;
    }
    return OutputState::Closed;
}

} // namespace tonvex::engine
