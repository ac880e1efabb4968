// SPDX-License-Identifier: MIT
// What the loop finder keeps of a song's sound: a short-time spectrum in a few bands per 16 ms
// frame (of the 64 ms up to its end), and whether each frame is still. Made as the song renders,
// sample block by block.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tonvex {

inline constexpr uint32_t kFeatureRate = 32000; // the rate the finder renders at, mono
inline constexpr uint32_t kFeatureFrame = 512;  // samples per frame: 16 ms
inline constexpr double kFeatureFrameSeconds = double{kFeatureFrame} / kFeatureRate;
inline constexpr int kFeatureBands = 24;

using BandLevels = std::array<float, kFeatureBands>; // dB, floored

class AudioFeatures {
  public:
    AudioFeatures();
    // Takes the next samples of the song.
    void add(std::span<const int16_t> samples);

    size_t frames() const { return levels_.size(); }
    const BandLevels& levels(size_t frame) const { return levels_[frame]; }
    // Whether the frame's samples stay within a few steps of one value: silence, a held DC or
    // the faintest of tails.
    bool still(size_t frame) const { return still_[frame]; }

    // How far apart frame `a` and the point `b` frames in sound (`b` may fall between frames):
    // the mean difference of their band levels in dB.
    float distance(size_t a, double b) const;

  private:
    void finishFrame();

    std::array<float, kFeatureFrame> window_;
    std::array<int16_t, kFeatureFrame> pending_{};
    size_t pendingCount_ = 0;
    static constexpr size_t kSpanFrames = 4;       // 64 ms of sound behind each frame's levels
    std::array<BandLevels, kSpanFrames> recent_{}; // band energies of the last frames
    std::vector<BandLevels> levels_;
    std::vector<bool> still_;
    std::array<int, kFeatureBands + 1> bandEdges_{}; // FFT bins
};

} // namespace tonvex
