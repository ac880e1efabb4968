// SPDX-License-Identifier: MIT
// The design's sound model (ModelCore): the processor by instruction counts, the module's own
// S-DSP mixed per chunk.
#pragma once

#include "playback/model_core.h"

namespace tonvex {

class DesignModel final : public ModelCore {
  public:
    void setOutputFormat(Player& p, const OutputFormat& format) override;
    void start(Player& p) override;
    void renderChunk(Player& p, uint8_t* destination, uint32_t frames, bool restartAtEnd) override;
    void setMutedVoices(Player& p, uint8_t mask) override;
    void measureVoices(Player& p, VoiceMeter* voices) override;
    void saveStart(const Player& p) override;
    void restoreStart(Player& p) override;
    // All of it is the module's.
    std::unique_ptr<ModelCheckpoint> makeCheckpoint() const override {
        return std::make_unique<ModelCheckpoint>();
    }
    bool saveCheckpoint(ModelCheckpoint&) const override { return true; }
    void restoreCheckpoint(Player&, const ModelCheckpoint&) override {}
};

} // namespace tonvex
