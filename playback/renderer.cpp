// SPDX-License-Identifier: MIT
#include "playback/renderer.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

#include "playback/player.h"

namespace tonvex {

namespace {

// Keeps the state before chunk r.chunk, thinning the checkpoints when all slots are taken.
void takeCheckpoint(Player& p) {
    Renderer& r = p.renderer;
    // Back at a point passed before (after a seek): it is kept already.
    if (r.checkpointCount > 0 && r.checkpoints[r.checkpointCount - 1].chunk >= r.chunk) return;
    // All slots taken: the spacing doubles and only checkpoints on its multiples stay. With slots
    // at 1000, 2000, up to 32000, chunk 33000 raises the spacing to 2000, keeps the 16 at 2000,
    // 4000, up to 32000, and is not kept itself, being no multiple.
    if (r.checkpointCount == r.checkpointSlots) {
        r.checkpointSpacing *= 2;
        size_t kept = 0;
        // Swapping, not overwriting, leaves the freed slots their model parts, which later saves
        // write into; the kept ones stay in rising order.
        for (size_t i = 0; i < r.checkpointCount; ++i)
            if (r.checkpoints[i].chunk % r.checkpointSpacing == 0)
                std::swap(r.checkpoints[kept++], r.checkpoints[i]);
        r.checkpointCount = kept;
        if (r.chunk % r.checkpointSpacing != 0) return;
    }
    // A failed save does not raise the count, so the slot is simply used for the next one.
    if (saveCheckpoint(p, r.checkpoints[r.checkpointCount], r.chunk)) ++r.checkpointCount;
}

// One chunk at the song's chunk `r.chunk`; the voices measured into `voices` when given (else
// only their key-on marks forgotten).
void renderOneChunk(Player& p, uint8_t* out, const ChunkLayout& layout, VoiceMeter* voices) {
    Renderer& r = p.renderer;
    const uint8_t muted = p.requestedMutedVoices.load(std::memory_order_relaxed);
    // Chunk 0 sets the mute that later chunks are compared with. One chunk under another mute
    // clears `uniform`, and later chunks cannot set it again, so checkpoints stop until a seek or
    // a rewind does.
    if (r.chunk == 0) r.mutedVoices = muted;
    r.uniform = r.uniform && muted == r.mutedVoices;
    // Must come before the chunk runs, as a checkpoint stands at its chunk's start. Chunk 0 needs
    // none: the start image serves there.
    if (r.uniform && r.chunk > 0 && r.chunk % r.checkpointSpacing == 0 && r.checkpointSlots > 0)
        takeCheckpoint(p);
    p.model->setMutedVoices(p, muted);
    // With prefillEnd at 100, chunk 99 is the last of the pre-fill and chunk 100 the first to pass
    // restartAtEnd as true.
    p.model->renderChunk(p, out, chunkFrames(layout, static_cast<int>(r.chunk % kChunksPerBuffer)),
                         r.chunk >= r.prefillEnd);
    ++r.chunk;
    p.model->measureVoices(p, voices);
}

// The latest checkpoint at or before `chunk` that holds under the mute now; none when none does.
const RenderCheckpoint* checkpointBefore(const Player& p, uint64_t chunk) {
    const Renderer& r = p.renderer;
    if (r.mutedVoices != p.requestedMutedVoices.load(std::memory_order_relaxed)) return nullptr;
    const RenderCheckpoint* best = nullptr;
    // The slots rise by chunk, so the last match is the latest.
    for (size_t i = 0; i < r.checkpointCount; ++i)
        if (r.checkpoints[i].chunk <= chunk) best = &r.checkpoints[i];
    return best;
}

} // namespace

Renderer::Renderer() : startImage(std::make_unique<SoundModule>()) {}
Renderer::~Renderer() = default;

void saveRenderStart(Player& p) {
    Renderer& r = p.renderer;
    *r.startImage = p.module;
    p.model->saveStart(p);
    // Checkpoints of the previous load would bring back that load's module.
    dropCheckpoints(p);
}

void dropCheckpoints(Player& p) {
    Renderer& r = p.renderer;
    // Left unwritten until taken: pages the system gives only as they are.
    if (!r.checkpoints) {
        r.checkpoints.reset(new RenderCheckpoint[kRenderCheckpoints]);
        r.checkpointSlots = kRenderCheckpoints;
    }
    makeCheckpointSlots(p, std::span(r.checkpoints.get(), kRenderCheckpoints));
    r.checkpointCount = 0;
    r.checkpointSpacing = kCheckpointSpacing;
    // Away from the file's start, the chunks already rendered may have had another output format,
    // so no checkpoints are taken until the render goes back.
    r.uniform = r.chunk == 0;
}

void rewindRenderer(Player& p) {
    Renderer& r = p.renderer;
    // Set before dropCheckpoints, which reads it to decide whether the render is uniform.
    r.chunk = 0;
    r.prefillEnd = kPrefillChunks;
    r.atRenderPoint = true;
    r.filled = r.handedOut = 0;
    p.audioOutput.heardChunks = 0;
    // "<<" and "#" restore the snapshot over a module that has run: not quite the load's.
    dropCheckpoints(p);
}

uint64_t renderChunks(Player& p, uint8_t* out, const ChunkLayout& layout, uint32_t count,
                      ChunkMeterSlot* meters) {
    Renderer& r = p.renderer;
    r.atRenderPoint = false;
    // Read before the loop, since renderOneChunk moves r.chunk on; the fade needs the frame where
    // `out` begins. chunkLength is read ahead of its chunk for the same reason.
    const uint64_t firstFrame = framesBeforeChunk(layout, r.chunk);
    uint64_t frames = 0;
    for (uint32_t c = 0; c < count; ++c) {
        const uint32_t chunkLength =
            chunkFrames(layout, static_cast<int>(r.chunk % kChunksPerBuffer));
        uint8_t* at = out + frames * layout.blockAlign;
        ChunkMeters measured;
        renderOneChunk(p, at, layout, measured.voices);
        for (int v = 0; v < kVoiceCount; ++v)
            r.levels[v].store(measured.voices[v].level, std::memory_order_relaxed);
        if (meters) {
            // Measured before applyFade runs below, so these peaks are those of the unfaded mix.
            measurePeaks(measured, at, chunkLength, p.outputFormat);
            meters[c].store(measured);
        }
        frames += chunkLength;
    }
    if (const std::optional<SongLength> end = outputSongEnd(p))
        applyFade(out, firstFrame, frames, p.outputFormat, *end);
    return frames;
}

void beginPlayback(Player& p) {
    Renderer& r = p.renderer;
    if (r.atRenderPoint) return;
    // Resuming after a pause at chunk 500 makes chunks 500 to 599 pre-fill; after a seek to 500
    // the early return leaves prefillEnd as the seek set it.
    r.prefillEnd = r.chunk + kPrefillChunks;
    // A stream's state now depends on where it was paused.
    if (p.playbackMode == PlaybackMode::DspStream) r.uniform = false;
}

uint64_t seekStartChunk(const Player& p, uint64_t chunk) {
    const Renderer& r = p.renderer;
    const RenderCheckpoint* from = checkpointBefore(p, chunk);
    // A checkpoint is used when going back, or when it lies ahead of the current place. At chunk
    // 5000 with a target of 12000, one at 10000 is taken, but one at 4000 is passed over and
    // rendering goes on from 5000. Going back to 3500 uses one at 3000, or chunk 0 when there is
    // none.
    if (from && (chunk < r.chunk || from->chunk > r.chunk)) return from->chunk;
    return chunk < r.chunk ? 0 : r.chunk;
}

void seekRenderer(Player& p, uint64_t chunk, const ChunkLayout& layout) {
    Renderer& r = p.renderer;
    const RenderCheckpoint* from = checkpointBefore(p, chunk);
    // The last test skips a restore to the chunk where the song already stands.
    if (from && from->chunk == seekStartChunk(p, chunk) && from->chunk != r.chunk) {
        restoreCheckpoint(p, *from);
        r.chunk = from->chunk;
        // Counted from the file's start, not from the target, so that a stream's end is treated as
        // in a render from the start.
        r.prefillEnd = kPrefillChunks;
        r.uniform = true;
    } else if (chunk < r.chunk) {
        // Reached only when going back without a usable checkpoint. The module goes in before the
        // model restores its own part, and r.chunk must be 0 before runRendererTo counts up from
        // it.
        p.module = *r.startImage;
        p.model->restoreStart(p);
        p.streamPosition = 0;
        configureMixer(p, p.outputFormat);
        r.chunk = 0;
        r.prefillEnd = kPrefillChunks;
        r.uniform = true;
    }
    runRendererTo(p, chunk, layout);
}

void runRendererTo(Player& p, uint64_t chunk, const ChunkLayout& layout) {
    Renderer& r = p.renderer;
    // Each chunk overwrites the last; the extra frame is room for a chunk one frame longer than
    // chunk 0.
    std::vector<uint8_t> scratch(size_t{chunkFrames(layout, 0) + 1} * layout.blockAlign);
    // The test keeps the unsigned difference from wrapping when the target is not ahead.
    r.chunksRunBySeeks += chunk > r.chunk ? chunk - r.chunk : 0;
    while (r.chunk < chunk)
        renderOneChunk(p, scratch.data(), layout, nullptr);
    // Tells beginPlayback to leave prefillEnd alone; the next renderChunks clears it.
    r.atRenderPoint = true;
    // Bytes left from the old place would otherwise be handed out first by renderBytes.
    r.filled = r.handedOut = 0;
    p.audioOutput.heardChunks = r.chunk;
}

size_t renderBytes(Player& p, std::span<uint8_t> out, const ChunkLayout& layout,
                   void (*chunkDone)(void*), void* context) {
    Renderer& r = p.renderer;
    const std::optional<SongLength> end = outputSongEnd(p);
    size_t written = 0;
    while (written < out.size()) {
        // Renders only once the last buffer is used up, so `out` may be of any size and the rest
        // waits for the next call.
        if (r.handedOut == r.filled) {
            const uint64_t first = framesBeforeChunk(layout, r.chunk);
            if (end && first >= end->frames) break;
            r.bytes.resize(layout.bufferBytes);
            // Up to the end of the buffer the chunk sits in, or the song's end.
            uint32_t count = 0;
            // Takes at least one chunk, then goes on to the buffer's boundary: with 25 chunks to a
            // buffer, chunk 30 gives a count of 20. With chunks of 441 frames and the end 1000
            // frames away, it stops at 3 chunks, 1323 frames, if no boundary comes first.
            for (uint64_t f = 0; count == 0 || ((r.chunk + count) % kChunksPerBuffer != 0 &&
                                                (!end || first + f < end->frames));
                 ++count)
                f += chunkFrames(layout, static_cast<int>((r.chunk + count) % kChunksPerBuffer));
            uint64_t frames = 0;
            if (!chunkDone) frames = renderChunks(p, r.bytes.data(), layout, count);
            // One chunk per call, so that chunkDone runs between chunks; `frames` places each
            // behind the one before.
            for (uint32_t c = 0; chunkDone && c < count; ++c) {
                frames += renderChunks(p, r.bytes.data() + frames * layout.blockAlign, layout, 1);
                chunkDone(context);
            }
            p.audioOutput.heardChunks = r.chunk; // what elapsedFrames goes by
            // The last chunk can run past the song's end; in the example of 1323 frames, only 1000
            // are handed out.
            if (end) frames = std::min<uint64_t>(frames, end->frames - first);
            r.filled = frames * layout.blockAlign;
            r.handedOut = 0;
        }
        const size_t n = std::min(r.filled - r.handedOut, out.size() - written);
        std::memcpy(out.data() + written, r.bytes.data() + r.handedOut, n);
        r.handedOut += n;
        written += n;
    }
    return written;
}

void dropRenderedBytes(Player& p) {
    // r.chunk stays where it is, so rendering goes on after the dropped chunks, not at them.
    p.renderer.filled = p.renderer.handedOut = 0;
}

} // namespace tonvex
