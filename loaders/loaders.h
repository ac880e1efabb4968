// SPDX-License-Identifier: MIT
// The music-file parsers. They fill the snapshot (and the stream) from a file and change nothing
// else: stopping playback, resetting the machine and starting from the file are the load's
// (engine/music_load.h). They cannot fail: bytes the file does not hold keep what was there;
// what is no music file at all is told by notMusicReason before anything is parsed.
#pragma once

#include <cstdint>
#include <string>

#include "machine/machine.h"
#include "playback/driver.h"
#include "playback/player.h"

namespace tonvex {

class FileReader;

// The text an SPC file begins with. A file without it loads all the same when it holds a whole
// snapshot (kSpcSnapshotBytes), but is seldom music.
inline constexpr char kSpcHeaderText[] = "SNES-SPC700 Sound File Data";
inline constexpr uint64_t kSpcSnapshotBytes = 0x10200;

// An SPC snapshot: registers at $25, RAM at $100, DSP registers, IPL RAM at $101C0.
void parseSpc(FileReader& file, Snapshot& s);

// A DSP stream file ("DSPS"): RAM and DSP register images, then frames of register writes.
void parseDspStream(FileReader& file, Snapshot& s, DspStream& stream);

// What a stream file can make the player hold and replay. A frame keeps at most the register
// writes a processor can make in its 10 ms (one per instruction), so replay never works harder
// than the processor would; the pairs past them are passed over. Frames are kept while they
// and their pairs fit in kMaxStreamBytes (some hours of any real recording); the rest of the
// file is not read.
inline constexpr uint32_t kMaxFramePairs = kTimerStepsPerChunk * kInstructionsPerTimerStep;
inline constexpr uint64_t kMaxStreamBytes = uint64_t{128} << 20;

// Why `file` holds no music file of the kind `extension` picks (see parseMusicFile), or empty
// when it is one: an SPC file begins with its header text or holds a whole snapshot, a stream
// holds its images and every frame it announces. Reads only the sizes and counts.
std::string notMusicReason(FileReader& file, const std::string& extension);
std::string spcFileProblem(FileReader& file);
std::string dspStreamProblem(FileReader& file);

// "spc" and "dst" (any case, with or without the dot) pick their parser; anything else goes by
// the first four bytes: "DSPS" for a stream, anything else SPC. Returns which it parsed.
PlaybackMode parseMusicFile(FileReader& file, const std::string& extension, Snapshot& s,
                            DspStream& stream);

} // namespace tonvex
