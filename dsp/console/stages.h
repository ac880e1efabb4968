// The stages of one console S-DSP sample, each in its own file, and the facts they share.
// Only dsp/console/ and its tests include this.
#pragma once

#include <algorithm>
#include <cstdint>

#include "dsp/console/console_dsp.h"

namespace tonvex::console {

// ---- small shared pieces ----

inline int32_t saturate16(int32_t value) {
    return std::clamp(value, -32768, 32767);
}
// Keeps the low 16 bits, read back as signed.
inline int32_t wrap16(int32_t value) {
    return static_cast<int16_t>(static_cast<uint16_t>(value));
}
// Keeps the low 15 bits, bit 14 as the sign.
inline int32_t wrap15(int32_t value) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) << 1)) >> 1;
}
inline int32_t signedByte(uint8_t value) {
    return static_cast<int8_t>(value);
}
inline uint16_t ramWord(const uint8_t* ram, uint16_t address) {
    return static_cast<uint16_t>(ram[address] | ram[static_cast<uint16_t>(address + 1)] << 8);
}

// ---- the global rate counter (rate_counter.cpp) ----

// The counter runs 0x77FF down to 0 and wraps: 30720 = lcm of every period in the table.
inline constexpr int32_t kCounterStart = 0x77FF;
// Rate 31 fires every sample; rate 0 never.
inline constexpr int kEveryRate = 31;
struct RateEntry {
    int32_t period; // samples; 0 = never
    int32_t offset;
};
extern const RateEntry RateTable[32];
// Whether an event of `rate` (0-31) happens in a sample whose counter is `counter`.
inline bool rateFires(int32_t counter, int rate) {
    const RateEntry& entry = RateTable[rate & 31];
    return entry.period != 0 && (counter + entry.offset) % entry.period == 0;
}
inline int32_t counterStep(int32_t counter) {
    return counter == 0 ? kCounterStart : counter - 1;
}

// ---- noise (noise.cpp) ----

inline constexpr int32_t kNoiseReset = 0x4000;
// One clock of the 15-bit shift register.
int32_t noiseStep(int32_t noise);
// The register as a sample, -16384..16383.
inline int32_t noiseSample(int32_t noise) {
    return wrap15(noise);
}

// ---- BRR (brr.cpp) ----

// One decoded sample: `nibble` -8..7, `shift` 0-15, `filter` 0-3, `older` the sample before
// `previous`; all samples 15-bit.
int32_t brrSample(int32_t nibble, int shift, int filter, int32_t previous, int32_t older);
// Decodes the four samples at the voice's group byte of its block into the ring's oldest group,
// which then becomes the newest. Does not move to the next group or block.
void brrDecodeGroup(ConsoleVoice& voice, const uint8_t* ram);

// ---- interpolation (interpolation.cpp) ----

extern const int16_t GaussTable[512];
// The 4-point interpolation of taps[0..3] (oldest first, 15-bit) at `fraction` 0-255.
int32_t interpolate(const int16_t* taps, int fraction);

// ---- envelope (envelope.cpp) ----

// This sample's envelope step for ADSR1/ADSR2/GAIN `registers` (the voice's x5h-x7h) at the
// counter's value. Release steps every sample whatever the registers say.
void envelopeRun(ConsoleVoice& voice, const uint8_t* registers, int32_t counter);

// ---- voices (voices.cpp) ----

// Voice v's sample: the key-on timeline, the source sample or noise, the envelope, ENVX/OUTX,
// the decoder and the pitch counter. `modulator` is voice v-1's output of this sample.
void voiceRun(ConsoleDsp& dsp, int v, const uint8_t* ram, int32_t modulator);
// The key-on actions, done at the end of the voice's step.
void voiceKeyOn(ConsoleDsp& dsp, int v);

// ---- echo (echo.cpp) ----

// Reads this sample's echo entry, runs the FIR, mixes the outputs (`mainMix` and `echoMix` are
// the 16-bit voice sums per channel), writes the echo input back and advances the index.
void echoRun(ConsoleDsp& dsp, uint8_t* ram, const int32_t mainMix[2], const int32_t echoMix[2],
             int16_t out[2]);

} // namespace tonvex::console
