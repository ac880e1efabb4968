#include "playback/render_checkpoint.h"

#include <soxr.h>

#include "playback/player.h"

namespace tonvex {

void prepareCheckpoint(const Player& p, RenderCheckpoint& checkpoint) {
    checkpoint.chunk = RenderCheckpoint::kNone;
    if (p.soundModel != SoundModel::Console || !p.console) return;
    if (!checkpoint.console) checkpoint.console = std::make_unique<ConsoleMachine>();
    checkpoint.consolePending.reserve(p.consoleOutput ? p.consoleOutput->pending.capacity() : 0);
}

void saveCheckpoint(const Player& p, RenderCheckpoint& checkpoint, uint64_t chunk) {
    const bool console = p.soundModel == SoundModel::Console;
    if (console && !(p.console && p.consoleOutput && checkpoint.console)) {
        checkpoint.chunk = RenderCheckpoint::kNone;
        return;
    }
    checkpoint.emulation = p;
    checkpoint.streamPosition = p.streamPosition;
    checkpoint.pacing = p.pacing;
    if (console) {
        *checkpoint.console = *p.console;
        const ConsoleOutput& output = *p.consoleOutput;
        checkpoint.consolePending.assign(output.pending.begin(), output.pending.end());
        checkpoint.consolePendingStart = output.pendingStart;
        checkpoint.consolePendingEnd = output.pendingEnd;
        checkpoint.consoleRestarts = output.restarts;
    }
    checkpoint.chunk = chunk;
}

void restoreCheckpoint(Player& p, const RenderCheckpoint& checkpoint) {
    static_cast<Emulation&>(p) = checkpoint.emulation;
    p.streamPosition = checkpoint.streamPosition;
    p.pacing = checkpoint.pacing;
    if (p.soundModel != SoundModel::Console || !p.console || !checkpoint.console) return;
    *p.console = *checkpoint.console;
    p.consoleDsp = &p.console->dsp;
    ConsoleOutput& output = *p.consoleOutput;
    output.pending.assign(checkpoint.consolePending.begin(), checkpoint.consolePending.end());
    output.pendingStart = checkpoint.consolePendingStart;
    output.pendingEnd = checkpoint.consolePendingEnd;
    output.restarts = checkpoint.consoleRestarts;
    if (output.resampler) soxr_clear(output.resampler);
}

} // namespace tonvex
