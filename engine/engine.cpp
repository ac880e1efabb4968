#include "engine/engine.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "cpu/console_machine.h"
#include "engine/dsp_stream_recorder.h"
#include "loaders/file_reader.h"
#include "loaders/loaders.h"
#include "machine/machine.h"
#include "playback/audio_output.h"
#include "playback/console_output.h"
#include "playback/driver.h"

namespace tonvex {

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
std::unique_ptr<ConsoleMachine> consoleStartImage;

void markLoaded() {
    player.fileLoaded = true;
    resetPosition();
    if (!startImage) startImage = std::make_unique<SoundModule>();
    *startImage = player.module;
    if (player.soundModel != SoundModel::Console) return;
    if (!consoleStartImage) consoleStartImage = std::make_unique<ConsoleMachine>();
    *consoleStartImage = *player.console;
}

// Seeking reaches at most an hour into a file: farther would keep the caller waiting minutes.
constexpr uint64_t kSeekLimitChunks = Engine::kSeekLimitSeconds * 100;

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

bool Engine::openMusicFile(const std::string& path, ExtensionRule rule) {
    bool hasExtension = false;
    const std::string extension = extensionFor(path, rule, hasExtension);
    if (rule == ExtensionRule::FirstDotOfPath && !hasExtension) return false;
    if (!loadByExtension(path, extension)) return false;
    markLoaded();
    startRenderFromFileStart();
    return true;
}

bool Engine::openMusicData(std::span<const uint8_t> bytes, const std::string& name) {
    bool hasExtension = false;
    const std::string extension = extensionFor(name, ExtensionRule::LastDotOfName, hasExtension);
    loadDataByExtension(bytes, name, extension);
    markLoaded();
    startRenderFromFileStart();
    return true;
}

bool Engine::openMusicFileData(std::span<const uint8_t> bytes, const std::string& path,
                               ExtensionRule rule) {
    bool hasExtension = false;
    const std::string extension = extensionFor(path, rule, hasExtension);
    if (rule == ExtensionRule::FirstDotOfPath && !hasExtension) return false;
    loadDataByExtension(bytes, fileNameOf(path), extension);
    markLoaded();
    startRenderFromFileStart();
    return true;
}

void Engine::resetToProgramStart() {
    closeAudioOutput();
    std::memset(&player.module, 0, sizeof player.module);
    std::memset(&player.snapshot, 0, sizeof player.snapshot);
    player.dspStream = DspStream{};
    player.streamPosition = 0;
    player.playbackMode = PlaybackMode::Spc;
    player.fileLoaded = false;
    player.loadedFileName.clear();
    resetPosition();
    startRenderFromFileStart();
}

void Engine::applyOutputFormat(const OutputFormat& format) {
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
    startRenderFromFileStart();
    // A load derives envelope steps and the echo's channel factor from the mixer's format, so
    // the mixer learns it before any file is loaded, not only when the output opens.
    ChunkLayout layout;
    if (computeChunkLayout(player.outputFormat, layout)) configureMixer(player.outputFormat);
    if (!reopen) return;
    // The emulation goes on from where it is; the new pre-fill skips what was queued.
    if (openAudioOutput(player.outputFormat) && wasPlaying) startPlayback();
}

bool Engine::canRender(const OutputFormat& format) {
    ChunkLayout layout;
    return computeChunkLayout(format, layout);
}

bool Engine::openOutput() {
    return openAudioOutput(player.outputFormat);
}

void Engine::closeOutput() {
    closeAudioOutput();
}

void Engine::rewind() {
    closeIfDeviceLost();
    onRewind();
}
void Engine::play() {
    closeIfDeviceLost();
    const DeviceStatus status = audioOutput.status;
    if (player.fileLoaded && (status == DeviceStatus::Lost || status == DeviceStatus::OpenFailed))
        openAudioOutput(player.outputFormat);
    onPlay();
}
void Engine::pause() {
    closeIfDeviceLost();
    onPause();
}
void Engine::stop() {
    closeIfDeviceLost();
    onStop();
}

bool Engine::isPlaying() const {
    closeIfDeviceLost();
    return tonvex::isPlaying();
}

void Engine::setMutedVoices(uint8_t mask) {
    requestedMutedVoices.store(mask, std::memory_order_relaxed);
}
uint8_t Engine::mutedVoices() const {
    return requestedMutedVoices.load(std::memory_order_relaxed);
}

void Engine::setSongEnd(std::optional<SongLength> end) {
    setOutputSongEnd(end);
}

uint64_t Engine::elapsedFrames() const {
    ChunkLayout layout;
    if (!currentLayout(layout)) return 0;
    return framesBeforeChunk(layout, audioOutput.heardChunks.load());
}

void Engine::seekTo(uint64_t frame) {
    ChunkLayout layout;
    if (!player.fileLoaded || !startImage || !currentLayout(layout)) return;
    const uint64_t target = std::min(frame, framesBeforeChunk(layout, kSeekLimitChunks));
    const uint64_t chunk = chunkHolding(layout, target);
    const bool wasPlaying = isPlaying();
    stopPlayback();
    if (chunk < audioOutput.renderedChunks) {
        player.module = *startImage;
        if (player.soundModel == SoundModel::Console) *player.console = *consoleStartImage;
        player.streamPosition = 0;
        configureMixer(player.outputFormat);
        resetPosition();
    }
    emulateStoppedTo(chunk, layout);
    render_.chunks = chunk;
    render_.frames = framesBeforeChunk(layout, chunk);
    render_.filled = render_.handedOut = 0;
    if (wasPlaying) startPlayback();
}

void Engine::setSoundModel(SoundModel model) {
    if (model == player.soundModel) return;
    const bool wasPlaying = isPlaying();
    stopPlayback();
    player.soundModel = model;
    if (model == SoundModel::Console) configureConsoleOutput(player.outputFormat);
    ChunkLayout layout;
    if (currentLayout(layout)) configureMixer(player.outputFormat);
    if (player.fileLoaded) {
        restoreSnapshot();
        markLoaded();
    }
    startRenderFromFileStart();
    if (wasPlaying) startPlayback();
}

SoundModel Engine::soundModel() const {
    return player.soundModel;
}

std::string Engine::outputFailure() const {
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

void Engine::setGain(double gain) {
    const double clamped = std::clamp(gain, 0.0, 1.0);
    audioOutput.gain.store(static_cast<uint32_t>(clamped * kUnityGain + 0.5),
                           std::memory_order_relaxed);
}

void Engine::setMeterCapture(bool on) {
    tonvex::setMeterCapture(on);
}

uint64_t Engine::heardChunk() const {
    return audioOutput.heardChunks.load(std::memory_order_relaxed);
}

bool Engine::metersOf(uint64_t from, uint64_t to, ChunkMeters& out) const {
    return tonvex::metersOf(from, to, out);
}

double Engine::gain() const {
    return double(audioOutput.gain.load(std::memory_order_relaxed)) / kUnityGain;
}

OutputState Engine::outputState() const {
    closeIfDeviceLost();
    switch (audioOutput.status) {
    case DeviceStatus::Open: return OutputState::Open;
    case DeviceStatus::OpenFailed: return OutputState::Unavailable;
    case DeviceStatus::Lost: return OutputState::Lost;
    case DeviceStatus::Closed: break;
    }
    return OutputState::Closed;
}

bool Engine::fileLoaded() const {
    return player.fileLoaded;
}
const std::string& Engine::loadedFileName() const {
    return player.loadedFileName;
}
PlaybackMode Engine::playbackMode() const {
    return player.playbackMode;
}
const OutputFormat& Engine::outputFormat() const {
    return player.outputFormat;
}

void Engine::useWaveDevice(WaveDevice* device) {
    tonvex::useWaveDevice(device);
}

void Engine::startRenderFromFileStart() {
    render_.handedOut = 0;
    render_.filled = 0;
    render_.chunks = 0;
    render_.frames = 0;
}

size_t Engine::render(std::span<uint8_t> out) {
    ChunkLayout layout;
    if (!player.fileLoaded || !currentLayout(layout)) return 0;
    const std::optional<SongLength> end = outputSongEnd();
    RenderPosition& r = render_;
    size_t written = 0;
    while (written < out.size()) {
        if (r.handedOut == r.filled) {
            if (end && r.frames >= end->frames) break;
            r.buffer.resize(layout.bufferBytes);
            // Chunks keep their places in the 250 ms buffers of a render from the file's start
            // (after a seek the first buffer is the rest of one), so a seek changes no PCM.
            uint64_t offset = 0;
            do {
                const int chunk = static_cast<int>(r.chunks % kChunksPerBuffer);
                // The first buffers are the pre-fill, during which a stream rewinds at its end
                // without restoring.
                const bool restartAtEnd = r.chunks >= uint64_t{kBufferCount} * kChunksPerBuffer;
                renderChunk(r.buffer.data() + offset * layout.blockAlign, layout, chunk,
                            restartAtEnd);
                offset += chunkFrames(layout, chunk);
                ++r.chunks;
                if (recorder_) recorder_->endChunk();
            } while (r.chunks % kChunksPerBuffer != 0 && (!end || r.frames + offset < end->frames));
            // What seekTo and elapsedFrames go by.
            audioOutput.renderedChunks = r.chunks;
            audioOutput.heardChunks = r.chunks;
            const uint64_t frames =
                end ? std::min<uint64_t>(offset, end->frames - r.frames) : offset;
            if (end) applyFade(r.buffer.data(), r.frames, frames, player.outputFormat, *end);
            r.frames += frames;
            r.filled = frames * layout.blockAlign;
            r.handedOut = 0;
        }
        const size_t n = std::min(r.filled - r.handedOut, out.size() - written);
        std::memcpy(out.data() + written, r.buffer.data() + r.handedOut, n);
        r.handedOut += n;
        written += n;
    }
    return written;
}

void Engine::recordDspStream(DspStreamRecorder* recorder) {
    if (recorder_) recorder_->stop();
    recorder_ = recorder;
    if (recorder_) recorder_->start();
}

} // namespace tonvex
