// SPDX-License-Identifier: MIT
#include "engine/dsp_stream_recorder.h"

#include <cstddef>
#include <cstring>

#include "core/dsp_stream_format.h"
#include "playback/player.h"

namespace tonvex {

namespace {

// Collects DSP writes in memory and lays them out as a stream file. start hooks the static record
// function into the player, which then adds two bytes to pairs_ per write, and endChunk marks
// where a chunk's bytes end. streamFile turns the marks into frames, each a word with the number
// of pairs and then the pairs. stop unhooks the player but keeps what was recorded, so the file
// can be built afterwards.
void appendWord(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t word[dst::kWordSize];
    dst::storeWord(word, value);
    out.insert(out.end(), word, word + sizeof word);
}

} // namespace

void DspStreamRecorder::start(Player& player) {
    stop();
    player_ = &player;
    ramImage_.clear();
    pairs_.clear();
    frameEnds_.clear();
    snapshotRam_.assign(player.snapshot.ram, player.snapshot.ram + kSoundRamSize);
    snapshotDsp_ = player.snapshot.dspRegisters;
    player.dspWriteRecorder = {&DspStreamRecorder::record, this};
}

void DspStreamRecorder::stop() {
    // Unhooks only itself: a recorder started later on the same player has put its own context
    // there and stays.
    if (player_ && player_->dspWriteRecorder.context == this) player_->dspWriteRecorder = {};
    player_ = nullptr;
}

void DspStreamRecorder::record(void* recorder, uint8_t registerByte, uint8_t value) {
    std::vector<uint8_t>& pairs = static_cast<DspStreamRecorder*>(recorder)->pairs_;
    pairs.push_back(registerByte);
    pairs.push_back(value);
}

void DspStreamRecorder::endChunk() {
    if (frameEnds_.empty() && player_)
        ramImage_.assign(player_->module.SoundRam, player_->module.SoundRam + kSoundRamSize);
    frameEnds_.push_back(pairs_.size());
}

std::vector<uint8_t> DspStreamRecorder::streamFile() const {
    // The spare words stay zero.
    std::vector<uint8_t> out(dst::kFramesOffset, 0);
    out.reserve(out.size() + dst::kWordSize * (frameEnds_.size() + 1) + pairs_.size());
    std::memcpy(out.data(), dst::kMagic, sizeof dst::kMagic);
    // Until the first chunk has ended there is no RAM image, and the snapshot's RAM takes its
    // place.
    std::memcpy(out.data() + dst::kRamOffset,
                ramImage_.empty() ? snapshotRam_.data() : ramImage_.data(), kSoundRamSize);
    std::memcpy(out.data() + dst::kDspOffset, snapshotDsp_.data(), kDspRegisterCount);
    dst::storeWord(out.data() + dst::kFrameCountOffset, frameCount() + 1);
    size_t begin = 0;
    for (size_t end : frameEnds_) {
        // The ends are byte offsets into pairs_: 4, 4 and 10 give frames of 2, 0 and 3 pairs.
        // Writes after the last endChunk belong to no frame and are left out.
        appendWord(out, static_cast<uint32_t>((end - begin) / dst::kPairSize));
        out.insert(out.end(), pairs_.begin() + static_cast<std::ptrdiff_t>(begin),
                   pairs_.begin() + static_cast<std::ptrdiff_t>(end));
        begin = end;
    }
    appendWord(out, 0);
    return out;
}

} // namespace tonvex
