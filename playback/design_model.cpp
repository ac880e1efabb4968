// SPDX-License-Identifier: MIT
// The design's model: instructions counted, the module's own S-DSP mixed once per chunk at the
// output rate.
#include "playback/design_model.h"

#include <algorithm>
#include <cstdlib>

#include "dsp/dsp.h"
#include "playback/driver.h"
#include "playback/player.h"

namespace tonvex {

void DesignModel::setOutputFormat(Player&, const OutputFormat&) {
    // The module's S-DSP takes the format in configureMixer, whatever model plays: the
    // snapshot's restore derives from it.
}

void DesignModel::start(Player& p) {
    p.dspPort = kDesignDspPort;
}

void DesignModel::renderChunk(Player& p, uint8_t* destination, uint32_t frames, bool restartAtEnd) {
    if (p.playbackMode == PlaybackMode::Spc)
        runSpcChunk(p);
    else
        replayStreamFrame(p, restartAtEnd);
    Dsp dsp = p.dsp();
    mixChunk(dsp, destination, frames * (p.module.dsp.mixer.stereo ? 2 : 1));
}

void DesignModel::setMutedVoices(Player& p, uint8_t mask) {
    p.module.dsp.mixer.mutedVoiceMask = mask;
}

// The level from the samples of the block each voice plays and its gain.
void DesignModel::measureVoices(Player& p, VoiceMeter* voices) {
    MixerState& mx = p.module.dsp.mixer;
    for (int v = 0; voices && v < kVoiceCount; ++v) {
        const VoiceState& voice = mx.voices[v];
        VoiceMeter& m = voices[v];
        m = VoiceMeter{};
        m.source = uint8_t(voice.sourceNumber);
        if (mx.keyOnsSeen & (1 << v)) m.flags |= kMeterKeyedOn;
        if (mx.echoVoiceBits & (1 << v)) m.flags |= kMeterEcho;
        if (voice.noise) m.flags |= kMeterNoise;
        if (v > 0 && (mx.pitchModVoices & (1 << v))) m.flags |= kMeterPitchMod;
        if (voice.phase == EnvelopePhase::Silent) continue;
        int32_t peak = 0;
        for (int16_t sample : voice.decoded)
            peak = std::max<int32_t>(peak, std::abs(int32_t{sample}));
        const int32_t gain =
            std::max(std::abs(int32_t{voice.gainLeft}), std::abs(int32_t{voice.gainRight}));
        m.level = uint16_t(std::min<int64_t>(65535, int64_t{peak} * gain * 65535 / (32768 * 127)));
    }
    mx.keyOnsSeen = 0;
}

void DesignModel::saveStart(const Player&) {
    // Its whole state is the module's, which the seek keeps itself.
}

void DesignModel::restoreStart(Player& p) {
    p.dspPort = kDesignDspPort;
}

void replayStreamFrame(Player& p, bool restartAtEnd) {
    const DspWriteFrame* frame = currentStreamFrame(p);
    if (!frame) return;
    uint8_t* ram = p.module.SoundRam;
    const uint8_t* pair = frame->pairs.data();
    Dsp dsp = p.dsp();
    for (uint32_t i = 0; i < frame->pairCount; ++i, pair += 2) {
        ram[0xF2] = pair[0];
        dspWrite(dsp, pair[1]);
    }
    advanceStream(p, restartAtEnd);
}

} // namespace tonvex
