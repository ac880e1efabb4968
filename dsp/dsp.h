// The S-DSP model: the register file seen through $F2/$F3, the state derived from it on every
// write, and the mixer that renders a 10 ms chunk. All of it runs on the thread that drives
// playback, or on the user-interface thread while playback is stopped.
#pragma once

#include <cstdint>

#include "core/sound_module.h"
#include "dsp/dsp_registers.h"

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
inline uint8_t dspRegister(uint8_t index) {
    return player.module.dspRegisters[index];
}
inline uint8_t voiceRegister(int voice, uint8_t reg) {
    return player.module.dspRegisters[voice << 4 | reg];
}
inline int32_t signedVoiceRegister(int voice, uint8_t reg) {
    return signedByte(voiceRegister(voice, reg));
}
// The pitch field: 8 x the 14-bit P of P(H) and P(L), in source samples per second.
inline int32_t pitchField(uint8_t low, uint8_t high) {
    return ((high << 8 | low) & 0x3FFF) * 8;
}
// The noise clock FLG selects, in Hz.
inline int32_t noiseClockRate() {
    return NoiseRate[dspRegister(dsp::FLG) & 31];
}
inline int32_t voicePitchRegisters(int voice) {
    return pitchField(voiceRegister(voice, dsp::PL), voiceRegister(voice, dsp::PH));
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
void setMixerFormat(const OutputFormat& format);
// Source step per output frame, in 1/16384 sample, for a source rate of `base` samples per
// second at the mixer's rate and channel count (mono adds one to the rate before scaling).
int32_t sourceStep(int32_t base);

// ---- register file (registers.cpp) ----

// A store of `value` to $F3: the register is SoundRam[$F2] & $7F.
void dspWrite(uint8_t value);
// Sees every dspWrite before it takes effect: the byte at $F2 as it stands, and the value.
// `record` is null except while a tool records a DSP stream; it gets `context` back.
struct DspWriteRecorder {
    void (*record)(void* context, uint8_t registerByte, uint8_t value) = nullptr;
    void* context = nullptr;
};
extern DspWriteRecorder dspWriteRecorder;
// A load of $F3.
uint8_t dspRead();
// Re-derives all S-DSP state from the register file, keying on the voices set in KON.
void dspApplyAllRegisters();
// Voices and echo to rest; mutes. Soft reset and power-on reset.
void resetMixer();
// The mixer stopped the voice: ENDX bit set, KON and KOF bits cleared, keyedVoices bit cleared.
void markVoiceEnded(int voice);
// The voice played out a block flagged END.
void markSampleEnd(int voice);
// In mono output both members of a volume pair become the one of larger magnitude.
void applyMonoRule(int16_t& left, int16_t& right);

// ---- BRR samples (brr.cpp) ----

// Start address of directory entry `sourceNumber` under the current DIR.
uint32_t sampleStartAddress(uint16_t sourceNumber);
// Loop address of directory entry `sourceNumber` under the current DIR.
uint32_t sampleLoopAddress(uint16_t sourceNumber);
// Decodes the block at blockAddress into `decoded` and advances blockAddress.
void decodeBlock(VoiceState& voice);
// Moves on once the decoded samples are used up, decoding every block the position passes
// (one, unless a frame steps over 16 samples or more) and following END and LOOP. Leaves
// readIndex inside `decoded`; false when the sample ended without a loop and the voice stopped.
bool enterNextBlock(VoiceState& voice, int voiceIndex);
enum class FetchResult { Held, NewSample, Stopped };
// Advances the source position by `step` (1/16384 sample) once per output frame. Held: the
// voice keeps its sample (no interpolation).
inline FetchResult fetchSample(VoiceState& voice, int voiceIndex, int32_t step) {
    voice.fraction += step;
    if (voice.fraction < 16384) return FetchResult::Held;
    voice.readIndex += static_cast<uint32_t>(voice.fraction >> 14) - 1;
    voice.fraction &= 16383;
    if (voice.readIndex >= 16 && !enterNextBlock(voice, voiceIndex)) return FetchResult::Stopped;
    voice.currentSample = voice.decoded[voice.readIndex++];
    return FetchResult::NewSample;
}

// ---- envelopes (envelope.cpp) ----

void setupEnvelope(int voice, uint8_t gain, uint8_t adsr1, uint8_t adsr2);
// The gate between envelope modes; returns the mode in force afterwards.
EnvelopeMode requestEnvelopeMode(int voice, EnvelopeMode mode);
void setEnvelopeTimes(int voice, int32_t attackMs, int32_t decayMs, int32_t sustainMs,
                      int32_t sustainLevel, int32_t releaseMs);
// timeMs -1: the level never moves. Uses the mixer's outputRate.
void setEnvelopeSlope(int voice, int32_t timeMs, int32_t direction, int32_t target);
void setDirectGain(int voice, int32_t level);
void startGainDecrease(int voice);
void startEnvelope(int voice);
void keyOffVoice(int voice);
// The whole level steps and phase changes due once the accumulator holds a level or more;
// returns true when the voice has stopped.
bool applyEnvelopeSteps(VoiceState& voice, int voiceIndex);
// Once per output frame of a sounding voice; returns true when the voice has stopped.
inline bool stepEnvelope(VoiceState& voice, int voiceIndex) {
    voice.envelopeAccumulator += static_cast<uint32_t>(voice.envelopeStep);
    return voice.envelopeAccumulator >= 16384 && applyEnvelopeSteps(voice, voiceIndex);
}
uint8_t readEnvelope(int voice);

// ---- voices (voices.cpp) ----

void keyOnVoice(int voice);
void startVoice(int voice, bool noise, int32_t left, int32_t right, int32_t rate,
                uint16_t sourceNumber);
void setVoiceVolume(int voice, int32_t left, int32_t right);
void setVoicePitch(int voice, int32_t pitch);
void setVoiceNoise(int voice, bool noise);
void setPitchModulation(int32_t mask);
// Advances the shared noise generator one step.
void advanceNoise();
// The generator's current output, -16384..16383.
int32_t noiseOutput();

// ---- the chunk mixer (mixer.cpp) ----

// Renders one chunk: n sample values (frames x channels) of PCM in the mixer's output format
// into `out` (2n bytes in 16-bit output, n bytes in 8-bit). The driver asks for at most
// kAccumulatorSize values and whole frames; any value beyond what the accumulators hold in
// whole frames is written as silence, so out of bounds is never touched.
void mixChunk(uint8_t* out, uint32_t n);

// ---- echo (echo.cpp) ----

void setEchoVoices(int32_t mask);
void setEchoEnabled(bool enabled);
void setEchoDelay(int32_t units);
void setEchoFeedback(int32_t value);
void setEchoVolume(int32_t left, int32_t right);
void setFirCoefficient(int32_t index, int32_t value);
void applyEchoRegisters();
// The echo computation for output value i of the chunk; returns the FIR output.
int32_t echoStep(uint32_t i);
// echoStep for values 0..n-1 in turn (n <= kAccumulatorSize), the FIR outputs into firOutput.
// A delay line at least a chunk long never reads back what the chunk writes, so then the whole
// chunk is read first and filtered at once.
void echoChunk(uint32_t n);

// ---- output (output.cpp) ----

void setMainVolume(int32_t left, int32_t right);
void setMuted(bool muted);
// The output stage of mixChunk for values 0..n-1 of the accumulators (n <= kAccumulatorSize):
// main volume, echo when on, clamp, the output depth.
void convertOutput(uint8_t* out, uint32_t n);
// Values from..to-1 of `out` become silence in the output depth.
void writeSilence(uint8_t* out, uint32_t from, uint32_t to);

} // namespace tonvex
