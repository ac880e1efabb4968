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
#include "playback/driver.h"
#include "playback/meters.h"

namespace tonvex {

struct Player;
struct SoundModule;

// The pre-fill: the first second of a render from the file's start, or of playing on from where
// the music was paused, in which a stream's end only rewinds it.
inline constexpr uint64_t kPrefillChunks = 100;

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
    // The bytes renderBytes hands out: the rest of a buffer of whole chunks.
    std::vector<uint8_t> bytes;
    size_t filled = 0;
    size_t handedOut = 0;
    // Each voice's level in the last chunk rendered (VoiceMeter::level), for any thread.
    std::atomic<uint16_t> levels[kVoiceCount] = {};
};

// Takes the module and the model as a load just left them as the start seeks go back to.
void saveRenderStart(Player& p);
// Back to the file's start (a load, "<<", "#"), as the module just was restarted.
void rewindRenderer(Player& p);

// The next `count` chunks into `out`, faded and cut by the song's end; with `meters`, each
// chunk's meters to its slot. Returns the frames written. Allocates nothing.
uint64_t renderChunks(Player& p, uint8_t* out, const ChunkLayout& layout, uint32_t count,
                      ChunkMeterSlot* meters = nullptr);

// Playback starts here: unless the music is at a render point, the next second is a pre-fill.
void beginPlayback(Player& p);

// Goes to the start of chunk `chunk`: forward by rendering on without output, backward from the
// start image, so that the music from there is what a render from the file's start gives. Not
// while playing. Allocates a chunk's scratch.
void seekRenderer(Player& p, uint64_t chunk, const ChunkLayout& layout);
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
