// SPDX-License-Identifier: MIT
#include "playback/console_resampler.h"

#include <zita-resampler/resampler.h>
#include <zita-resampler/vresampler.h>

#include <algorithm>
#include <climits>
#include <numeric>

namespace tonvex {

namespace {

constexpr uint32_t kInputRate = 32000;

// Half the filter's taps at rates above 32 kHz (more below, in proportion): flat to 80% of the
// narrower of the two bands, 3 dB down at 90% (where the console's own interpolation has
// taken the treble well down already), over 110 dB down from 110% of it on. 48 a side would
// be flat to 90% for half as much work again.
constexpr unsigned kHalfLength = 32;

// Feeds `frames` inputs (zeros when `in` is none) and takes the outputs (dropped when `out` is
// none); the outputs made.
template <class Filter>
uint32_t feed(Filter& filter, float* in, uint32_t frames, float* out, uint32_t room) {
    filter.inp_count = frames;
    filter.inp_data = in;
    filter.out_count = out ? room : UINT_MAX;
    filter.out_data = out;
    filter.process();
    return out ? room - filter.out_count : 0;
}

// Zeros as long as the filter's delay, so that the output stands where the input does.
template <class Filter> uint32_t prime(Filter& filter) {
    const uint32_t zeros = static_cast<uint32_t>(filter.inpsize() / 2 - 1);
    filter.reset();
    feed(filter, nullptr, zeros, nullptr, 0);
    return zeros;
}

} // namespace

ConsoleResampler::ConsoleResampler() = default;
ConsoleResampler::~ConsoleResampler() = default;

void ConsoleResampler::setup(uint32_t rate, uint32_t channels, uint32_t blockFrames) {
    fixed_.reset();
    variable_.reset();
    halving_.reset();
    channels_ = channels == 1 ? 1 : 2;
    span_ = 0;
    period_ = 1;
    if (rate != kInputRate) {
        auto fixed = std::make_unique<Resampler>();
        if (fixed->setup(kInputRate, rate, channels_, kHalfLength) == 0) {
            span_ = static_cast<uint32_t>(fixed->inpsize());
            period_ = kInputRate / std::gcd(rate, kInputRate);
            fixed_ = std::move(fixed);
        } else {
            // Too many steps in the ratio, or a rate so low that it is reached in two.
            double ratio = static_cast<double>(rate) / kInputRate;
            if (16 * ratio < 1) {
                halving_ = std::make_unique<Resampler>();
                if (halving_->setup(kInputRate, kInputRate / 2, channels_, kHalfLength) != 0)
                    halving_.reset();
                ratio *= 2;
            }
            variable_ = std::make_unique<VResampler>();
            if (variable_->setup(ratio, channels_, kHalfLength) != 0) {
                variable_.reset();
                halving_.reset();
            }
        }
    }
    input_.assign(channels_ * (size_t{span_} + blockFrames), 0.0f);
    halved_.assign(halving_ ? channels_ * (size_t{blockFrames} / 2 + 2) : 0, 0.0f);
    reset();
}

void ConsoleResampler::reset() {
    std::fill(input_.begin(), input_.end(), 0.0f);
    consumed_ = fixed_ ? prime(*fixed_) : 0;
    if (halving_) prime(*halving_);
    if (variable_) prime(*variable_);
}

uint32_t ConsoleResampler::process(const int16_t* samples, uint32_t frames, float* out,
                                   uint32_t room) {
    const bool passing = !active();
    float* in = passing ? out : input_.data() + channels_ * size_t{span_};
    if (channels_ == 2) {
        for (uint32_t i = 0; i < 2 * frames; ++i)
            in[i] = samples[i] * (1.0f / 32768);
    } else {
        for (uint32_t i = 0; i < frames; ++i)
            in[i] = (samples[2 * i] + samples[2 * i + 1]) * (0.5f / 32768);
    }
    if (passing) return frames;
    if (fixed_) {
        const uint32_t made = feed(*fixed_, in, frames, out, room);
        consumed_ += frames;
        std::copy(input_.begin() + channels_ * size_t{frames},
                  input_.begin() + channels_ * (size_t{frames} + span_), input_.begin());
        return made;
    }
    if (halving_) {
        frames = feed(*halving_, in, frames, halved_.data(), uint32_t(halved_.size() / channels_));
        in = halved_.data();
    }
    return feed(*variable_, in, frames, out, room);
}

void ConsoleResampler::keep(ResamplerPoint& to) const {
    to.consumed = consumed_;
    to.history.assign(input_.begin(), input_.begin() + historySize());
}

// After a reset the filter reads span_ inputs before its first output, then moves on by the
// ratio: where it stands depends only on the count of inputs, in steps of the period. So
// zeros to the same point in the period and then the last inputs leave it as it was.
void ConsoleResampler::rebuild(const ResamplerPoint& from) {
    if (!fixed_ || from.history.size() != historySize()) return;
    const uint64_t lead = from.consumed >= span_ ? (from.consumed - span_) % period_ : 0;
    const auto kept = static_cast<uint32_t>(std::min<uint64_t>(from.consumed, span_));
    std::copy(from.history.begin(), from.history.end(), input_.begin());
    fixed_->reset();
    feed(*fixed_, nullptr, static_cast<uint32_t>(lead), nullptr, 0);
    feed(*fixed_, input_.data() + channels_ * size_t{span_ - kept}, kept, nullptr, 0);
    consumed_ = from.consumed;
}

} // namespace tonvex
