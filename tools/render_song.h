// SPDX-License-Identifier: MIT
// One song to one audio file (or standard output), with an optional DSP stream recorded beside
// it; what became of it, for the caller to report.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "media/music_set.h"
#include "media/spc_tag.h"
#include "tools/render_options.h"

namespace tonvex {

struct SongJob {
    MusicItem item;
    std::string output;     // a file, or "-"
    std::string recordPath; // empty: no DSP stream recorded
};

struct SongOutcome {
    bool rendered = false;
    bool unloadable = false; // the song itself could not be loaded
    bool badArguments = false;
    bool rawImage = false; // an SPC file without its header text, loaded all the same
    std::string reason;    // why it failed, with the file it concerns
    uint64_t frames = 0;   // rendered
};

// Told the frames done so far of `total`; returns false to stop the song (it then fails and
// leaves no file).
using SongProgress = std::function<bool(uint64_t done, uint64_t total)>;

SongOutcome renderSong(const RenderOptions& options, const SongJob& job,
                       const SongProgress& progress);

// "demo.spc -> demo.flac: 1:08, FLAC 32000 Hz 16-bit stereo".
std::string doneLine(const RenderOptions& options, const SongJob& job, uint64_t frames);

// The warning for an outcome's raw image, "path: no SPC header; loaded as a raw image".
std::string rawImageWarning(const MusicItem& item);

// Prints "tonvex-render: `reason`"; returns kExitFailure.
int reportFailure(const std::string& reason);

// "path: why" for an item the engine did not load, from the engine's `error`: the system's
// reason where the file itself cannot be read.
std::string unloadableReason(const MusicItem& item, const std::string& error);

// A song that cannot be loaded: our line with the reason, then the player's own words for it.
// Returns kExitFailure.
int unableToLoad(const MusicItem& item, const std::string& reason);

} // namespace tonvex
