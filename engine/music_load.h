// SPDX-License-Identifier: MIT
// The one load: whatever opens a music file (the engine's doors, the tests' loaders) comes here.
#pragma once

#include <string>

#include "playback/player.h"

namespace tonvex {

class FileReader;

// Stops playback, resets the machine, parses `file` by `extension` (see parseMusicFile) and
// starts the module from what it held; loadedFileName becomes `name`. Returns the kind parsed.
PlaybackMode loadMusic(Player& p, FileReader& file, const std::string& name,
                       const std::string& extension);

} // namespace tonvex
