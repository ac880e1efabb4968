// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstring>

#include "core/dsp_stream_format.h"
#include "core/sound_module.h"
#include "loaders/file_reader.h"
#include "loaders/loaders.h"
#include "machine/machine.h"

namespace tonvex {

namespace {

// Walks the frame area front to back through a fixed window, so that a stream of many small
// frames costs few reads. Past the end of the file every take comes up short.
class FrameCursor {
  public:
    FrameCursor(FileReader& file, uint64_t offset) : file_(file), offset_(offset) {}

    uint64_t remaining() const { return file_.size() > offset_ ? file_.size() - offset_ : 0; }

    // Copies up to `size` bytes; returns how many the file still held.
    size_t take(uint8_t* destination, size_t size) {
        size_t done = 0;
        while (done < size) {
            if (head_ == filled_) {
                filled_ = file_.readAt(offset_, window_, sizeof window_);
                head_ = 0;
                if (filled_ == 0) break;
            }
            const size_t n = std::min(size - done, filled_ - head_);
            std::memcpy(destination + done, window_ + head_, n);
            head_ += n;
            offset_ += n;
            done += n;
        }
        return done;
    }

    // Passes over `size` bytes; false when the file ends first.
    bool skip(uint64_t size) {
        const size_t buffered = filled_ - head_;
        if (size <= buffered) {
            head_ += static_cast<size_t>(size);
        } else {
            head_ = filled_ = 0;
        }
        offset_ += size;
        return offset_ <= file_.size();
    }

    bool takeWord(uint32_t& value) {
        uint8_t b[dst::kWordSize];
        if (take(b, sizeof b) != sizeof b) return false;
        value = dst::loadWord(b);
        return true;
    }

  private:
    FileReader& file_;
    uint64_t offset_; // file offset of the next byte handed out
    uint8_t window_[65536];
    size_t head_ = 0;
    size_t filled_ = 0;
};

// A count is only a claim: frames and pairs are kept as far as the file actually holds them,
// and nothing is reserved for a count before its bytes have been seen. A pair needs both bytes.
// Within the limits of loaders.h: pairs past a frame's kMaxFramePairs are passed over, and once
// the frames kept would outgrow kMaxStreamBytes the rest of the file is not read.
void readFrames(FileReader& file, uint32_t claimedFrames, DspStream& stream) {
    FrameCursor cursor(file, dst::kFramesOffset);
    uint64_t held = 0;
    for (uint32_t f = 0; f < claimedFrames; ++f) {
        uint32_t claimedPairs = 0;
        if (!cursor.takeWord(claimedPairs)) break;
        const uint64_t present =
            std::min<uint64_t>(claimedPairs, cursor.remaining() / dst::kPairSize);
        const uint32_t kept = static_cast<uint32_t>(std::min<uint64_t>(present, kMaxFramePairs));
        held += sizeof(DspWriteFrame) + dst::kPairSize * uint64_t{kept};
        if (held > kMaxStreamBytes) break;
        DspWriteFrame& frame = stream.frames.emplace_back();
        frame.pairs.resize(dst::kPairSize * size_t{kept});
        frame.pairCount = static_cast<uint32_t>(
            cursor.take(frame.pairs.data(), frame.pairs.size()) / dst::kPairSize);
        if (present < claimedPairs || !cursor.skip(dst::kPairSize * (present - kept))) break;
    }
}

uint32_t claimedFrameCount(FileReader& file) {
    uint8_t count[dst::kWordSize] = {};
    file.readAt(dst::kFrameCountOffset, count, sizeof count);
    return dst::loadWord(count);
}

} // namespace

std::string dspStreamProblem(FileReader& file) {
    if (file.size() < dst::kFramesOffset)
        return "a DSP stream file too short for its RAM and DSP images";
    // The frames readFrames keeps, walked without keeping them.
    FrameCursor cursor(file, dst::kFramesOffset);
    const uint32_t claimedFrames = claimedFrameCount(file);
    uint64_t held = 0;
    for (uint32_t f = 0; f < claimedFrames; ++f) {
        uint32_t pairs = 0;
        if (!cursor.takeWord(pairs)) return "a DSP stream file whose frames run past its end";
        held += sizeof(DspWriteFrame) + dst::kPairSize * uint64_t{std::min(pairs, kMaxFramePairs)};
        if (held > kMaxStreamBytes) return {}; // what follows is never read
        if (!cursor.skip(dst::kPairSize * uint64_t{pairs}))
            return "a DSP stream file whose frames run past its end";
    }
    return {};
}

void parseDspStream(FileReader& file, Snapshot& s, DspStream& stream) {
    // A file that ends early leaves the rest of the images as they were.
    file.readAt(dst::kRamOffset, s.ram, kSoundRamSize);
    file.readAt(dst::kDspOffset, s.dspRegisters.data(), kDspRegisterCount);
    // A file too short to hold the frame count has no frames.
    const uint32_t claimedFrames = claimedFrameCount(file);
    stream = DspStream{};
    readFrames(file, claimedFrames, stream);
}

} // namespace tonvex
