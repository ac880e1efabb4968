// A batch's song in a copy of this program, for as long as the engine holds one module per
// process: the copy renders the one song and reports on a pipe (its --progress-fd) how far it
// is and how it ended.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/render_song.h"

namespace tonvex {

struct WorkerReport {
    std::atomic<uint64_t> done{0}, total{0}; // frames, as the copy last reported them
};

// Runs `program` with `arguments` + the song; waits for it, killing it once `stop` is set. The
// outcome's reason says why it failed (also when it could not start or died).
SongOutcome runWorkerProcess(const std::string& program, const std::vector<std::string>& arguments,
                             const SongJob& job, WorkerReport& report,
                             const std::atomic<bool>& stop);

// The copy's side: renders the song of `options` and reports to options.progressFd; returns the
// exit code.
int serveAsWorker(const RenderOptions& options, const SongJob& job);

} // namespace tonvex
