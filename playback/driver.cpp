#include "playback/driver.h"

#include "cpu/cpu.h"
#include "cpu/timers.h"
#include "dsp/dsp.h"
#include "playback/driver.h"

namespace tonvex {

bool computeChunkLayout(const OutputFormat& format, ChunkLayout& layout) {
    if (format.sampleRate == 0) return false;
    if (format.bitsPerSample != 8 && format.bitsPerSample != 16) return false;
    if (format.channels != 1 && format.channels != 2) return false;
    const uint64_t blockAlign = format.channels * format.bitsPerSample / 8u;
    const uint64_t bufferFrames = format.sampleRate / 4u;
    const uint64_t largestChunkFrames = (bufferFrames + kChunksPerBuffer - 1) / kChunksPerBuffer;
    if (bufferFrames == 0 || largestChunkFrames * format.channels > kAccumulatorSize) return false;
    if (bufferFrames * blockAlign > UINT32_MAX) return false;
    layout.bufferFrames = static_cast<uint32_t>(bufferFrames);
    layout.blockAlign = static_cast<uint32_t>(blockAlign);
    layout.channels = format.channels;
    layout.bufferBytes = static_cast<uint32_t>(bufferFrames * blockAlign);
    layout.bytesPerChunk = chunkFrames(layout, 0) * layout.blockAlign;
    layout.samplesPerChunk = chunkFrames(layout, 0) * layout.channels;
    return true;
}

uint32_t chunkFrames(const ChunkLayout& layout, int chunk) {
    const uint64_t frames = layout.bufferFrames;
    return static_cast<uint32_t>(frames * (chunk + 1) / kChunksPerBuffer -
                                 frames * chunk / kChunksPerBuffer);
}

void configureMixer(const OutputFormat& format) {
    MixerState& mx = player.module.mixer;
    mx.stereo = format.channels == 2 ? 1 : 0;
    mx.sixteenBit = format.bitsPerSample == 16 ? 1 : 0;
    mx.outputRate = static_cast<int32_t>(format.sampleRate);
    mx.muted = 0;
}

void runSpcChunk() {
    SoundModule& m = player.module;
    for (int step = 0; step < kTimerStepsPerChunk; ++step) {
        for (int i = 0; i < kInstructionsPerTimerStep; ++i)
            executeInstruction();
        ++m.timerStepCount;
        timerTick();
    }
}

std::atomic<uint8_t> requestedMutedVoices{0};

void renderChunk(uint8_t* destination, const ChunkLayout& layout, int chunk, bool restartAtEnd) {
    player.module.mixer.mutedVoiceMask = requestedMutedVoices.load(std::memory_order_relaxed);
    if (player.playbackMode == PlaybackMode::Spc)
        runSpcChunk();
    else
        replayStreamFrame(restartAtEnd);
    mixChunk(destination, chunkFrames(layout, chunk) * layout.channels);
}

void fillBuffer(uint8_t* destination, const ChunkLayout& layout, bool restartAtEnd) {
    uint8_t* out = destination;
    for (int chunk = 0; chunk < kChunksPerBuffer; ++chunk) {
        renderChunk(out, layout, chunk, restartAtEnd);
        out += chunkFrames(layout, chunk) * layout.blockAlign;
    }
}

} // namespace tonvex
