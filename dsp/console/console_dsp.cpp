// SPDX-License-Identifier: MIT
#include "dsp/console/console_dsp.h"

#include "dsp/console/arithmetic.h"
#include "dsp/console/echo.h"
#include "dsp/console/rate_counter.h"
#include "dsp/console/voices.h"
#include "dsp/dsp_registers.h"

namespace tonvex {

namespace {

// KON and KOFF are read, and act, every second sample: a key-off cleared before the poll after
// a key-on lets the note play.
inline void pollKeys(ConsoleDsp& dsp) {
    dsp.pollPhase ^= 1;
    dsp.keyOffPolled = 0;
    if (dsp.pollPhase) return;
    // A KON bit acts once: a poll clears from the latch what the poll before it took.
    dsp.keyOnLatch &= static_cast<uint8_t>(~dsp.keyOnPolled);
    dsp.keyOnPolled = dsp.keyOnLatch;
    dsp.keyOnVoices |= dsp.keyOnLatch;
    dsp.keyOffPolled = dsp.registers[dsp::KOF];
    console::coastWake(dsp, dsp.keyOnVoices);
}

} // namespace

// The chip's sample starts, for this model, at its counter step: the counter, the noise clock
// and the KON/KOFF poll come first, then the voices in order (each modulating the next), then
// the echo and the output.
void consoleDspRunSample(ConsoleDsp& dsp, uint8_t* soundRam, int16_t out[2]) {
    using namespace console;
    dsp.counter = counterStep(dsp.counter);
    const uint32_t firing = firingRates(dsp.counter);
    if (firing >> (dsp.registers[dsp::FLG] & 0x1F) & 1) dsp.noise = noiseStep(dsp.noise);
    pollKeys(dsp);

    if (dsp.sampleCount >= dsp.nextCoastDecode) coastDecodes(dsp, soundRam);

    int32_t mainMix[2] = {0, 0}, echoMix[2] = {0, 0};
    int32_t modulator = 0;
    const uint8_t echoVoices = dsp.registers[dsp::EON];
    const uint8_t modulated = modulatedVoices(dsp);
    // A voice starts coasting in its own step: the bits of the voices still to run hold.
    const uint8_t coasting = dsp.coastingVoices;
#pragma GCC unroll 8
    for (int v = 0; v < kVoiceCount; ++v) {
        if (coasting >> v & 1) {
            modulator = 0;
            continue;
        }
        voiceRun(dsp, v, soundRam, modulator, modulated, firing);
        const int32_t output = dsp.voices[v].output;
        modulator = output;
        if (output == 0 || (dsp.mutedVoices >> v & 1)) continue;
        const int32_t left = (output * signedByte(dsp.registers[v << 4 | dsp::VOLL])) >> 6;
        const int32_t right = (output * signedByte(dsp.registers[v << 4 | dsp::VOLR])) >> 6;
        mainMix[0] = saturate16(mainMix[0] + left);
        mainMix[1] = saturate16(mainMix[1] + right);
        if (echoVoices >> v & 1) {
            echoMix[0] = saturate16(echoMix[0] + left);
            echoMix[1] = saturate16(echoMix[1] + right);
        }
    }
    echoRun(dsp, soundRam, mainMix, echoMix, out);
    ++dsp.sampleCount;
}

} // namespace tonvex
