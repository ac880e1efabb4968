// SPDX-License-Identifier: MIT
// The sound module as tests see it: clean states, byte-wise comparison, and what the driver
// does between instruction groups.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cpu/console_machine.h"
#include "cpu/emulation.h"
#include "dsp/dsp_state.h"
#include "playback/player.h"

namespace tonvex::test {

// The player the layer tests work on: one per test program, as those tests poke at "the"
// module and call its layers' functions on it. Tests of the engine use their own Engine's.
Player& livePlayer();
// Its DSP, for the S-DSP's functions.
Dsp& liveDsp();
// Makes `model` the one `p` plays with (as Engine::setSoundModel does), and the console model's
// machine while it plays with that.
void useSoundModel(Player& p, SoundModel model);
ConsoleMachine& consoleMachine(Player& p);
// Closes the live player's output, makes `format` its output format and opens the output.
bool openLiveOutput(const OutputFormat& format);

// The live module, as the tests poke at it.
inline SoundModule& live() {
    return livePlayer().module;
}

// Bytes that differ from one offset to the next and between seeds at every offset.
std::vector<uint8_t> patternBytes(size_t size, uint8_t seed);

// Appends `value` little-endian, four bytes.
void appendWord(std::vector<uint8_t>& bytes, uint32_t value);

template <typename T> std::vector<uint8_t> bytesOf(const T& value) {
    std::vector<uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// Offset of the first byte that differs, or -1 when equal (sizes must match).
long firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// Everything a load may change.
struct PlayerState {
    std::vector<uint8_t> module;
    std::vector<uint8_t> snapshot;
    PlaybackMode playbackMode;
    std::string loadedFileName;
    uint32_t streamPosition;

    static PlayerState capture();
    bool operator==(const PlayerState&) const = default;
};

// What the playback driver does between instruction groups.
void tickTimers(int steps);

// RAM and DSP registers zero (so $F2 selects register $00), IplRam zero, boot ROM off, timers
// off, registers zero with SP = $EF, direct page $0000.
void clearModule();

// The instruction at `pc` in the live module's RAM.
std::string disassembleAt(uint16_t pc);

} // namespace tonvex::test
