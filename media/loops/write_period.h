// SPDX-License-Identifier: MIT
// The period of a song's DSP writes: the writes that make the notes (key-on, pitch, source,
// volume), taken in the order they were made, and the shortest period their tail repeats with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tonvex {

// Which writes a search takes: key-on and the source number always, pitch and volume when
// they repeat (vibrato and fades make some drivers' never do).
enum class WriteKinds { All, WithoutVolume, WithoutPitch, KeyOnAndSource };
inline constexpr WriteKinds kWriteKindsInTurn[] = {WriteKinds::All, WriteKinds::WithoutVolume,
                                                   WriteKinds::WithoutPitch,
                                                   WriteKinds::KeyOnAndSource};

// A note-making write, and the 10 ms chunk it was made in.
struct NoteWrite {
    uint16_t write; // register byte << 8 | value
    uint32_t chunk;
};

// The writes of `kinds` among the recorded pairs (register byte, value), each chunk's end in
// `frameEnds`. A pitch, source or volume write that stores what the register holds already is
// left out; every key-on counts.
std::vector<NoteWrite> noteWrites(const std::vector<uint8_t>& pairs,
                                  const std::vector<size_t>& frameEnds, WriteKinds kinds);

struct WritePeriod {
    size_t events = 0;       // writes per pass
    size_t tailStart = 0;    // the first write from which the sequence repeats
    double seconds = 0;      // one pass, averaged over every write of the repeating tail
    double startSeconds = 0; // when the tailStart write was made
    double passes = 0;       // passes in the repeating tail
};

// One pass of `events` writes of the repeating tail from `tailStart`, in seconds: the mean over
// every write of the tail, so that a pass that is no whole number of 10 ms chunks comes out
// to a fraction of one. `events` may be any whole multiple of the period found.
double passSeconds(const std::vector<NoteWrite>& writes, size_t tailStart, size_t events);

// The shortest period, with a key-on in each pass, with which the longest tail of `writes`
// repeats at least twice; none when no such tail holds.
std::optional<WritePeriod> findWritePeriod(const std::vector<NoteWrite>& writes);

} // namespace tonvex
