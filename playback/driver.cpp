#include "playback/driver.h"

#include <algorithm>

#include "cpu/cpu.h"
#include "cpu/idle_watch.h"
#include "cpu/timers.h"
#include "dsp/dsp.h"
#include "playback/console_output.h"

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
    return true;
}

uint32_t chunkFrames(const ChunkLayout& layout, int chunk) {
    const uint64_t frames = layout.bufferFrames;
    return static_cast<uint32_t>(frames * (chunk + 1) / kChunksPerBuffer -
                                 frames * chunk / kChunksPerBuffer);
}

uint64_t framesBeforeChunk(const ChunkLayout& layout, uint64_t chunk) {
    uint64_t frames = chunk / kChunksPerBuffer * layout.bufferFrames;
    for (int c = 0; c < static_cast<int>(chunk % kChunksPerBuffer); ++c)
        frames += chunkFrames(layout, c);
    return frames;
}

void configureMixer(const OutputFormat& format) {
    setMixerFormat(format);
    setMuted(0);
    if (player.soundModel == SoundModel::Console) configureConsoleOutput(format);
}

namespace {

constexpr uint32_t kInstructionsPerChunk = kTimerStepsPerChunk * kInstructionsPerTimerStep;
// Long wait loops of real drivers take about 70 instructions with their calls, some 130; a sled
// of NOPs closed by a TCALL about 230.
constexpr uint32_t kIdleCheckBudget = 256;
// After a check that finds no idle loop the next waits twice as long, up to 16 timer steps while
// the program has idled lately (its busy stretches are short), up to 512 once it has not for a
// few chunks, so that checks take little of a program that never idles.
constexpr uint32_t kIdlerCheckInterval = 16 * kInstructionsPerTimerStep;
constexpr uint32_t kBusyCheckInterval = 512 * kInstructionsPerTimerStep;
constexpr uint32_t kChunksToCountAsBusy = 4;

// When the next idle-loop check is due, in instructions from the start of the chunk, and how
// long to wait after one that finds no idle loop. Pacing only: the output does not depend on it.
struct IdleCheckPacing {
    uint32_t due = 0;
    uint32_t interval = kInstructionsPerTimerStep;
    uint32_t chunksWithoutIdling = 0;
    uint64_t passedOver = 0;
};
IdleCheckPacing pacing;

// `count` instructions from `done` (instructions run so far in the chunk), with a timer step
// after every 32nd.
void runScheduled(uint32_t& done, uint32_t count) {
    runInstructions(count, done % kInstructionsPerTimerStep);
    done += count;
}

bool sameRegisters(const CpuRegisters& a, const CpuRegisters& b) {
    return a.A == b.A && a.X == b.X && a.Y == b.Y && a.SP == b.SP && a.PC == b.PC &&
           a.status == b.status && a.C == b.C && a.V == b.V && a.nzResult == b.nzResult &&
           a.directPage == b.directPage;
}

// Runs instructions until the processor is back where it started with the same registers and
// memory, and returns how many that took, or 0 when it gets there later than the budget or the
// chunk's end, or had an effect on the way: a port that acts, a read that cleared a count or
// ENDX, or a timer step that changed a counter. An iteration that returns a length leaves
// everything it reads as it found it, so the next one does the same, and so on until a counter
// changes. The instructions are the program's own, run as ever, only watched.
uint32_t measureIdleIteration(uint32_t& done) {
    const SoundModule& m = player.module;
    const CpuRegisters start = m.cpu;
    const uint8_t counters[kTimerCount] = {m.SoundRam[0xFD], m.SoundRam[0xFE], m.SoundRam[0xFF]};
    idleWatch.start();
    uint32_t length = 0, found = 0;
    while (!found && !idleWatch.disturbed && length < kIdleCheckBudget &&
           done < kInstructionsPerChunk) {
        // Up to the next timer step at most, so that a disturbance ends the check soon.
        const uint32_t slot = done % kInstructionsPerTimerStep;
        const uint32_t ran = runInstructionsUntil(
            std::min(kIdleCheckBudget - length, kInstructionsPerTimerStep - slot), slot, start.PC);
        length += ran;
        done += ran;
        if (m.cpu.PC == start.PC && sameRegisters(m.cpu, start) &&
            m.SoundRam[0xFD] == counters[0] && m.SoundRam[0xFE] == counters[1] &&
            m.SoundRam[0xFF] == counters[2] && !idleWatch.disturbed && idleWatch.storesUndone())
            found = length;
    }
    idleWatch.stop();
    return found;
}

// Passes over whole iterations of an idle loop of `length` instructions that would run before
// the chunk's end and before the timer step that next changes a counter, keeping the count of
// instructions and applying their timer steps.
void skipIdleIterations(uint32_t& done, uint32_t length) {
    uint64_t room = kInstructionsPerChunk - done;
    const uint32_t ticks = timerStepsUntilCounterChange();
    if (ticks != kNoCounterChange)
        room = std::min<uint64_t>(room, uint64_t{ticks} * kInstructionsPerTimerStep -
                                            done % kInstructionsPerTimerStep);
    const uint32_t skipped = static_cast<uint32_t>(room / length * length);
    timerAdvance((done % kInstructionsPerTimerStep + skipped) / kInstructionsPerTimerStep);
    done += skipped;
    pacing.passedOver += skipped;
}

} // namespace

bool idleFastForward = true;

uint64_t idleInstructionsPassedOver() {
    return pacing.passedOver;
}

void runSpcChunk() {
    uint32_t done = 0;
    bool idled = false;
    const uint32_t longestInterval = pacing.chunksWithoutIdling < kChunksToCountAsBusy
                                         ? kIdlerCheckInterval
                                         : kBusyCheckInterval;
    while (done < kInstructionsPerChunk) {
        if (!idleFastForward) {
            runScheduled(done, kInstructionsPerChunk - done);
        } else if (done < pacing.due) {
            runScheduled(done, std::min(pacing.due, kInstructionsPerChunk) - done);
        } else if (const uint32_t length = measureIdleIteration(done)) {
            skipIdleIterations(done, length);
            idled = true;
            pacing.interval = kInstructionsPerTimerStep;
            pacing.due = done + pacing.interval;
        } else {
            pacing.interval = std::min(pacing.interval * 2, longestInterval);
            pacing.due = done + pacing.interval;
        }
    }
    pacing.due = pacing.due > kInstructionsPerChunk ? pacing.due - kInstructionsPerChunk : 0;
    pacing.chunksWithoutIdling = idled ? 0 : pacing.chunksWithoutIdling + 1;
}

std::atomic<uint8_t> requestedMutedVoices{0};

void renderChunk(uint8_t* destination, const ChunkLayout& layout, int chunk, bool restartAtEnd) {
    if (player.soundModel == SoundModel::Console) {
        renderConsoleChunk(destination, chunkFrames(layout, chunk), restartAtEnd);
        return;
    }
    player.module.mixer.mutedVoiceMask = requestedMutedVoices.load(std::memory_order_relaxed);
    if (player.playbackMode == PlaybackMode::Spc)
        runSpcChunk();
    else
        replayStreamFrame(restartAtEnd);
    mixChunk(destination, chunkFrames(layout, chunk) * layout.channels);
}

void fillBuffer(uint8_t* destination, const ChunkLayout& layout, bool restartAtEnd,
                ChunkMeterSlot* meters) {
    uint8_t* out = destination;
    for (int chunk = 0; chunk < kChunksPerBuffer; ++chunk) {
        renderChunk(out, layout, chunk, restartAtEnd);
        const uint32_t frames = chunkFrames(layout, chunk);
        if (meters)
            meters[chunk].store(measureChunk(out, frames, player.outputFormat));
        else // so that the first chunk measured shows only its own key-ons
            player.module.mixer.keyOnsSeen = 0;
        out += frames * layout.blockAlign;
    }
}

} // namespace tonvex
