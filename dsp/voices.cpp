// SPDX-License-Identifier: MIT
#include "dsp/dsp.h"

namespace tonvex {

// Changes the state of single voices and runs the noise generator they share. The register code
// calls the setters when a register is written and keyOnVoice on a key-on. keyOnVoice gathers
// volume, source, envelope and rate from the registers as they stand and hands them to startVoice,
// which clears what the last sound left and starts the envelope last. Everything works on
// dsp.mixer, and volumes pass through the mono rule on the way in.
const int32_t NoiseRate[32] = {0,    16,   21,   25,   31,   42,   50,   63,    84,    100,  125,
                               167,  200,  250,  333,  400,  500,  667,  800,   1000,  1300, 1600,
                               2000, 2700, 3200, 4000, 5300, 6400, 8000, 10700, 16000, 32000};

void advanceNoise(Dsp& dsp) {
    MixerState& mx = dsp.mixer;
    uint32_t state = static_cast<uint32_t>(mx.noiseState) << 1;
    // When a one reaches bit 31, bits 0 and 18 are flipped as feedback: $40000000 becomes
    // $80040001. The arithmetic is unsigned because the shift runs into the top bit.
    if (state & 0x80000000u) state ^= 0x40001u;
    mx.noiseState = static_cast<int32_t>(state);
}

int32_t noiseOutput(Dsp& dsp) {
    // The low 15 bits are read as a signed number: $3FFF gives 16383, $4000 gives -16384 and $7FFF
    // gives -1.
    const int32_t low = dsp.mixer.noiseState & 0x7FFF;
    return (low & 0x4000) ? low - 0x8000 : low;
}

void setVoiceVolume(Dsp& dsp, int voice, int32_t left, int32_t right) {
    VoiceState& v = dsp.mixer.voices[voice];
    v.volumeLeft = static_cast<int16_t>(left);
    v.volumeRight = static_cast<int16_t>(right);
    applyMonoRule(dsp, v.volumeLeft, v.volumeRight);
    updateGains(v);
}

void setVoicePitch(Dsp& dsp, int voice, int32_t pitch) {
    dsp.mixer.voices[voice].pitch = pitch;
}

void setVoiceNoise(Dsp& dsp, int voice, bool noise) {
    dsp.mixer.voices[voice].noise = noise;
}

void setPitchModulation(Dsp& dsp, int32_t mask) {
    dsp.mixer.pitchModVoices = mask;
}

void keyOnVoice(Dsp& dsp, int voice) {
    const bool noise = dspRegister(dsp, dsp::NON) & (1 << voice);
    const int32_t rate = noise ? noiseClockRate(dsp) : voicePitchRegisters(dsp, voice);
    requestEnvelopeMode(dsp, voice, EnvelopeMode::None);
    setupEnvelope(dsp, voice, voiceRegister(dsp, voice, dsp::GAIN),
                  voiceRegister(dsp, voice, dsp::ADSR1), voiceRegister(dsp, voice, dsp::ADSR2));
    startVoice(dsp, voice, noise, signedVoiceRegister(dsp, voice, dsp::VOLL),
               signedVoiceRegister(dsp, voice, dsp::VOLR), rate,
               voiceRegister(dsp, voice, dsp::SRCN));
}

void startVoice(Dsp& dsp, int voice, bool noise, int32_t left, int32_t right, int32_t rate,
                uint16_t sourceNumber) {
    VoiceState& v = dsp.mixer.voices[voice];
    v.phase = EnvelopePhase::Silent;
    v.noise = noise;
    v.volumeLeft = static_cast<int16_t>(left);
    v.volumeRight = static_cast<int16_t>(right);
    applyMonoRule(dsp, v.volumeLeft, v.volumeRight);
    v.pitch = rate;
    v.sourceNumber = sourceNumber;
    v.loopFlag = false;
    v.needDecode = true;
    v.endFlag = false;
    // BRR decoding predicts from the two samples before, so both are zeroed; otherwise the new
    // sound would begin from the tail of the old one.
    v.history2 = v.history1 = 0;
    v.blockAddress = sampleStartAddress(dsp, sourceNumber);
    v.readIndex = 0;
    v.envelopeAccumulator = 0;
    startEnvelope(dsp, voice);
}

} // namespace tonvex
