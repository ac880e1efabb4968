// SPDX-License-Identifier: MIT
// The one way music is made from the loaded file: chunk after chunk from where the song stands,
// each as long as its place in the 250 ms buffers of a render from the file's start, with the
// pre-fill rule, the fade at the song's end, the voices' levels, and seeking. The audio
// output's buffers and Engine::render both take their bytes from it, so the two give the same
// bytes from any point. The thread that renders owns it: the refill thread while playing, the
// user-interface thread otherwise (playback/audio_output.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/sound_module.h"
#include "cpu/module.h"
#include "playback/driver.h"
#include "playback/meters.h"
#include "playback/render_checkpoint.h"

namespace tonvex {

struct Player;
struct SoundModule;

// The pre-fill: the first second of a render from the file's start, or of playing on from where
// the music was paused, in which a stream's end only rewinds it.
inline constexpr uint64_t kPrefillChunks = 100;

// Seeks go back to the state of the render at the latest of these points before the target: one
// every 10 s of music to begin with, at most kRenderCheckpoints of them (each a module, 128 KiB,
// and the model's part: nothing for the design's; for the console's its machine, 65 KiB, the
// frames it holds and the last inputs of its resampler, a few KiB); once all are taken every
// other goes and the spacing doubles. So a seek renders at most one spacing of music: 10 s up to
// 5:20 into a song, 20 s up to 10:40, and so on.
inline constexpr uint64_t kCheckpointSpacing = 1000; // chunks
inline constexpr size_t kRenderCheckpoints = 32;

struct Renderer {
    Renderer();
    ~Renderer();

    // The module as the last load left it: a seek back starts from here, so that it lands where
    // rendering from the start would, echo memory and all (the model keeps its own part).
    std::unique_ptr<SoundModule> startImage;
    uint64_t chunk = 0;                   // the next chunk, counted from the file's start
    uint64_t prefillEnd = kPrefillChunks; // chunks before it are pre-fill
    // Nothing rendered since the file's start or a seek: playing from here is a render from the
    // start, and keeps its pre-fill.
    bool atRenderPoint = true;
    // Taken while `uniform`: every chunk so far rendered as from the file's start, under the one
    // voice mute `mutedVoices`, in this output format. Slots are made at a load or a new format,
    // so that the rendering thread allocates nothing to take one. No slots, or slots the model
    // left empty (ModelCore::makeCheckpoint): none are taken.
    std::unique_ptr<RenderCheckpoint[]> checkpoints;
    size_t checkpointSlots = 0;
    size_t checkpointCount = 0;
    uint64_t checkpointSpacing = kCheckpointSpacing;
    bool uniform = true;
    uint8_t mutedVoices = 0;
    // Chunks seeks have rendered without output, for tests and figures.
    uint64_t chunksRunBySeeks = 0;
    // The bytes renderBytes hands out: the rest of a buffer of whole chunks.
    std::vector<uint8_t> bytes;
    size_t filled = 0;
    size_t handedOut = 0;
    // Each voice's level in the last chunk rendered (VoiceMeter::level), for any thread.
    std::atomic<uint16_t> levels[kVoiceCount] = {};
};

// Takes the module and the model as a load just left them as the start seeks go back to; no
// checkpoint is left. Not while playing.
void saveRenderStart(Player& p);
// Forgets the checkpoints, with slots for the model and format now (a new output format, after
// the model took it). Not while playing.
void dropCheckpoints(Player& p);
// Back to the file's start (a load, "<<", "#"), as the module just was restarted.
void rewindRenderer(Player& p);

// The next `count` chunks into `out`, faded and cut by the song's end; with `meters`, each
// chunk's meters to its slot. Returns the frames written. Allocates nothing.
uint64_t renderChunks(Player& p, uint8_t* out, const ChunkLayout& layout, uint32_t count,
                      ChunkMeterSlot* meters = nullptr);

// Playback starts here: unless the music is at a render point, the next second is a pre-fill.
void beginPlayback(Player& p);

// Goes to the start of chunk `chunk`: from the latest checkpoint before it that holds for the
// voice mute now (or from the start image), unless rendering on from where the song stands is
// shorter, so that the music from there is what a render from the file's start gives. Not while
// playing. Allocates a chunk's scratch.
void seekRenderer(Player& p, uint64_t chunk, const ChunkLayout& layout);
// Where that seek renders from: a checkpoint's chunk, 0, or where the song stands. Not while
// playing.
uint64_t seekStartChunk(const Player& p, uint64_t chunk);
// The forward part of it: renders on without output up to `chunk` from a state of this render
// (the current one, or a checkpoint taken during it, with `chunk` set to the checkpoint's).
void runRendererTo(Player& p, uint64_t chunk, const ChunkLayout& layout);

// Fills `out` with the bytes that follow, buffer of whole chunks after buffer, up to the song's
// end; returns the bytes written (fewer only at the end). After each chunk, `chunkDone` is
// called with `context` when given.
size_t renderBytes(Player& p, std::span<uint8_t> out, const ChunkLayout& layout,
                   void (*chunkDone)(void*) = nullptr, void* context = nullptr);
// Forgets the bytes rendered and not handed out (a new output format).
void dropRenderedBytes(Player& p);

} // namespace tonvex
