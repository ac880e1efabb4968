// SPDX-License-Identifier: MIT
// What makes the music from the sound module: the design's S-DSP or the console's, behind one
// interface, so that the driver, the seeks and the meters never ask which one runs. Both run on
// the player's module (RAM, processor, timers); each keeps what else it needs, installs its DSP
// at $F3 (Emulation::dspPort) when it starts, and hands every DSP write, the processor's or a
// stream's, to Emulation::dspWriteRecorder when one is set. (Recording a stream file stays
// refused under the console's model: its chunks are not the stream's frames.)
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "core/sound_module.h"
#include "playback/meters.h"

namespace tonvex {

struct Player;

// What a sound model keeps of itself in a checkpoint beside the module; nothing for a model
// whose state is all the module's.
class ModelCheckpoint {
  public:
    virtual ~ModelCheckpoint() = default;
};

class ModelCore {
  public:
    virtual ~ModelCore() = default;

    // Readies what the model derives from `format`, with nothing of earlier output left. Not
    // while a chunk renders.
    virtual void setOutputFormat(Player& p, const OutputFormat& format) = 0;
    // Starts the model from the module as restoreSnapshot just left it (a load, "<<", "#", a
    // stream's restart at its end).
    virtual void start(Player& p) = 0;
    // One 10 ms chunk: the processor's run or the stream's next frame, and `frames` frames of
    // the output format into `destination`. restartAtEnd as for advanceStream. Allocates nothing.
    virtual void renderChunk(Player& p, uint8_t* destination, uint32_t frames,
                             bool restartAtEnd) = 0;
    // Voices left out of the mix from the next chunk on, bit n for voice n; they run on.
    virtual void setMutedVoices(Player& p, uint8_t mask) = 0;
    // Each voice as the chunk just rendered left it (a muted one as it would sound), its level
    // 65535 for a full-scale sample at full volume and envelope, and whether it was keyed on
    // since the last call; none only forgets the key-ons.
    virtual void measureVoices(Player& p, VoiceMeter* voices) = 0;
    // The model's own part of the state a seek goes back to: taken after a load, put back
    // before the module is run forward to the point.
    virtual void saveStart(const Player& p) = 0;
    virtual void restoreStart(Player& p) = 0;
    // The model's part of a checkpoint (playback/render_checkpoint.h), for the output format it
    // has: made with the checkpoint's slot, so that keeping it allocates as little as it can.
    // None for a format whose state cannot be kept: no checkpoints are taken then, seeks run
    // from the start and a mute comes with the next buffer rendered.
    virtual std::unique_ptr<ModelCheckpoint> makeCheckpoint() const = 0;
    // Keeps the model's state between two chunks in `to` (made by this model for this format);
    // false when it could not (no memory), and `to` holds nothing to go back to.
    virtual bool saveCheckpoint(ModelCheckpoint& to) const = 0;
    virtual void restoreCheckpoint(Player& p, const ModelCheckpoint& from) = 0;
};

// The one place that knows the models by name.
std::unique_ptr<ModelCore> makeModelCore(SoundModel model);

} // namespace tonvex
