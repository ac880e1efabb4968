// The emulation as it stood before a buffer's first chunk was rendered, kept with the buffer:
// a mute can then render again, from where the device is, what is queued and not heard yet.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cpu/console_machine.h"
#include "cpu/emulation.h"
#include "playback/driver.h"

namespace tonvex {

struct Player;

struct RenderCheckpoint {
    static constexpr uint64_t kNone = UINT64_MAX;
    uint64_t chunk = kNone; // the song's chunk it stands before
    Emulation emulation;
    uint32_t streamPosition = 0;
    IdleCheckPacing pacing;
    // The console model's machine and its output stage's samples not handed out yet; made on
    // the user-interface thread before playback starts under that model.
    std::unique_ptr<ConsoleMachine> console;
    std::vector<float> consolePending;
    uint32_t consolePendingStart = 0;
    uint32_t consolePendingEnd = 0;
    uint32_t consoleRestarts = 0;
};

// Makes room for what the current model needs; user-interface thread, playback stopped.
void prepareCheckpoint(const Player& p, RenderCheckpoint& checkpoint);
// Keeps the emulation standing before `chunk`. Allocates nothing once prepared.
void saveCheckpoint(const Player& p, RenderCheckpoint& checkpoint, uint64_t chunk);
// The emulation back as it was kept (the console model's resampler starts afresh).
void restoreCheckpoint(Player& p, const RenderCheckpoint& checkpoint);

} // namespace tonvex
