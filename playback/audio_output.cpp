#include "playback/audio_output.h"

#include "machine/machine.h"

namespace tonvex {

AudioOutput audioOutput;

namespace {

void waitUntilNoBufferBusy() {
    for (AudioBuffer& buffer : audioOutput.buffers)
        buffer.busy.wait(1);
}

// The emulation's next 250 ms into `buffer`, starting at chunk `firstChunk` of the song, faded
// where the song ends, at the player's volume.
void renderBuffer(AudioBuffer& buffer, uint64_t firstChunk, bool restartAtEnd) {
    const ChunkLayout& layout = audioOutput.layout;
    const bool capture = audioOutput.captureMeters.load(std::memory_order_relaxed);
    buffer.metersFrom.store(AudioBuffer::kNoMeters, std::memory_order_relaxed);
    // The mark goes before the meters are written, the chunk after: a reader checks both ends.
    std::atomic_thread_fence(std::memory_order_release);
    fillBuffer(buffer.data.data(), layout, restartAtEnd, capture ? buffer.meters : nullptr);
    if (capture) buffer.metersFrom.store(firstChunk, std::memory_order_release);
    if (const std::optional<SongLength> end = outputSongEnd())
        applyFade(buffer.data.data(), framesBeforeChunk(layout, firstChunk), layout.bufferFrames,
                  player.outputFormat, *end);
    applyGain(buffer.data.data(), layout.bufferFrames, player.outputFormat,
              audioOutput.gain.load(std::memory_order_relaxed));
}

// The refill thread: renders each buffer the completions hand over, in their order.
void refillLoop() {
    RefillQueue& queue = audioOutput.refills;
    for (;;) {
        queue.ready.acquire();
        if (queue.quit.load(std::memory_order_acquire)) return;
        AudioBuffer* buffer = queue.completed[queue.taken++ % kBufferCount];
        renderBuffer(
            *buffer,
            audioOutput.renderedChunks.fetch_add(kChunksPerBuffer, std::memory_order_relaxed),
            true);
        buffer->length = audioOutput.layout.bufferBytes;
        buffer->busy.store(0, std::memory_order_release); // the device may play it now
        buffer->busy.notify_all();
    }
}

void startRefillThread() {
    RefillQueue& queue = audioOutput.refills;
    queue.quit = false;
    queue.pushed = 0;
    queue.taken = 0;
    audioOutput.refiller = std::thread(refillLoop);
}

// Only once no buffer is busy: nothing is left for the thread to refill.
void stopRefillThread() {
    if (!audioOutput.refiller.joinable()) return;
    audioOutput.refills.quit.store(true, std::memory_order_release);
    audioOutput.refills.ready.release();
    audioOutput.refiller.join();
}

} // namespace

void useWaveDevice(WaveDevice* device) {
    closeAudioOutput();
    audioOutput.backend = device;
}

bool openAudioOutput(const OutputFormat& format) {
    closeAudioOutput();
    audioOutput.status = DeviceStatus::OpenFailed;
    ChunkLayout layout;
    if (!computeChunkLayout(format, layout) || !audioOutput.backend) return false;
    configureMixer(format);
    if (!audioOutput.backend->open(format, onBufferDone)) return false;
    audioOutput.status = DeviceStatus::Open;
    audioOutput.device = audioOutput.backend;
    audioOutput.layout = layout;
    for (AudioBuffer& buffer : audioOutput.buffers) {
        buffer.data.assign(layout.bufferBytes, 0);
        buffer.metersFrom.store(AudioBuffer::kNoMeters, std::memory_order_relaxed);
    }
    startRefillThread();
    return true;
}

void closeAudioOutput() {
    WaveDevice* device = audioOutput.device;
    if (!device) return;
    audioOutput.playing = 0;
    device->reset();
    device->close();
    waitUntilNoBufferBusy();
    stopRefillThread();
    audioOutput.device = nullptr;
    audioOutput.status = DeviceStatus::Closed;
    for (AudioBuffer& buffer : audioOutput.buffers)
        buffer.data = std::vector<uint8_t>();
}

void startPlayback() {
    WaveDevice* device = audioOutput.device;
    if (!device || audioOutput.playing) return;
    // What was queued and not heard when playback stopped is skipped: the position jumps to
    // where the emulation stands.
    audioOutput.heardChunks = audioOutput.renderedChunks.load();
    for (AudioBuffer& buffer : audioOutput.buffers)
        renderBuffer(buffer, audioOutput.renderedChunks.fetch_add(kChunksPerBuffer), false);
    audioOutput.playing = 1;
    for (AudioBuffer& buffer : audioOutput.buffers) {
        buffer.length = audioOutput.layout.bufferBytes;
        buffer.busy = 0;
    }
    device->write(audioOutput.buffers);
}

void stopPlayback() {
    if (audioOutput.device && audioOutput.playing) {
        audioOutput.playing = 0;
        audioOutput.device->reset();
    }
    waitUntilNoBufferBusy();
}

bool isPlaying() {
    return audioOutput.playing != 0;
}

bool closeIfDeviceLost() {
    if (!audioOutput.device || !audioOutput.device->lost()) return false;
    closeAudioOutput();
    audioOutput.status = DeviceStatus::Lost;
    return true;
}

// A sequence lock: one writer (the user-interface thread), readers that try again while a
// change is being written or when one came between their loads.
void setOutputSongEnd(std::optional<SongLength> end) {
    const uint32_t version = audioOutput.songEndVersion.load(std::memory_order_relaxed);
    audioOutput.songEndVersion.store(version + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    audioOutput.songEnds.store(end.has_value(), std::memory_order_relaxed);
    audioOutput.songEndFrame.store(end ? end->frames : 0, std::memory_order_relaxed);
    audioOutput.songFadeStart.store(end ? end->fadeStart : 0, std::memory_order_relaxed);
    audioOutput.songEndVersion.store(version + 2, std::memory_order_release);
}

std::optional<SongLength> outputSongEnd() {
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

void setMeterCapture(bool on) {
    audioOutput.captureMeters.store(on, std::memory_order_relaxed);
}

bool metersOf(uint64_t from, uint64_t to, ChunkMeters& out) {
    bool found = false;
    out = ChunkMeters{};
    for (const AudioBuffer& buffer : audioOutput.buffers) {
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

void resetPosition() {
    audioOutput.renderedChunks = 0;
    audioOutput.heardChunks = 0;
}

void emulateStoppedTo(uint64_t chunk, const ChunkLayout& layout) {
    std::vector<uint8_t> scratch(size_t{chunkFrames(layout, 0) + 1} * layout.blockAlign);
    uint64_t at = audioOutput.renderedChunks;
    // As from the file's start: the first four buffers as the pre-fill renders them.
    for (; at < chunk; ++at)
        renderChunk(scratch.data(), layout, static_cast<int>(at % kChunksPerBuffer),
                    at >= kBufferCount * kChunksPerBuffer);
    audioOutput.renderedChunks = at;
    audioOutput.heardChunks = at;
}

bool onBufferDone(AudioBuffer* buffer) {
    // Handed back by a reset before its refill was done: that refill still owns it.
    uint32_t idle = 0;
    if (!buffer->busy.compare_exchange_strong(idle, 1)) return false;
    // Busy before the test: a stop that clears `playing` after this point sees the mark and
    // waits for the refill; one that cleared it before is seen here.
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
    return true;
}

void onRewind() {
    if (!player.fileLoaded) return;
    if (isPlaying()) {
        stopPlayback();
        restoreSnapshot();
        resetPosition();
        startPlayback();
    } else {
        restoreSnapshot();
        resetPosition();
    }
}

void onPlay() {
    if (!player.fileLoaded) return;
    startPlayback();
}

void onPause() {
    if (!player.fileLoaded) return;
    stopPlayback();
}

void onStop() {
    if (!player.fileLoaded) return;
    stopPlayback();
    restoreSnapshot();
    resetPosition();
}

} // namespace tonvex
