// SPDX-License-Identifier: MIT
#include "engine/engine.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/dsp_stream_recorder.h"
#include "engine/music_load.h"
#include "loaders/file_reader.h"
#include "loaders/loaders.h"
#include "machine/machine.h"
#include "playback/audio_output.h"
#include "playback/driver.h"
#include "playback/player.h"

namespace tonvex {

namespace {

// Seeking reaches at most an hour into a file: farther would keep the caller waiting minutes.
constexpr uint64_t kSeekLimitChunks = Engine::kSeekLimitSeconds * 100;

// The chunk that holds `frame`.
uint64_t chunkHolding(const ChunkLayout& layout, uint64_t frame) {
    // Whole buffers are counted by division, then the rest is walked chunk by chunk, since the
    // length is asked for each chunk by its place in the buffer. With 25 chunks of 441 frames in a
    // buffer of 11025, frame 12000 leaves a rest of 975, passes two more chunks and lands in chunk
    // 27.
    uint64_t chunks = frame / layout.bufferFrames * kChunksPerBuffer;
    uint64_t rest = frame % layout.bufferFrames;
    for (int c = 0; rest >= chunkFrames(layout, c); ++c, ++chunks)
        rest -= chunkFrames(layout, c);
    return chunks;
}

} // namespace

Engine::Engine() : player_(std::make_unique<Player>()) {}

Engine::~Engine() {
    // The recorder lets go first, while the player it is hooked into still exists. The output is
    // closed before the player is freed, because the audio thread reads the player.
    recordDspStream(nullptr);
    closeAudioOutput(*player_);
}

void Engine::markLoaded() {
    Player& p = *player_;
    p.fileLoaded = true;
    // The idle checks start afresh, so that how a file is run depends on nothing before it.
    p.pacing = IdleCheckPacing{.passedOver = p.pacing.passedOver};
    // Saved before a chunk of the new file is rendered, so that a backward seek can start again
    // from the module as the load left it.
    saveRenderStart(p);
    rewindRenderer(p);
}

// The two rules differ on folders and on a missing dot. "music.d/song.spc" gives "d/song.spc" by
// the first dot and "spc" by the last. Without a dot the first rule gives none, which refuses the
// file, while the second gives an empty string, which loads by content.
std::optional<std::string> loaderExtension(const std::string& path, ExtensionRule rule) {
    const std::string name = rule == ExtensionRule::FirstDotOfPath ? path : fileNameOf(path);
    const size_t dot =
        rule == ExtensionRule::FirstDotOfPath ? name.find('.') : name.find_last_of('.');
    if (dot == std::string::npos)
        return rule == ExtensionRule::FirstDotOfPath ? std::nullopt : std::optional(std::string());
    return lowercaseAscii(name.substr(dot + 1));
}

std::optional<PlaybackMode> Engine::load(FileReader& file, const std::string& name,
                                         const std::string& extension, std::string* problem) {
    // Before anything stops: what is no music leaves the song playing as it was.
    if (std::string reason = notMusicReason(file, extension); !reason.empty()) {
        if (problem) *problem = std::move(reason);
        return std::nullopt;
    }
    const PlaybackMode mode = loadMusic(*player_, file, name, extension);
    markLoaded();
    return mode;
}

namespace {

std::optional<PlaybackMode> noLoader(std::string* problem) {
    if (problem) *problem = "its name has no extension to choose a loader by";
    return std::nullopt;
}

} // namespace

std::optional<PlaybackMode> Engine::openMusicFile(const std::string& path, ExtensionRule rule,
                                                  std::string* problem) {
    // The extension is settled before the file is touched, so a path without a dot under the
    // first-dot rule reports the missing extension even when no such file exists.
    const std::optional<std::string> extension = loaderExtension(path, rule);
    if (!extension) return noLoader(problem);
    FileReader file;
    if (!file.open(path)) {
        if (problem) *problem = "cannot be opened";
        return std::nullopt;
    }
    return load(file, fileNameOf(path), *extension, problem);
}

std::optional<PlaybackMode> Engine::openMusicData(std::span<const uint8_t> bytes,
                                                  const std::string& name, std::string* problem) {
    FileReader file;
    file.openBytes(bytes);
    // The dereference relies on LastDotOfName giving a string in every case, an empty one for a
    // name without a dot.
    return load(file, name, *loaderExtension(name, ExtensionRule::LastDotOfName), problem);
}

std::optional<PlaybackMode> Engine::openMusicFileData(std::span<const uint8_t> bytes,
                                                      const std::string& path, ExtensionRule rule,
                                                      std::string* problem) {
    const std::optional<std::string> extension = loaderExtension(path, rule);
    if (!extension) return noLoader(problem);
    FileReader file;
    file.openBytes(bytes);
    return load(file, fileNameOf(path), *extension, problem);
}

// The sound model, the voice mute, the gain and an attached recorder are not reset here; they
// outlast the return to program start.
void Engine::resetToProgramStart() {
    Player& p = *player_;
    closeAudioOutput(p);
    // Clearing by memset holds only while both structures are plain data: a member with a
    // constructor or memory of its own would be corrupted. The output is closed above because the
    // audio thread works on this state.
    std::memset(&p.module, 0, sizeof p.module);
    std::memset(&p.snapshot, 0, sizeof p.snapshot);
    p.dspStream = DspStream{};
    p.streamPosition = 0;
    p.playbackMode = PlaybackMode::Spc;
    p.fileLoaded = false;
    p.loadedFileName.clear();
    p.pacing = IdleCheckPacing{};
    rewindRenderer(p);
}

void Engine::applyOutputFormat(const OutputFormat& format) {
    Player& p = *player_;
    // Both flags are taken before the output closes, since closing changes what they are read
    // from. A loaded file is reason enough to open the output afterwards, even if no device was
    // open.
    const bool wasPlaying = isPlaying();
    const bool reopen = wasPlaying || p.fileLoaded || p.audioOutput.device;
    // The audio thread reads the format and the mixer at every chunk: it is quiet before
    // either changes.
    closeAudioOutput(p);
    // The song's end keeps its time at the new rate.
    const uint64_t oldRate = p.outputFormat.sampleRate;
    if (const std::optional<SongLength> end = outputSongEnd(p);
        end && oldRate && format.sampleRate) {
        // Multiplying before dividing keeps the precision, and the 64-bit rate makes the product
        // 64-bit: 441000 frames at 44100 Hz become 480000 at 48000 Hz. The old rate has to be read
        // before the new format is stored, and a rate of zero on either side leaves the end as it
        // was.
        const auto rescale = [&](uint64_t frames) { return frames * format.sampleRate / oldRate; };
        setOutputSongEnd(p, SongLength{rescale(end->frames), rescale(end->fadeStart)});
    }
    p.outputFormat = format;
    dropRenderedBytes(p);
    // A load derives envelope steps and the echo's channel factor from the mixer's format, so
    // the mixer learns it before any file is loaded, not only when the output opens.
    ChunkLayout layout;
    // For a format that cannot be rendered the mixer keeps its former setup, though the format
    // itself is already stored.
    if (computeChunkLayout(p.outputFormat, layout)) configureMixer(p, p.outputFormat);
    dropCheckpoints(p); // the state depends on the format
    if (!reopen) return;
    // The emulation goes on from where it is; the new pre-fill skips what was queued.
    if (openAudioOutput(p) && wasPlaying) startPlayback(p);
}

bool Engine::canRender(const OutputFormat& format) {
    ChunkLayout layout;
    return computeChunkLayout(format, layout);
}

bool Engine::openOutput() {
    return openAudioOutput(*player_);
}

void Engine::closeOutput() {
    closeAudioOutput(*player_);
}

void Engine::rewind() {
    closeIfDeviceLost(*player_);
    onRewind(*player_);
}
void Engine::play() {
    Player& p = *player_;
    closeIfDeviceLost(p);
    // Read after closeIfDeviceLost, which may just have found the device gone. An output that was
    // lost or failed to open is tried again here, and only with a file loaded.
    const DeviceStatus status = p.audioOutput.status;
    if (p.fileLoaded && (status == DeviceStatus::Lost || status == DeviceStatus::OpenFailed))
        openAudioOutput(p);
    onPlay(p);
}
void Engine::pause() {
    closeIfDeviceLost(*player_);
    onPause(*player_);
}
void Engine::stop() {
    closeIfDeviceLost(*player_);
    onStop(*player_);
}

bool Engine::isPlaying() const {
    closeIfDeviceLost(*player_);
    return tonvex::isPlaying(*player_);
}

void Engine::setMutedVoices(uint8_t mask) {
    // An unchanged mask must not go on: rendering the queue again skips a few milliseconds of
    // music.
    if (mask == mutedVoices()) return;
    // The new mask is stored before the queue is rendered again, so that the repeated chunks are
    // made with it.
    player_->requestedMutedVoices.store(mask, std::memory_order_relaxed);
    renderQueuedAgain(*player_);
}
uint8_t Engine::mutedVoices() const {
    return player_->requestedMutedVoices.load(std::memory_order_relaxed);
}

void Engine::setSongEnd(std::optional<SongLength> end) {
    setOutputSongEnd(*player_, end);
}

uint64_t Engine::elapsedFrames() const {
    ChunkLayout layout;
    if (!computeChunkLayout(player_->outputFormat, layout)) return 0;
    // The position moves in whole chunks, as it is converted from the count of chunks heard and
    // not from a running count of frames.
    return framesBeforeChunk(layout, player_->audioOutput.heardChunks.load());
}

void Engine::seekTo(uint64_t frame) {
    Player& p = *player_;
    ChunkLayout layout;
    if (!p.fileLoaded || !computeChunkLayout(p.outputFormat, layout)) return;
    // The limit is 3600 s times 100 chunks, 360000 chunks, turned into frames of the current rate;
    // a later target ends up there instead of being refused.
    const uint64_t target = std::min(frame, framesBeforeChunk(layout, kSeekLimitChunks));
    const uint64_t chunk = chunkHolding(layout, target);
    // Asked before stopPlayback, which would make the answer false. Playback has to stand still
    // while the renderer is moved to another chunk.
    const bool wasPlaying = isPlaying();
    stopPlayback(p);
    seekRenderer(p, chunk, layout);
    if (wasPlaying) startPlayback(p);
}

uint64_t Engine::seekStartFrame(uint64_t frame) const {
    const Player& p = *player_;
    ChunkLayout layout;
    if (!p.fileLoaded || isPlaying() || !computeChunkLayout(p.outputFormat, layout)) return 0;
    // The same limit and the same rounding to a chunk as in seekTo, so that both speak of the same
    // point.
    const uint64_t target = std::min(frame, framesBeforeChunk(layout, kSeekLimitChunks));
    return framesBeforeChunk(layout, seekStartChunk(p, chunkHolding(layout, target)));
}

void Engine::setSoundModel(SoundModel model) {
    Player& p = *player_;
    if (model == soundModel_) return;
    const bool wasPlaying = isPlaying();
    // Playback stops before the model core is replaced, because the audio thread renders through
    // that core.
    stopPlayback(p);
    soundModel_ = model;
    p.model = makeModelCore(model);
    // The old model's DSP is gone with it; the next start installs the new one's.
    p.dspPort = kDesignDspPort;
    ChunkLayout layout;
    // The new core has not seen the output format yet, so the mixer is configured before the file
    // is started again and its state derived from it.
    if (computeChunkLayout(p.outputFormat, layout)) configureMixer(p, p.outputFormat);
    if (p.fileLoaded) {
        restartFromSnapshot(p);
        // The saved start of the render belongs to the old model, so the restarted file goes
        // through the same steps as a fresh load.
        markLoaded();
    } else {
        rewindRenderer(p);
    }
    if (wasPlaying) startPlayback(p);
}

SoundModel Engine::soundModel() const {
    return soundModel_;
}

std::string Engine::outputFailure() const {
    const Player& p = *player_;
    const AudioOutput& audioOutput = p.audioOutput;
    if (audioOutput.status == DeviceStatus::Lost) return "the audio device went away";
    if (audioOutput.status != DeviceStatus::OpenFailed) return {};
    // A failed open is explained from the outside in: first a format the engine cannot render,
    // then a missing backend, and last the backend's own reason, which can be asked for only when
    // there is one.
    ChunkLayout layout;
    if (!computeChunkLayout(p.outputFormat, layout))
        return "the engine cannot render " + std::to_string(p.outputFormat.sampleRate) + " Hz, " +
               std::to_string(p.outputFormat.bitsPerSample) + " bits, " +
               std::to_string(p.outputFormat.channels) + " channels";
    if (!audioOutput.backend) return "no audio device";
    return audioOutput.backend->failureReason();
}

void Engine::setGain(double gain) {
    const double clamped = std::clamp(gain, 0.0, 1.0);
    // Kept as a whole number with kUnityGain standing for 1.0; adding 0.5 rounds to the nearest
    // step. gain() divides it back and can therefore differ slightly from what was set.
    player_->audioOutput.gain.store(static_cast<uint32_t>(clamped * kUnityGain + 0.5),
                                    std::memory_order_relaxed);
}

void Engine::setMeterCapture(bool on) {
    tonvex::setMeterCapture(*player_, on);
}

uint64_t Engine::heardChunk() const {
    return player_->audioOutput.heardChunks.load(std::memory_order_relaxed);
}

bool Engine::metersOf(uint64_t from, uint64_t to, ChunkMeters& out) const {
    return tonvex::metersOf(*player_, from, to, out);
}

double Engine::gain() const {
    return double(player_->audioOutput.gain.load(std::memory_order_relaxed)) / kUnityGain;
}

OutputState Engine::outputState() const {
    closeIfDeviceLost(*player_);
    switch (player_->audioOutput.status) {
    case DeviceStatus::Open: return OutputState::Open;
    case DeviceStatus::OpenFailed: return OutputState::Unavailable;
    case DeviceStatus::Lost: return OutputState::Lost;
    case DeviceStatus::Closed: break;
    }
    return OutputState::Closed;
}

bool Engine::fileLoaded() const {
    return player_->fileLoaded;
}
const std::string& Engine::loadedFileName() const {
    return player_->loadedFileName;
}
PlaybackMode Engine::playbackMode() const {
    return player_->playbackMode;
}
const OutputFormat& Engine::outputFormat() const {
    return player_->outputFormat;
}

void Engine::useWaveDevice(WaveDevice* device) {
    tonvex::useWaveDevice(*player_, device);
}

size_t Engine::render(std::span<uint8_t> out) {
    Player& p = *player_;
    ChunkLayout layout;
    if (!p.fileLoaded || !computeChunkLayout(p.outputFormat, layout)) return 0;
    const auto endChunk = [](void* recorder) {
        static_cast<DspStreamRecorder*>(recorder)->endChunk();
    };
    // The plus turns the lambda, which captures nothing, into a plain function pointer, so that
    // the choice against nullptr has one type. The recorder travels beside it as the context.
    return renderBytes(p, out, layout, recorder_ ? +endChunk : nullptr, recorder_);
}

void Engine::voiceLevels(uint16_t levels[kVoiceCount]) const {
    for (int v = 0; v < kVoiceCount; ++v)
        levels[v] = player_->renderer.levels[v].load(std::memory_order_relaxed);
}

void Engine::recordDspStream(DspStreamRecorder* recorder) {
    // The old recorder is unhooked before the new one starts. Passing the recorder already in use
    // starts it afresh and drops what it held; passing null only detaches.
    if (recorder_) recorder_->stop();
    recorder_ = recorder;
    if (recorder_) recorder_->start(*player_);
}

} // namespace tonvex
