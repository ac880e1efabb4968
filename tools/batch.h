// SPDX-License-Identifier: MIT
// A set of songs rendered to a folder, one file per song, several at once; a song that fails
// stops none of the others, and a summary says what became of them.
#pragma once

#include <string>
#include <vector>

#include "media/music_set.h"
#include "tools/render_options.h"

namespace tonvex {

// What the whole batch may claim at once, and what one song is taken to claim beside its
// file's bytes (an engine, buffers, an encoder).
inline constexpr uint64_t kBatchMemoryBudget = uint64_t{1} << 30;
inline constexpr uint64_t kSongBaseCost = uint64_t{16} << 20;

// A song's claim on the budget: its bytes twice (they are read, and a stream's frames are kept
// beside them) and the base.
uint64_t songCost(uint64_t bytes);

// Renders `songs` into options.output, each on an Engine of its own on the pool's threads;
// `unusable` is how many inputs or members were reported already as unusable. Returns the exit
// code.
int renderBatch(const RenderOptions& options, const std::vector<MusicItem>& songs, size_t unusable);

} // namespace tonvex
