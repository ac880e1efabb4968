// SPDX-License-Identifier: MIT
// The player: the emulation with the loaded file's image and stream, the output format, the
// idle-loop pacing and the audio output. One per engine; the user-interface thread and the
// audio refill thread share it without a lock, kept apart by the playback protocol
// (playback/audio_output.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cpu/emulation.h"
#include "machine/machine.h"
#include "playback/audio_output.h"
#include "playback/driver.h"
#include "playback/model_core.h"
#include "playback/renderer.h"

namespace tonvex {

struct DspWriteFrame {
    uint32_t pairCount;
    std::vector<uint8_t> pairs; // register, value, register, value, ...
};

struct DspStream {
    std::vector<DspWriteFrame> frames;
};

// Value-initialised (Player()), as a zeroed module is the program-start state.
struct Player : Emulation {
    Snapshot snapshot;
    PlaybackMode playbackMode;
    bool fileLoaded;
    std::string loadedFileName;
    DspStream dspStream;
    uint32_t streamPosition;
    OutputFormat outputFormat;
    // The sound model that makes the music; never none.
    std::unique_ptr<ModelCore> model = makeModelCore(SoundModel::Design);
    IdleCheckPacing pacing;
    // Whether runSpcChunk passes over idle-loop iterations; on by default. Off only to compare
    // the two ways and to measure. Set it while playback is stopped.
    bool idleFastForward = true;
    // The voices to leave out of the mix, bit n for voice n. Set on any thread; every chunk
    // takes it into MixerState::mutedVoiceMask before it runs.
    std::atomic<uint8_t> requestedMutedVoices{0};
    Renderer renderer;
    AudioOutput audioOutput;
};

// The module from the loaded file's snapshot, a stream from its first frame.
void restartFromSnapshot(Player& p);

} // namespace tonvex
