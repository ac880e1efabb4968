// SPDX-License-Identifier: MIT
// The console's 32 kHz stream resampled to the output rate by zita-resampler. At a rate whose
// ratio to 32 kHz has few enough steps its fixed polyphase filter runs, and the state a
// checkpoint keeps is small: an output frame is a function only of the last inputs the filter
// spans and of where the output stands in the ratio's period, so those inputs and the count of
// all inputs rebuild it exactly. Other rates (an odd rate such as 44057 Hz) take its variable
// resampler, whose state cannot be kept.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class Resampler;
class VResampler;

namespace tonvex {

// What rebuilds a fixed-ratio resampler exactly.
struct ResamplerPoint {
    uint64_t consumed = 0;      // inputs taken since the reset
    std::vector<float> history; // the last inputs the filter spans, channels interleaved
};

class ConsoleResampler {
  public:
    ConsoleResampler();
    ~ConsoleResampler();
    ConsoleResampler(const ConsoleResampler&) = delete;
    ConsoleResampler& operator=(const ConsoleResampler&) = delete;

    // Ready to resample blocks of up to `blockFrames` 32 kHz frames to `rate` in `channels` (1:
    // the two averaged first, half the work), nothing of earlier input left. At 32000 Hz none
    // is made (active() false) and the frames pass as they are.
    void setup(uint32_t rate, uint32_t channels, uint32_t blockFrames);
    bool active() const { return fixed_ || variable_; }
    // Starts afresh, the output as soon as the input: no filter delay.
    void reset();
    // Resamples `frames` stereo frames (at most blockFrames) into `out`, room for `room` frames
    // of the channels set up; the frames made.
    uint32_t process(const int16_t* in, uint32_t frames, float* out, uint32_t room);

    // Whether keep/rebuild work: the fixed-ratio form only.
    bool restorable() const { return fixed_ != nullptr; }
    // Floats a ResamplerPoint's history takes.
    size_t historySize() const { return size_t{channels_} * span_; }
    // `to`'s history reserved with historySize(): keeping allocates nothing.
    void keep(ResamplerPoint& to) const;
    void rebuild(const ResamplerPoint& from);

  private:
    uint32_t runFixed(Resampler& r, float* in, uint32_t frames, float* out, uint32_t room);

    std::unique_ptr<Resampler> fixed_;
    std::unique_ptr<VResampler> variable_;
    std::unique_ptr<Resampler> halving_; // before the variable one below 2000 Hz
    uint32_t channels_ = 2;
    uint32_t span_ = 0;   // inputs an output frame depends on
    uint32_t period_ = 1; // inputs after which the phases repeat
    uint64_t consumed_ = 0;
    // The last span_ inputs, then room for a block, channels interleaved.
    std::vector<float> input_;
    std::vector<float> halved_;
};

} // namespace tonvex
