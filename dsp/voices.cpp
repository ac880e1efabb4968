#include "dsp/dsp.h"

namespace tonvex {

const int32_t NoiseRate[32] = {0,    16,   21,   25,   31,   42,   50,   63,    84,    100,  125,
                               167,  200,  250,  333,  400,  500,  667,  800,   1000,  1300, 1600,
                               2000, 2700, 3200, 4000, 5300, 6400, 8000, 10700, 16000, 32000};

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
    updateGains(v);
}

void setVoicePitch(int voice, int32_t pitch) {
    player.module.mixer.voices[voice].pitch = pitch;
}

void setVoiceNoise(int voice, bool noise) {
    player.module.mixer.voices[voice].noise = noise;
}

void setPitchModulation(int32_t mask) {
    player.module.mixer.pitchModVoices = mask;
}

void keyOnVoice(int voice) {
    const bool noise = dspRegister(dsp::NON) & (1 << voice);
    const int32_t rate = noise ? noiseClockRate() : voicePitchRegisters(voice);
    requestEnvelopeMode(voice, EnvelopeMode::None);
    setupEnvelope(voice, voiceRegister(voice, dsp::GAIN), voiceRegister(voice, dsp::ADSR1),
                  voiceRegister(voice, dsp::ADSR2));
    startVoice(voice, noise, signedVoiceRegister(voice, dsp::VOLL),
               signedVoiceRegister(voice, dsp::VOLR), rate, voiceRegister(voice, dsp::SRCN));
}

void startVoice(int voice, bool noise, int32_t left, int32_t right, int32_t rate,
                uint16_t sourceNumber) {
    VoiceState& v = player.module.mixer.voices[voice];
    v.phase = EnvelopePhase::Silent;
    v.noise = noise;
    v.volumeLeft = static_cast<int16_t>(left);
    v.volumeRight = static_cast<int16_t>(right);
    applyMonoRule(v.volumeLeft, v.volumeRight);
    v.pitch = rate;
    v.sourceNumber = sourceNumber;
    v.loopFlag = false;
    v.needDecode = true;
    v.endFlag = false;
    v.history2 = v.history1 = 0;
    v.blockAddress = sampleStartAddress(sourceNumber);
    v.readIndex = 0;
    v.envelopeAccumulator = 0;
    startEnvelope(voice);
}

} // namespace tonvex
