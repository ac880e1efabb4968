// SPDX-License-Identifier: MIT
#include "engine/music_load.h"

#include "loaders/file_reader.h"
#include "loaders/loaders.h"
#include "machine/machine.h"
#include "playback/audio_output.h"

namespace tonvex {

// Parsing is handed the player's own snapshot and dspStream, and restartFromSnapshot starts from
// what was parsed, so that order must hold; the mode is stored only after the restart.
PlaybackMode loadMusic(Player& p, FileReader& file, const std::string& name,
                       const std::string& extension) {
    stopPlayback(p);
    resetSoundModule(p);
    const PlaybackMode mode = parseMusicFile(file, extension, p.snapshot, p.dspStream);
    p.loadedFileName = name;
    file.close();
    restartFromSnapshot(p);
    p.playbackMode = mode;
    return mode;
}

} // namespace tonvex
