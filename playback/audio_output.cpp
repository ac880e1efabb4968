// SPDX-License-Identifier: MIT
#include "playback/audio_output.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>

#include "machine/machine.h"
#include "playback/player.h"

namespace tonvex {

namespace {

// What a device takes beyond its position in chunks (SDL's period is 1024 frames, up to 35 ms).
constexpr uint64_t kTakenAheadChunks = 4;

int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void waitUntilNoBufferBusy(AudioOutput& audioOutput) {
    for (AudioBuffer& buffer : audioOutput.buffers)
        buffer.busy.wait(1);
}

// The renderer's next 250 ms into `buffer`. The volume comes as the device takes it
// (takeFromBuffer).
void renderBuffer(Player& p, AudioBuffer& buffer) {
    const ChunkLayout& layout = p.audioOutput.layout;
    const bool capture = p.audioOutput.captureMeters.load(std::memory_order_relaxed);
    const uint64_t firstChunk = p.renderer.chunk;
    buffer.metersFrom.store(AudioBuffer::kNoMeters, std::memory_order_relaxed);
    // The mark goes before the meters are written, the chunk after: a reader checks both ends.
    std::atomic_thread_fence(std::memory_order_release);
    renderChunks(p, buffer.data.data(), layout, kChunksPerBuffer,
                 capture ? buffer.meters : nullptr);
    if (capture) buffer.metersFrom.store(firstChunk, std::memory_order_release);
}

// The refill thread: renders each buffer the completions hand over, in their order.
void refillLoop(Player& p) {
    AudioOutput& audioOutput = p.audioOutput;
    RefillQueue& queue = audioOutput.refills;
    for (;;) {
        queue.ready.acquire();
        if (queue.quit.load(std::memory_order_acquire)) return;
        AudioBuffer* buffer = queue.completed[queue.taken++ % kBufferCount];
        saveCheckpoint(p, audioOutput.checkpoints[buffer - audioOutput.buffers], p.renderer.chunk);
        renderBuffer(p, *buffer);
        buffer->length = audioOutput.layout.bufferBytes;
        buffer->busy.store(0, std::memory_order_release); // the device may play it now
        buffer->busy.notify_all();
    }
}

void startRefillThread(Player& p) {
    AudioOutput& audioOutput = p.audioOutput;
    RefillQueue& queue = audioOutput.refills;
    queue.quit = false;
    queue.pushed = 0;
    queue.taken = 0;
    audioOutput.refiller = std::thread(refillLoop, std::ref(p));
}

// Only once no buffer is busy: nothing is left for the thread to refill.
void stopRefillThread(AudioOutput& audioOutput) {
    if (!audioOutput.refiller.joinable()) return;
    audioOutput.refills.quit.store(true, std::memory_order_release);
    audioOutput.refills.ready.release();
    audioOutput.refiller.join();
}

} // namespace

void useWaveDevice(Player& p, WaveDevice* device) {
    AudioOutput& audioOutput = p.audioOutput;
    closeAudioOutput(p);
    audioOutput.backend = device;
}

bool openAudioOutput(Player& p) {
    const OutputFormat& format = p.outputFormat;
    AudioOutput& audioOutput = p.audioOutput;
    closeAudioOutput(p);
    audioOutput.status = DeviceStatus::OpenFailed;
    ChunkLayout layout;
    if (!computeChunkLayout(format, layout) || !audioOutput.backend) return false;
    configureMixer(p, format);
    if (!audioOutput.backend->open(format, onBufferDone)) return false;
    audioOutput.status = DeviceStatus::Open;
    audioOutput.device = audioOutput.backend;
    audioOutput.layout = layout;
    for (AudioBuffer& buffer : audioOutput.buffers) {
        buffer.owner = &p;
        buffer.data.assign(layout.bufferBytes, 0);
        buffer.metersFrom.store(AudioBuffer::kNoMeters, std::memory_order_relaxed);
    }
    startRefillThread(p);
    return true;
}

void closeAudioOutput(Player& p) {
    AudioOutput& audioOutput = p.audioOutput;
    WaveDevice* device = audioOutput.device;
    if (!device) return;
    audioOutput.playing = 0;
    device->reset();
    device->close();
    waitUntilNoBufferBusy(audioOutput);
    stopRefillThread(audioOutput);
    audioOutput.device = nullptr;
    audioOutput.status = DeviceStatus::Closed;
    for (AudioBuffer& buffer : audioOutput.buffers)
        buffer.data = std::vector<uint8_t>();
}

void startPlayback(Player& p) {
    AudioOutput& audioOutput = p.audioOutput;
    WaveDevice* device = audioOutput.device;
    if (!device || audioOutput.playing) return;
    // What was queued and not heard when playback stopped is skipped: the position jumps to
    // where the emulation stands.
    audioOutput.heardChunks = p.renderer.chunk;
    beginPlayback(p);
    // For the model and format that play now; the refill thread keeps them from here on.
    makeCheckpointSlots(p, audioOutput.checkpoints);
    for (int i = 0; i < kBufferCount; ++i) {
        saveCheckpoint(p, audioOutput.checkpoints[i], p.renderer.chunk);
        renderBuffer(p, audioOutput.buffers[i]);
    }
    audioOutput.lastCompletion = steadyNanoseconds();
    audioOutput.playing = 1;
    for (AudioBuffer& buffer : audioOutput.buffers) {
        buffer.length = audioOutput.layout.bufferBytes;
        buffer.busy = 0;
    }
    device->write(audioOutput.buffers);
}

void stopPlayback(Player& p) {
    AudioOutput& audioOutput = p.audioOutput;
    if (audioOutput.device && audioOutput.playing) {
        audioOutput.playing = 0;
        audioOutput.device->reset();
    }
    waitUntilNoBufferBusy(audioOutput);
}

void renderQueuedAgain(Player& p) {
    AudioOutput& audioOutput = p.audioOutput;
    // A format with no checkpoints plays on; its mute comes with the next buffer rendered.
    if (!audioOutput.device || !audioOutput.playing || !audioOutput.checkpoints[0].model) return;
    const uint64_t heard = audioOutput.heardChunks.load();
    const int64_t since = steadyNanoseconds() - audioOutput.lastCompletion.load();
    stopPlayback(p);
    const RenderCheckpoint* from = nullptr;
    for (const RenderCheckpoint& checkpoint : audioOutput.checkpoints)
        if (checkpoint.chunk == heard) from = &checkpoint;
    if (from) {
        restoreCheckpoint(p, *from);
        p.renderer.chunk = heard;
        // Past what the device has taken already, its period included: a few ms skipped
        // rather than heard twice.
        const uint64_t into =
            std::min<uint64_t>(uint64_t(std::max<int64_t>(since, 0) / 10000000) + kTakenAheadChunks,
                               kChunksPerBuffer - 1);
        runRendererTo(p, heard + into, audioOutput.layout);
    }
    startPlayback(p);
}

bool isPlaying(const Player& p) {
    return p.audioOutput.playing != 0;
}

bool closeIfDeviceLost(Player& p) {
    AudioOutput& audioOutput = p.audioOutput;
    if (!audioOutput.device || !audioOutput.device->lost()) return false;
    closeAudioOutput(p);
    audioOutput.status = DeviceStatus::Lost;
    return true;
}

// A sequence lock: one writer (the user-interface thread), readers that try again while a
// change is being written or when one came between their loads.
void setOutputSongEnd(Player& p, std::optional<SongLength> end) {
    AudioOutput& audioOutput = p.audioOutput;
    const uint32_t version = audioOutput.songEndVersion.load(std::memory_order_relaxed);
    audioOutput.songEndVersion.store(version + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    audioOutput.songEnds.store(end.has_value(), std::memory_order_relaxed);
    audioOutput.songEndFrame.store(end ? end->frames : 0, std::memory_order_relaxed);
    audioOutput.songFadeStart.store(end ? end->fadeStart : 0, std::memory_order_relaxed);
    audioOutput.songEndVersion.store(version + 2, std::memory_order_release);
}

std::optional<SongLength> outputSongEnd(const Player& p) {
    const AudioOutput& audioOutput = p.audioOutput;
    for (;;) {
        const uint32_t version = audioOutput.songEndVersion.load(std::memory_order_acquire);
        if (version & 1) continue;
        const bool ends = audioOutput.songEnds.load(std::memory_order_relaxed);
        const SongLength end{audioOutput.songEndFrame.load(std::memory_order_relaxed),
                             audioOutput.songFadeStart.load(std::memory_order_relaxed)};
        std::atomic_thread_fence(std::memory_order_acquire);
        if (audioOutput.songEndVersion.load(std::memory_order_relaxed) != version) continue;
        return ends ? std::optional(end) : std::nullopt;
    }
}

void setMeterCapture(Player& p, bool on) {
    p.audioOutput.captureMeters.store(on, std::memory_order_relaxed);
}

bool metersOf(const Player& p, uint64_t from, uint64_t to, ChunkMeters& out) {
    bool found = false;
    out = ChunkMeters{};
    for (const AudioBuffer& buffer : p.audioOutput.buffers) {
        const uint64_t first = buffer.metersFrom.load(std::memory_order_acquire);
        if (first == AudioBuffer::kNoMeters || first >= to || first + kChunksPerBuffer <= from)
            continue;
        ChunkMeters combined;
        bool any = false;
        for (uint64_t c = std::max(first, from); c < std::min(first + kChunksPerBuffer, to); ++c) {
            const ChunkMeters chunk = buffer.meters[c - first].load();
            if (!any)
                combined = chunk;
            else
                combineMeters(combined, chunk);
            any = true;
        }
        // Refilled while read: those meters belong to later chunks.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (buffer.metersFrom.load(std::memory_order_relaxed) != first) continue;
        if (!found)
            out = combined;
        else
            combineMeters(out, combined);
        found = true;
    }
    return found;
}

void takeFromBuffer(const AudioBuffer& buffer, uint32_t offset, uint8_t* out, uint32_t bytes) {
    std::memcpy(out, buffer.data.data() + offset, bytes);
    const Player& p = *buffer.owner;
    applyGain(out, bytes / p.outputFormat.bytesPerFrame(), p.outputFormat,
              p.audioOutput.gain.load(std::memory_order_relaxed));
}

bool onBufferDone(AudioBuffer* buffer) {
    // Handed back by a reset before its refill was done: that refill still owns it.
    uint32_t idle = 0;
    if (!buffer->busy.compare_exchange_strong(idle, 1)) return false;
    // Busy before the test: a stop that clears `playing` after this point sees the mark and
    // waits for the refill; one that cleared it before is seen here.
    AudioOutput& audioOutput = buffer->owner->audioOutput;
    if (!audioOutput.playing) {
        buffer->busy = 0;
        buffer->busy.notify_all();
        return false;
    }
    RefillQueue& queue = audioOutput.refills;
    const uint32_t pushed = queue.pushed.load(std::memory_order_relaxed);
    queue.completed[pushed % kBufferCount] = buffer;
    queue.pushed.store(pushed + 1, std::memory_order_relaxed);
    queue.ready.release(); // publishes the slot to the refill thread
    audioOutput.heardChunks.fetch_add(kChunksPerBuffer, std::memory_order_relaxed);
    audioOutput.lastCompletion.store(steadyNanoseconds(), std::memory_order_relaxed);
    return true;
}

void onRewind(Player& p) {
    if (!p.fileLoaded) return;
    if (isPlaying(p)) {
        stopPlayback(p);
        restartFromSnapshot(p);
        rewindRenderer(p);
        startPlayback(p);
    } else {
        restartFromSnapshot(p);
        rewindRenderer(p);
    }
}

void onPlay(Player& p) {
    if (!p.fileLoaded) return;
    startPlayback(p);
}

void onPause(Player& p) {
    if (!p.fileLoaded) return;
    stopPlayback(p);
}

void onStop(Player& p) {
    if (!p.fileLoaded) return;
    stopPlayback(p);
    restartFromSnapshot(p);
    rewindRenderer(p);
}

} // namespace tonvex
