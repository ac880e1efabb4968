// SPDX-License-Identifier: MIT
#include "media/loops/audio_features.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace tonvex {

namespace {

constexpr float kFloorDb = 10; // a band this low is a few steps of the 16-bit PCM: silent
constexpr float kRangeDb = 40; // of a frame's bands that a distance looks at
constexpr int kStillSpan = 32; // steps of 16-bit PCM a still frame may move within: -60 dB

// In place, radix 2; `x.size()` a power of two.
void fft(std::span<std::complex<float>> x) {
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        const float angle = -2 * std::numbers::pi_v<float> / static_cast<float>(length);
        const std::complex<float> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += length) {
            std::complex<float> w(1, 0);
            for (size_t k = 0; k < length / 2; ++k) {
                const std::complex<float> u = x[i + k], v = x[i + k + length / 2] * w;
                x[i + k] = u + v;
                x[i + k + length / 2] = u - v;
                w *= step;
            }
        }
    }
}

} // namespace

AudioFeatures::AudioFeatures() {
    for (size_t i = 0; i < kFeatureFrame; ++i)
        window_[i] = 0.5f - 0.5f * std::cos(2 * std::numbers::pi_v<float> * static_cast<float>(i) /
                                            kFeatureFrame);
    // Bands spaced evenly in log frequency from 80 Hz to half the rate.
    const double low = 80, high = kFeatureRate / 2.0, binHz = double{kFeatureRate} / kFeatureFrame;
    for (int b = 0; b <= kFeatureBands; ++b) {
        const double hz = low * std::pow(high / low, static_cast<double>(b) / kFeatureBands);
        bandEdges_[b] = static_cast<int>(std::lround(hz / binHz));
    }
    for (int b = 1; b <= kFeatureBands; ++b)
        bandEdges_[b] = std::max(bandEdges_[b], bandEdges_[b - 1] + 1);
}

void AudioFeatures::add(std::span<const int16_t> samples) {
    for (int16_t s : samples) {
        pending_[pendingCount_++] = s;
        if (pendingCount_ == kFeatureFrame) finishFrame();
    }
}

void AudioFeatures::finishFrame() {
    pendingCount_ = 0;
    const auto [low, high] = std::minmax_element(pending_.begin(), pending_.end());
    still_.push_back(*high - *low <= kStillSpan);
    std::array<std::complex<float>, kFeatureFrame> x;
    for (size_t i = 0; i < kFeatureFrame; ++i)
        x[i] = {static_cast<float>(pending_[i]) * window_[i], 0};
    fft(x);
    BandLevels& energies = recent_[levels_.size() % kSpanFrames];
    for (int b = 0; b < kFeatureBands; ++b) {
        float energy = 0;
        const int end = std::min<int>(bandEdges_[b + 1], kFeatureFrame / 2);
        for (int k = bandEdges_[b]; k < end; ++k)
            energy += std::norm(x[k]);
        energies[b] = energy / static_cast<float>(std::max(1, end - bandEdges_[b]));
    }
    // Levels over the frame and the ones before it: a driver's writes land on a 10 ms grid,
    // so a note starts up to 10 ms apart from one pass to the next.
    BandLevels levels;
    for (int b = 0; b < kFeatureBands; ++b) {
        float energy = 0;
        for (const BandLevels& e : recent_)
            energy += e[b];
        levels[b] =
            std::max(kFloorDb, 10 * std::log10(energy / (kFeatureFrame * kSpanFrames) + 1e-9f));
    }
    levels_.push_back(levels);
}

float AudioFeatures::distance(size_t a, double b) const {
    const size_t low = static_cast<size_t>(b);
    const size_t high = std::min(low + 1, levels_.size() - 1);
    const float part = static_cast<float>(b - static_cast<double>(low));
    BandLevels at;
    float loudest = kFloorDb;
    for (int k = 0; k < kFeatureBands; ++k) {
        at[k] = levels_[low][k] * (1 - part) + levels_[high][k] * part;
        loudest = std::max({loudest, at[k], levels_[a][k]});
    }
    // Bands far below the loudest are mostly noise in dB: they count from that floor on.
    const float floor = loudest - kRangeDb;
    float sum = 0;
    for (int k = 0; k < kFeatureBands; ++k)
        sum += std::abs(std::max(levels_[a][k], floor) - std::max(at[k], floor));
    return sum / kFeatureBands;
}

} // namespace tonvex
