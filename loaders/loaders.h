// The music-file loaders. They run on the user-interface thread, stop playback before they
// change anything, and fail only when the file cannot be opened (then nothing has changed).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "playback/driver.h"
#include "playback/player.h"

namespace tonvex {

// An SPC snapshot: registers at $25, RAM at $100, DSP registers, IPL RAM at $101C0.
bool loadSpcFile(Player& p, const std::string& path);

// A DSP stream file ("DSPS"): RAM and DSP register images, then frames of register writes.
bool loadDspStreamFile(Player& p, const std::string& path);

class FileReader;
// The same from an open reader; `name` becomes loadedFileName. They cannot fail.
void loadSpc(Player& p, FileReader& file, const std::string& name);
void loadDspStream(Player& p, FileReader& file, const std::string& name);

// What a stream file can make the player hold and replay. A frame keeps at most the register
// writes a processor can make in its 10 ms (one per instruction), so replay never works harder
// than the processor would; the pairs past them are passed over. Frames are kept while they
// and their pairs fit in kMaxStreamBytes (some hours of any real recording); the rest of the
// file is not read.
inline constexpr uint32_t kMaxFramePairs = kTimerStepsPerChunk * kInstructionsPerTimerStep;
inline constexpr uint64_t kMaxStreamBytes = uint64_t{128} << 20;

// Chooses the loader by the first four bytes: "DSPS" for a stream, anything else SPC.
bool loadMusicFile(Player& p, const std::string& path);

// "spc" and "dst" (any case, without the dot) pick their loader; anything else goes by content.
bool loadByExtension(Player& p, const std::string& path, const std::string& extension);
// The same for a file in memory named `name`; it cannot fail.
void loadDataByExtension(Player& p, std::span<const uint8_t> bytes, const std::string& name,
                         const std::string& extension);

} // namespace tonvex
