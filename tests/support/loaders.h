// SPDX-License-Identifier: MIT
// Loading a file by path straight into a player, for the layer tests that work on the live
// player rather than an engine. They go through the engine's own load, and fail only when the
// file cannot be opened (then nothing has changed).
#pragma once

#include <string>

#include "loaders/loaders.h"
#include "playback/player.h"

namespace tonvex {

// "spc" and "dst" (any case, without the dot) pick their parser; anything else goes by content.
bool loadByExtension(Player& p, const std::string& path, const std::string& extension);

bool loadSpcFile(Player& p, const std::string& path);
bool loadDspStreamFile(Player& p, const std::string& path);
// Chooses the parser by the first four bytes: "DSPS" for a stream, anything else SPC.
bool loadMusicFile(Player& p, const std::string& path);

} // namespace tonvex
