// SPDX-License-Identifier: MIT
// Records what the processor writes to the S-DSP while an SPC file renders, as a DSP stream:
// one frame per 10 ms chunk, every dspWrite in order (the byte at $F2, the value).
#pragma once

#include <cstdint>
#include <vector>

#include "dsp/dsp_registers.h"

namespace tonvex {

struct Player;

class DspStreamRecorder {
  public:
    DspStreamRecorder() = default;
    DspStreamRecorder(const DspStreamRecorder&) = delete;
    DspStreamRecorder& operator=(const DspStreamRecorder&) = delete;
    ~DspStreamRecorder() { stop(); }

    // Starts catching the DSP writes of `player`'s loaded file; one recorder per player at a
    // time. Engine::recordDspStream starts and stops it.
    void start(Player& player);
    void stop();
    // Closes the frame of the chunk just rendered.
    void endChunk();

    uint32_t frameCount() const { return static_cast<uint32_t>(frameEnds_.size()); }
    // The writes so far, register byte and value in turn, and where each chunk's frame ends in
    // them: for readers of the writes themselves (the loop finder).
    const std::vector<uint8_t>& pairs() const { return pairs_; }
    const std::vector<size_t>& frameEnds() const { return frameEnds_; }

    // The stream file: a RAM image, the loaded snapshot's DSP register image, the recorded frames
    // and one empty frame. The RAM image is the RAM as the first chunk left it: what the first mix
    // decoded from. It is the snapshot's RAM plus whatever the driver's start-up wrote in its first
    // 10 ms, typically the sample directory, which a stream has no other way to carry. The empty
    // frame is there because the chunk in which a stream runs out sounds its restored starting
    // state: with it every recorded chunk is heard once per pass, and the stream renders like the
    // SPC file for the whole recorded length.
    std::vector<uint8_t> streamFile() const;

  private:
    static void record(void* recorder, uint8_t registerByte, uint8_t value);

    Player* player_ = nullptr;      // while recording
    std::vector<uint8_t> ramImage_; // taken at the end of the first chunk
    std::vector<uint8_t> snapshotRam_ = std::vector<uint8_t>(kSoundRamSize);
    DspRegisterFile snapshotDsp_{};
    std::vector<uint8_t> pairs_;
    std::vector<size_t> frameEnds_; // end of each frame in pairs_
};

} // namespace tonvex
