// SPDX-License-Identifier: MIT
// The console model's output stage: its 32 kHz DSP stream, made 10 ms at a time (the processor
// and DSP of an SPC file, or a DSP stream's frame of writes and the DSP), resampled to the
// output rate (playback/console_resampler.h) and converted to the output's depth, channels and
// volume multiplier.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/sound_module.h"
#include "cpu/console_machine.h"
#include "playback/console_resampler.h"
#include "playback/model_core.h"

namespace tonvex {

inline constexpr uint32_t kConsoleSampleRate = 32000;
inline constexpr uint32_t kConsoleSamplesPerFrame = 320; // 10 ms, one stream frame

struct Player;

// The machine's 32 kHz frames on their way to the output rate.
struct ConsoleOutput {
    ConsoleResampler resampler; // none at 32000 Hz: the samples pass as they are
    uint32_t rate = 0;
    uint32_t channels = 2;          // of the output: mono is averaged before the resampler
    uint32_t restarts = 0;          // the machine's restarts this stage has followed
    std::vector<int16_t> dspFrames; // 10 ms of the DSP, left and right
    // Resampled frames not handed out yet, from pendingStart on.
    std::vector<float> pending;
    uint32_t pendingStart = 0;
    uint32_t pendingEnd = 0;
};

// The console's sound model (ModelCore): the machine, its output stage and the start a seek
// goes back to.
class ConsoleModel final : public ModelCore {
  public:
    void setOutputFormat(Player& p, const OutputFormat& format) override;
    void start(Player& p) override;
    void renderChunk(Player& p, uint8_t* destination, uint32_t frames, bool restartAtEnd) override;
    void setMutedVoices(Player& p, uint8_t mask) override;
    void measureVoices(Player& p, VoiceMeter* voices) override;
    void saveStart(const Player& p) override;
    void restoreStart(Player& p) override;

    // The machine, the frames waiting in `pending` and what rebuilds the resampler; none at a
    // rate whose resampler cannot be rebuilt.
    std::unique_ptr<ModelCheckpoint> makeCheckpoint() const override;
    bool saveCheckpoint(ModelCheckpoint& to) const override;
    void restoreCheckpoint(Player& p, const ModelCheckpoint& from) override;

    // A write to the DSP's register `address`, by the processor or the stream; a recorder sees it.
    void writeDsp(Emulation& e, uint8_t address, uint8_t value);

    ConsoleMachine machine{};
    ConsoleOutput output;

  private:
    void produceFrame(Player& p, bool restartAtEnd);
    void replayStreamFrame(Player& p, int16_t* out, bool restartAtEnd);

    ConsoleMachine startImage_{};
    uint8_t keyOnsSeen_ = 0; // KON bits written since the last measure
};

} // namespace tonvex
