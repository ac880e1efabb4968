// SPDX-License-Identifier: MIT
#include "playback/meters.h"

#include <algorithm>
#include <cstdlib>

namespace tonvex {

// Packs one chunk's meters into atomic words for another thread, unpacks them, finds the mix's
// peaks and merges the meters of successive chunks. store and load must agree on the layout: level
// in the low 16 bits, source in the next 8, flags in the top 8, so level 0x1234, source 5 and
// flags 3 travel as 0x03051234. The words are relaxed and independent, so a load that overlaps a
// store can mix values of two chunks.
void ChunkMeterSlot::store(const ChunkMeters& meters) {
    for (int v = 0; v < kVoiceCount; ++v) {
        const VoiceMeter& m = meters.voices[v];
        voices_[v].store(uint32_t{m.level} | uint32_t{m.source} << 16 | uint32_t{m.flags} << 24,
                         std::memory_order_relaxed);
    }
    master_.store(uint32_t{meters.left} | uint32_t{meters.right} << 16, std::memory_order_relaxed);
}

ChunkMeters ChunkMeterSlot::load() const {
    ChunkMeters meters;
    for (int v = 0; v < kVoiceCount; ++v) {
        const uint32_t word = voices_[v].load(std::memory_order_relaxed);
        meters.voices[v] = VoiceMeter{uint16_t(word), uint8_t(word >> 16), uint8_t(word >> 24)};
    }
    const uint32_t master = master_.load(std::memory_order_relaxed);
    meters.left = uint16_t(master);
    meters.right = uint16_t(master >> 16);
    return meters;
}

void measurePeaks(ChunkMeters& meters, const uint8_t* pcm, uint32_t frames,
                  const OutputFormat& format) {
    int32_t peaks[2] = {0, 0};
    const uint32_t channels = format.channels;
    for (uint32_t i = 0; i < frames * channels; ++i) {
        // Brings 8-bit samples, unsigned around 128, to the 16-bit range: 0 becomes -32768 and 255
        // becomes 32512.
        const int32_t value = format.bitsPerSample == 16
                                  ? int32_t(int16_t(pcm[2 * i] | pcm[2 * i + 1] << 8))
                                  : (int32_t(pcm[i]) - 128) * 256;
        int32_t& peak = peaks[channels == 2 ? i & 1 : 0];
        peak = std::max(peak, std::abs(value));
    }
    if (channels == 1) peaks[1] = peaks[0];
    // Doubling takes 32767 to 65534; -32768 gives 65536, which would wrap to 0 in 16 bits without
    // the limit.
    meters.left = uint16_t(std::min(65535, peaks[0] * 2));
    meters.right = uint16_t(std::min(65535, peaks[1] * 2));
}

void combineMeters(ChunkMeters& into, const ChunkMeters& next) {
    for (int v = 0; v < kVoiceCount; ++v) {
        into.voices[v].level = std::max(into.voices[v].level, next.voices[v].level);
        into.voices[v].flags |= next.voices[v].flags;
        // Not a maximum: `next` must be the later chunk for this to hold.
        into.voices[v].source = next.voices[v].source;
    }
    into.left = std::max(into.left, next.left);
    into.right = std::max(into.right, next.right);
}

} // namespace tonvex
