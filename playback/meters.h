// SPDX-License-Identifier: MIT
// What the voice meters show: for each 10 ms chunk, each voice's level and what it is, and the
// mix's peak left and right, taken as the chunk is rendered and kept with the buffer that
// carries it, so that a reader can show the chunk being heard rather than the one being
// rendered up to a second ahead.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/sound_module.h"

namespace tonvex {

enum MeterFlag : uint8_t {
    kMeterKeyedOn = 1, // keyed on during the chunk
    kMeterEcho = 2,
    kMeterNoise = 4,
    kMeterPitchMod = 8,
};

struct VoiceMeter {
    uint16_t level = 0; // 65535: a full-scale sample at full volume and envelope
    uint8_t source = 0; // the source number it plays
    uint8_t flags = 0;  // MeterFlag
};

struct ChunkMeters {
    VoiceMeter voices[kVoiceCount];
    uint16_t left = 0, right = 0; // the mix's peak magnitude, 65535 full scale
};

// One chunk's meters, written by the thread that renders it and read by any other without a
// lock: each value is one atomic word.
class ChunkMeterSlot {
  public:
    void store(const ChunkMeters& meters);
    ChunkMeters load() const;

  private:
    std::atomic<uint32_t> voices_[kVoiceCount] = {};
    std::atomic<uint32_t> master_{0};
};

// The mix's peaks left and right into `meters`, from the `frames` frames of `pcm` in `format`.
// The voices come from the model (ModelCore::measureVoices).
void measurePeaks(ChunkMeters& meters, const uint8_t* pcm, uint32_t frames,
                  const OutputFormat& format);

// Combines `next` into `into`: the highest levels, the flags of both, the later source.
void combineMeters(ChunkMeters& into, const ChunkMeters& next);

} // namespace tonvex
