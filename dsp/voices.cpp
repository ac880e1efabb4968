#include "dsp/dsp.h"

namespace tonvex {

const int32_t NoiseRate[32] = {0,    16,   21,   25,   31,   42,    50,    63,
                               84,   100,  125,  167,  200,  250,   333,   400,
                               500,  667,  800,  1000, 1300, 1600,  2000,  2700,
                               3200, 4000, 5300, 6400, 8000, 10700, 16000, 32000};

namespace {

inline int8_t asSigned(uint8_t value) { return static_cast<int8_t>(value); }

} // namespace

void advanceNoise() {
    MixerState& mx = player.module.mixer;
    uint32_t state = static_cast<uint32_t>(mx.noiseState) << 1;
    if (state & 0x80000000u) state ^= 0x40001u;
    mx.noiseState = static_cast<int32_t>(state);
}

int32_t noiseOutput() {
    const int32_t low = player.module.mixer.noiseState & 0x7FFF;
    return (low & 0x4000) ? low - 0x8000 : low;
}

void setVoiceVolume(int voice, int32_t left, int32_t right) {
    VoiceState& v = player.module.mixer.voices[voice];
    v.volumeLeft = static_cast<int16_t>(left);
    v.volumeRight = static_cast<int16_t>(right);
    applyMonoRule(v.volumeLeft, v.volumeRight);
    v.gainLeft = static_cast<int16_t>((v.volumeLeft * v.envelope) >> 7);
    v.gainRight = static_cast<int16_t>((v.volumeRight * v.envelope) >> 7);
}

void setVoicePitch(int voice, int32_t pitch) { player.module.mixer.voices[voice].pitch = pitch; }

void setVoiceNoise(int voice, int32_t flag) { player.module.mixer.voices[voice].noise = flag; }

void setPitchModulation(int32_t mask) { player.module.mixer.pitchModVoices = mask; }

void keyOnVoice(int voice) {
    const DspRegisterFile& r = player.module.dspRegisters;
    const uint8_t base = static_cast<uint8_t>(voice << 4);
    int32_t noise = 0;
    int32_t rate = 0;
    if (r[dsp::NON] & (1 << voice)) {
        noise = 1;
        rate = NoiseRate[r[dsp::FLG] & 31];
    } else {
        rate = ((r[base | dsp::PH] << 8 | r[base | dsp::PL]) & 0x3FFF) * 8;
    }
    requestEnvelopeMode(voice, ModeNone);
    setupEnvelope(voice, r[base | dsp::GAIN], r[base | dsp::ADSR1], r[base | dsp::ADSR2]);
    startVoice(voice, noise, asSigned(r[base | dsp::VOLL]), asSigned(r[base | dsp::VOLR]), rate,
               r[base | dsp::SRCN]);
}

void startVoice(int voice, int32_t noise, int32_t left, int32_t right, int32_t rate,
                uint16_t sourceNumber) {
    VoiceState& v = player.module.mixer.voices[voice];
    v.phase = PhaseSilent;
    v.noise = noise;
    v.volumeLeft = static_cast<int16_t>(left);
    v.volumeRight = static_cast<int16_t>(right);
    applyMonoRule(v.volumeLeft, v.volumeRight);
    v.pitch = rate;
    v.sourceNumber = sourceNumber;
    v.loopFlag = 0;
    v.needDecode = 1;
    v.endFlag = 0;
    v.history2 = v.history1 = 0;
    v.blockAddress = sampleStartAddress(sourceNumber);
    v.readIndex = 0;
    v.envelopeAccumulator = 0;
    startEnvelope(voice);
}

} // namespace tonvex
