/*
 * Records DSP register writes through the global dspWriteRecorder hook and lays them out as a
 * stream file. Between start() and stop(), record() collects register and value pairs, and
 * endChunk() marks where each frame ends. streamFile() then writes RAM, registers and the frames.
 */
#include "tools/dsp_stream_recorder.h"

#include <cstddef>

#include "dsp/dsp.h"

namespace tonvex {

namespace {

DspStreamRecorder* activeRecorder = nullptr;

// Least significant byte first: 0x01020304 is stored as 04 03 02 01.
void putWord(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

} // namespace

void DspStreamRecorder::start() {
    stop();
    ramImage_.clear();
    pairs_.clear();
    frameEnds_.clear();
    // Set before the hook, since record() uses activeRecorder unchecked.
    activeRecorder = this;
    dspWriteRecorder = &DspStreamRecorder::record;
}

void DspStreamRecorder::stop() {
    // A recorder that another has replaced must not remove the new one's hook.
    if (activeRecorder != this) return;
    dspWriteRecorder = nullptr;
    activeRecorder = nullptr;
}

void DspStreamRecorder::record(uint8_t registerByte, uint8_t value) {
    activeRecorder->pairs_.push_back(registerByte);
    activeRecorder->pairs_.push_back(value);
}

void DspStreamRecorder::endChunk() {
    if (frameEnds_.empty())
        ramImage_.assign(player.module.SoundRam, player.module.SoundRam + kSoundRamSize);
    frameEnds_.push_back(pairs_.size());
}

std::vector<uint8_t> DspStreamRecorder::streamFile(const Snapshot& snapshot) const {
    std::vector<uint8_t> out = {'D', 'S', 'P', 'S'};
    out.reserve(0x10094 + 4 * (frameEnds_.size() + 1) + pairs_.size());
    putWord(out, 0); // the loader ignores the three spare words
    if (ramImage_.empty())
        out.insert(out.end(), snapshot.ram, snapshot.ram + kSoundRamSize);
    else
        out.insert(out.end(), ramImage_.begin(), ramImage_.end());
    putWord(out, 0);
    out.insert(out.end(), snapshot.dspRegisters.begin(), snapshot.dspRegisters.end());
    putWord(out, 0);
    putWord(out, frameCount() + 1);
    // Ends are byte offsets into pairs_: 4, 4, 10 give frames of 2, 0 and 3 writes.
    size_t begin = 0;
    for (size_t end : frameEnds_) {
        putWord(out, static_cast<uint32_t>((end - begin) / 2));
        out.insert(out.end(), pairs_.begin() + static_cast<std::ptrdiff_t>(begin),
                   pairs_.begin() + static_cast<std::ptrdiff_t>(end));
        begin = end;
    }
    // The extra frame counted above, with no writes.
    putWord(out, 0);
    return out;
}

} // namespace tonvex
