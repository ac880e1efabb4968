// SPDX-License-Identifier: MIT
// The playback driver: what goes into one output buffer. Works on memory alone; the audio
// output calls it from startPlayback and from its completion callback.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/sound_module.h"
#include "cpu/timers.h" // kInstructionsPerTimerStep
#include "dsp/dsp_state.h"

namespace tonvex {

inline constexpr int kChunksPerBuffer = 25;
inline constexpr int kTimerStepsPerChunk = 640;

// How a buffer of 250 ms splits into 25 chunks of 10 ms for one output format.
struct ChunkLayout {
    uint32_t bufferBytes = 0; // 250 ms, whole frames
    uint32_t bufferFrames = 0;
    uint32_t blockAlign = 0;
    uint32_t channels = 0;
};

// False for formats the engine cannot render safely: rate 0, depths other than 8 and 16,
// channels other than 1 and 2, a chunk over kAccumulatorSize values, sizes past 32 bits.
bool computeChunkLayout(const OutputFormat& format, ChunkLayout& layout);

// Frames in chunk `chunk` (0..24). Equal for rates that are multiples of 100 Hz; otherwise
// they differ by at most one so that the 25 chunks fill the buffer exactly.
uint32_t chunkFrames(const ChunkLayout& layout, int chunk);

// Frames before chunk `chunk` of a song (chunks counted from its start, 25 to a buffer).
uint64_t framesBeforeChunk(const ChunkLayout& layout, uint64_t chunk);

// Gives the mixer the output format (rate, channels, depth, volume), re-deriving what it derived
// from the old one, and unmutes it. Not while a chunk is being rendered.
struct Player;
void configureMixer(Player& p, const OutputFormat& format);

// When the next idle-loop check is due, in instructions from the start of the chunk, and how
// long to wait after one that finds no idle loop. Pacing only: the output does not depend on it.
struct IdleCheckPacing {
    uint32_t due = 0;
    uint32_t interval = kInstructionsPerTimerStep;
    uint32_t chunksWithoutIdling = 0;
    // After an idle loop (of loopLength instructions) was passed over, checks wait for the
    // program to be back at its start (PC, SP and the word on top of the stack) for up to
    // `waitLeft` more instructions (of waitBudget) and `failuresLeft` more checks there that find
    // nothing, then go back to their pace.
    uint32_t waitBudget = 0;
    uint32_t waitLeft = 0;
    uint32_t failuresLeft = 0;
    uint16_t loopPc = 0;
    uint8_t loopSp = 0;
    uint16_t loopStackWord = 0;
    uint32_t loopLength = 0;
    // Instructions passed over rather than run since the pacing began, for tests and figures.
    uint64_t passedOver = 0;
};

struct Player;

// The stream's frame at streamPosition; none for an empty stream.
struct DspWriteFrame;
const DspWriteFrame* currentStreamFrame(const Player& p);
// Past that frame; after the last, restartAtEnd restores the snapshot (the audio callback),
// otherwise only the position goes back to 0 (the pre-fill). Both models' replays step by it.
void advanceStream(Player& p, bool restartAtEnd);

// The design's replay: the frame at streamPosition applied at once, then advanceStream.
void replayStreamFrame(Player& p, bool restartAtEnd);

// 640 timer steps of 32 instructions each. While the processor waits in a loop that changes
// nothing, the iterations due before a timer counter changes are passed over instead of run;
// instruction count, timer steps and so the output stay exactly as if each instruction ran.
void runSpcChunk(Player& p);

// Chunk `chunk` (0..24) of a buffer: the processor's 10 ms, or one stream frame, then the mix
// of chunkFrames(layout, chunk) frames into `destination`. Allocates nothing.
void renderChunk(Player& p, uint8_t* destination, const ChunkLayout& layout, int chunk,
                 bool restartAtEnd);

// 25 chunks into `destination` (layout.bufferBytes bytes), chunk i of the buffer at its place,
// with one restartAtEnd for all: what the playback's renderer (playback/renderer.h) does with
// the pre-fill rule, the fade and the meters, bare, for tests of the driver. Allocates nothing.
void fillBuffer(Player& p, uint8_t* destination, const ChunkLayout& layout, bool restartAtEnd);

} // namespace tonvex
