// SPDX-License-Identifier: MIT
#include "support/loaders.h"

#include "engine/music_load.h"
#include "loaders/file_reader.h"

namespace tonvex {

// Opens the file and passes it to the engine's loader; the shortcuts below differ only in the
// extension they give. True means the file was opened, as loadMusic's outcome is not reported
// here.
bool loadByExtension(Player& p, const std::string& path, const std::string& extension) {
    FileReader file;
    if (!file.open(path)) return false;
    loadMusic(p, file, fileNameOf(path), extension);
    return true;
}

bool loadSpcFile(Player& p, const std::string& path) {
    return loadByExtension(p, path, "spc");
}

bool loadDspStreamFile(Player& p, const std::string& path) {
    return loadByExtension(p, path, "dst");
}

bool loadMusicFile(Player& p, const std::string& path) {
    return loadByExtension(p, path, {});
}

} // namespace tonvex
