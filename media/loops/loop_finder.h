// SPDX-License-Identifier: MIT
// Finds how a song goes on by playing it: whether it loops (an intro, then one pass repeated
// for ever) or ends, measured, never guessed. The loop's length comes from the DSP writes that
// make the notes, checked against the sound one loop later; the intro from the sound.
#pragma once

#include <stop_token>
#include <string>

namespace tonvex {

class Engine;

struct LoopReport {
    enum class Outcome { Loops, Ends, Unknown };
    Outcome outcome = Outcome::Unknown;
    double introSeconds = 0;  // Loops: before the first pass
    double lengthSeconds = 0; // Loops: one pass
    double endsSeconds = 0;   // Ends: where the music stops
    double confidence = 0;    // 0 to 1; 0 for Unknown
    std::string reason;       // Unknown: why neither holds
};

// Long enough for two passes of the longest loops.
inline constexpr double kLoopSearchSeconds = 600;

// Plays the engine's loaded song from its start, silently and as fast as it goes, under the
// engine's sound model (the models' tempos differ a little), for up to `seconds`, and reports
// what it found. Leaves the engine at the start of the song in its output format, without a
// song end. The output must be closed. `stop` ends it early, as Unknown.
LoopReport findLoop(Engine& engine, std::stop_token stop = {}, double seconds = kLoopSearchSeconds);

// "intro 0:06.2, loop 1:16.0", "ends 2:03.5" or "unknown (why)".
std::string describeLoop(const LoopReport& report);

} // namespace tonvex
