// SPDX-License-Identifier: MIT
#include "playback/driver.h"

#include "dsp/dsp.h"
#include "playback/player.h"

namespace tonvex {

// Splits a quarter second of output into chunks and has the player's model render them one after
// another. A layout filled by a successful computeChunkLayout gives the frame count and the place
// of each chunk.
bool computeChunkLayout(const OutputFormat& format, ChunkLayout& layout) {
    if (format.sampleRate == 0) return false;
    if (format.bitsPerSample != 8 && format.bitsPerSample != 16) return false;
    if (format.channels != 1 && format.channels != 2) return false;
    const uint64_t blockAlign = format.channels * format.bitsPerSample / 8u;
    const uint64_t bufferFrames = format.sampleRate / 4u;
    // Rounded up to the longest chunk: at 22050 Hz, 5512 frames give 221, though some chunks hold
    // only 220.
    const uint64_t largestChunkFrames = (bufferFrames + kChunksPerBuffer - 1) / kChunksPerBuffer;
    if (bufferFrames == 0 || largestChunkFrames * format.channels > kAccumulatorSize) return false;
    if (bufferFrames * blockAlign > UINT32_MAX) return false;
    layout.bufferFrames = static_cast<uint32_t>(bufferFrames);
    layout.blockAlign = static_cast<uint32_t>(blockAlign);
    layout.channels = format.channels;
    layout.bufferBytes = static_cast<uint32_t>(bufferFrames * blockAlign);
    return true;
}

uint32_t chunkFrames(const ChunkLayout& layout, int chunk) {
    // Subtracting rounded-down boundaries loses no frame: with 5512 frames, chunks 0, 1 and 2 get
    // 220, 220 and 221.
    const uint64_t frames = layout.bufferFrames;
    return static_cast<uint32_t>(frames * (chunk + 1) / kChunksPerBuffer -
                                 frames * chunk / kChunksPerBuffer);
}

uint64_t framesBeforeChunk(const ChunkLayout& layout, uint64_t chunk) {
    // Whole buffers are multiplied out, so the loop runs at most 24 times.
    uint64_t frames = chunk / kChunksPerBuffer * layout.bufferFrames;
    for (int c = 0; c < static_cast<int>(chunk % kChunksPerBuffer); ++c)
        frames += chunkFrames(layout, c);
    return frames;
}

void configureMixer(Player& p, const OutputFormat& format) {
    Dsp dsp = p.dsp();
    setMixerFormat(dsp, format);
    setMuted(dsp, 0);
    p.model->setOutputFormat(p, format);
}

void renderChunk(Player& p, uint8_t* destination, const ChunkLayout& layout, int chunk,
                 bool restartAtEnd) {
    // Read once per chunk, so a changed mask takes effect from the next chunk on.
    p.model->setMutedVoices(p, p.requestedMutedVoices.load(std::memory_order_relaxed));
    p.model->renderChunk(p, destination, chunkFrames(layout, chunk), restartAtEnd);
}

void fillBuffer(Player& p, uint8_t* destination, const ChunkLayout& layout, bool restartAtEnd) {
    uint8_t* out = destination;
    for (int chunk = 0; chunk < kChunksPerBuffer; ++chunk) {
        renderChunk(p, out, layout, chunk, restartAtEnd);
        // Even without meters to fill, this clears the design model's keyOnsSeen, which would
        // otherwise keep bits from earlier chunks.
        p.model->measureVoices(p, nullptr);
        out += chunkFrames(layout, chunk) * layout.blockAlign;
    }
}

} // namespace tonvex
