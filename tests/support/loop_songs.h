// SPDX-License-Identifier: MIT
// Hand-made songs whose intro, loop and ending are known by construction: a small timer-paced
// driver reads one list of notes, an intro and then a loop (or an end), as game drivers do.
#pragma once

#include <cstdint>
#include <vector>

namespace tonvex::test {

struct SongNote {
    uint8_t voice = 0;  // 0..3
    uint8_t source = 0; // 0: a square wave, 1: a ramp
    uint16_t pitch = 0x1000;
    uint8_t ticks = 10; // until the next note
};

struct LoopSongPlan {
    // Timer 0's target: a tick every target / 8000 s.
    uint8_t timerTarget = 80;
    std::vector<SongNote> intro, loop;
    // After the loop's notes the driver keys every voice off and writes nothing more, instead
    // of going back to the loop.
    bool ends = false;
    // Every tick, voice 0's pitch gets a low bit from a tick counter (1/4096, unheard), so
    // that its pitch writes never repeat with the loop.
    bool vibrato = false;

    double tickSeconds() const { return timerTarget / 8000.0; }
    // When the loop's first note sounds, and one pass (the driver reads its first note on the
    // first tick).
    double introSeconds() const;
    double loopSeconds() const;
};

std::vector<uint8_t> loopSongSpc(const LoopSongPlan& plan);

// A song that writes the DSP as fast as the processor can, for ever.
std::vector<uint8_t> floodingSpc();

} // namespace tonvex::test
