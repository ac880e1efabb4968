// SPDX-License-Identifier: MIT
// The S-DSP model: the register file seen through $F2/$F3, the state derived from it on every
// write, and the mixer that renders a 10 ms chunk. All of it runs on the thread that drives
// playback, or on the user-interface thread while playback is stopped.
#pragma once

#include <cstdint>

#include "dsp/dsp_registers.h"
#include "dsp/dsp_state.h"

// A hot loop built twice, for AVX2 and for any x86-64, the one chosen when the program loads.
// The choice runs before ThreadSanitizer's runtime is up, so a TSan build keeps the plain one.
#if defined(__SANITIZE_THREAD__)
#define TONVEX_AVX2_CLONES
#elif defined(__x86_64__)
#define TONVEX_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TONVEX_AVX2_CLONES
#endif

namespace tonvex {

// Noise clock rates in Hz by FLG bits 0-4.
extern const int32_t NoiseRate[32];

// ---- small shared pieces ----

// A register byte read as -128..127: volumes, FIR coefficients, EFB.
inline int32_t signedByte(uint8_t value) {
    return static_cast<int8_t>(value);
}
inline uint8_t dspRegister(Dsp& dsp, uint8_t index) {
    return dsp.registers[index];
}
inline uint8_t voiceRegister(Dsp& dsp, int voice, uint8_t reg) {
    return dsp.registers[voice << 4 | reg];
}
inline int32_t signedVoiceRegister(Dsp& dsp, int voice, uint8_t reg) {
    return signedByte(voiceRegister(dsp, voice, reg));
}
// The pitch field: 8 x the 14-bit P of P(H) and P(L), in source samples per second.
inline int32_t pitchField(uint8_t low, uint8_t high) {
    return ((high << 8 | low) & 0x3FFF) * 8;
}
// The noise clock FLG selects, in Hz.
inline int32_t noiseClockRate(Dsp& dsp) {
    return NoiseRate[dspRegister(dsp, dsp::FLG) & 31];
}
inline int32_t voicePitchRegisters(Dsp& dsp, int voice) {
    return pitchField(voiceRegister(dsp, voice, dsp::PL), voiceRegister(dsp, voice, dsp::PH));
}
// Volume x envelope level, the factors the voice's samples are scaled by.
inline void updateGains(VoiceState& v) {
    v.gainLeft = static_cast<int16_t>((v.volumeLeft * v.envelope) >> 7);
    v.gainRight = static_cast<int16_t>((v.volumeRight * v.envelope) >> 7);
}

// ---- output format (format.cpp) ----

// Takes the output format's rate, channel count and depth and re-derives everything the mixer
// derived from the old ones: the mono rule on voice, main and echo volumes, the echo length's
// channel factor and the delay line's layout and scale, the running envelope slopes. Levels and
// positions (envelope, source, echo) carry over. Between chunks only; does not touch `muted`.
void setMixerFormat(Dsp& dsp, const OutputFormat& format);
// Source step per output frame, in 1/16384 sample, for a source rate of `base` samples per
// second at the mixer's rate and channel count (mono adds one to the rate before scaling).
int32_t sourceStep(Dsp& dsp, int32_t base);

// ---- register file (registers.cpp) ----

// A store of `value` to $F3: the register is SoundRam[$F2] & $7F.
void dspWrite(Dsp& dsp, uint8_t value);
// Each dspWrite goes to dsp.recorder first.
// A load of $F3.
uint8_t dspRead(Dsp& dsp);
// Whether a load of register `r` (0..$7F) gives the register file's byte with no effect: all
// but the ENVX registers, which the envelopes hold, and ENDX, which the load clears.
inline bool readsRegisterFile(uint8_t r) {
    return (r & 0x0F) != dsp::ENVX && r != dsp::ENDX;
}
// Re-derives all S-DSP state from the register file, keying on the voices set in KON.
void dspApplyAllRegisters(Dsp& dsp);
// Voices and echo to rest; mutes. Soft reset and power-on reset.
void resetMixer(Dsp& dsp);
// The mixer stopped the voice: ENDX bit set, KON and KOF bits cleared, keyedVoices bit cleared.
void markVoiceEnded(Dsp& dsp, int voice);
// The voice played out a block flagged END.
void markSampleEnd(Dsp& dsp, int voice);
// In mono output both members of a volume pair become the one of larger magnitude.
void applyMonoRule(Dsp& dsp, int16_t& left, int16_t& right);

// ---- BRR samples (brr.cpp) ----

// Start address of directory entry `sourceNumber` under the current DIR.
uint32_t sampleStartAddress(Dsp& dsp, uint16_t sourceNumber);
// Loop address of directory entry `sourceNumber` under the current DIR.
uint32_t sampleLoopAddress(Dsp& dsp, uint16_t sourceNumber);
// Decodes the block at blockAddress into `decoded` and advances blockAddress.
void decodeBlock(Dsp& dsp, VoiceState& voice);
// The 16 samples of the 9-byte block at `block` after the two samples `history1` (the last)
// and `history2`, without any cache.
void decodeSamples(const uint8_t* block, int16_t history1, int16_t history2, int16_t* decoded);
// Moves on once the decoded samples are used up, decoding every block the position passes
// (one, unless a frame steps over 16 samples or more) and following END and LOOP. Leaves
// readIndex inside `decoded`; false when the sample ended without a loop and the voice stopped.
bool enterNextBlock(Dsp& dsp, VoiceState& voice, int voiceIndex);
enum class FetchResult { Held, NewSample, Stopped };
// Advances the source position by `step` (1/16384 sample) once per output frame. Held: the
// voice keeps its sample (no interpolation).
inline FetchResult fetchSample(Dsp& dsp, VoiceState& voice, int voiceIndex, int32_t step) {
    voice.fraction += step;
    if (voice.fraction < 16384) return FetchResult::Held;
    voice.readIndex += static_cast<uint32_t>(voice.fraction >> 14) - 1;
    voice.fraction &= 16383;
    if (voice.readIndex >= 16 && !enterNextBlock(dsp, voice, voiceIndex))
        return FetchResult::Stopped;
    voice.currentSample = voice.decoded[voice.readIndex++];
    return FetchResult::NewSample;
}

// ---- envelopes (envelope.cpp) ----

void setupEnvelope(Dsp& dsp, int voice, uint8_t gain, uint8_t adsr1, uint8_t adsr2);
// The gate between envelope modes; returns the mode in force afterwards.
EnvelopeMode requestEnvelopeMode(Dsp& dsp, int voice, EnvelopeMode mode);
void setEnvelopeTimes(Dsp& dsp, int voice, int32_t attackMs, int32_t decayMs, int32_t sustainMs,
                      int32_t sustainLevel, int32_t releaseMs);
// timeMs -1: the level never moves. Uses the mixer's outputRate.
void setEnvelopeSlope(Dsp& dsp, int voice, int32_t timeMs, int32_t direction, int32_t target);
void setDirectGain(Dsp& dsp, int voice, int32_t level);
void startGainDecrease(Dsp& dsp, int voice);
void startEnvelope(Dsp& dsp, int voice);
void keyOffVoice(Dsp& dsp, int voice);
// The whole level steps and phase changes due once the accumulator holds a level or more;
// returns true when the voice has stopped.
bool applyEnvelopeSteps(Dsp& dsp, VoiceState& voice, int voiceIndex);
// Once per output frame of a sounding voice; returns true when the voice has stopped.
inline bool stepEnvelope(Dsp& dsp, VoiceState& voice, int voiceIndex) {
    voice.envelopeAccumulator += static_cast<uint32_t>(voice.envelopeStep);
    return voice.envelopeAccumulator >= 16384 && applyEnvelopeSteps(dsp, voice, voiceIndex);
}
uint8_t readEnvelope(Dsp& dsp, int voice);

// ---- voices (voices.cpp) ----

void keyOnVoice(Dsp& dsp, int voice);
void startVoice(Dsp& dsp, int voice, bool noise, int32_t left, int32_t right, int32_t rate,
                uint16_t sourceNumber);
void setVoiceVolume(Dsp& dsp, int voice, int32_t left, int32_t right);
void setVoicePitch(Dsp& dsp, int voice, int32_t pitch);
void setVoiceNoise(Dsp& dsp, int voice, bool noise);
void setPitchModulation(Dsp& dsp, int32_t mask);
// Advances the shared noise generator one step.
void advanceNoise(Dsp& dsp);
// The generator's current output, -16384..16383.
int32_t noiseOutput(Dsp& dsp);

// ---- the chunk mixer (mixer.cpp) ----

// Renders one chunk: n sample values (frames x channels) of PCM in the mixer's output format
// into `out` (2n bytes in 16-bit output, n bytes in 8-bit). The driver asks for at most
// kAccumulatorSize values and whole frames; any value beyond what the accumulators hold in
// whole frames is written as silence, so out of bounds is never touched.
void mixChunk(Dsp& dsp, uint8_t* out, uint32_t n);

// ---- echo (echo.cpp) ----

void setEchoVoices(Dsp& dsp, int32_t mask);
void setEchoEnabled(Dsp& dsp, bool enabled);
void setEchoDelay(Dsp& dsp, int32_t units);
void setEchoFeedback(Dsp& dsp, int32_t value);
void setEchoVolume(Dsp& dsp, int32_t left, int32_t right);
void setFirCoefficient(Dsp& dsp, int32_t index, int32_t value);
void applyEchoRegisters(Dsp& dsp);
// The echo computation for output value i of the chunk; returns the FIR output.
int32_t echoStep(Dsp& dsp, uint32_t i);
// echoStep for values 0..n-1 in turn (n <= kAccumulatorSize), the FIR outputs into firOutput.
// A delay line at least a chunk long never reads back what the chunk writes, so then the whole
// chunk is read first and filtered at once.
void echoChunk(Dsp& dsp, uint32_t n);

// ---- output (output.cpp) ----

void setMainVolume(Dsp& dsp, int32_t left, int32_t right);
void setMuted(Dsp& dsp, bool muted);
// The output stage of mixChunk for values 0..n-1 of the accumulators (n <= kAccumulatorSize):
// main volume, echo when on, clamp, the output depth.
void convertOutput(Dsp& dsp, uint8_t* out, uint32_t n);
// Values from..to-1 of `out` become silence in the output depth.
void writeSilence(Dsp& dsp, uint8_t* out, uint32_t from, uint32_t to);

} // namespace tonvex
