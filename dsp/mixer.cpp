#include <algorithm>

#include "dsp/dsp.h"

namespace tonvex {

static_assert(kModulationSlots >= kAccumulatorSize, "one modulation slot per mono frame");

namespace {

// Source step per output frame in 1/16384 sample for a rate of `base` samples per second. Mono
// adds one to the rate before scaling.
template <bool Stereo> inline int32_t sourceStep(int32_t base, int32_t outputRate) {
    if (base <= 0 || outputRate <= 0) return 0;
    const double rate = Stereo ? base : base + 1;
    return static_cast<int32_t>(rate * 16384 / outputRate);
}

// Where a voice's output goes: nowhere (muted), the main mix, or the main and the echo mix.
enum class Sums { None, Mix, MixAndEcho };

// The frames of one sounding voice. Its hot state lives in locals for the chunk and goes back
// to the voice around the calls that read or change it (envelope phase changes, block ends) and
// at the end; the chunk is played exactly as frame by frame on the voice itself.
template <bool Stereo, Sums To, bool Modulation>
void runVoice(Dsp& dsp, MixerState& mx, VoiceState& voice, int index, uint32_t frames, int32_t step,
              const int32_t* modulator, int32_t last, bool modulatesNext) {
    const int32_t shift = mx.volumeShift;
    const bool isNoise = voice.noise;
    int32_t* const mix = dsp.work.mixBuffer;
    int32_t* const echo = dsp.work.echoInput;
    [[maybe_unused]] int32_t* const modulationOut = dsp.work.modulationOut[index];

    uint32_t envelopeAccumulator = voice.envelopeAccumulator;
    uint32_t envelopeStep = static_cast<uint32_t>(voice.envelopeStep);
    int32_t envelope = voice.envelope;
    int32_t gainLeft = voice.gainLeft;
    int32_t gainRight = voice.gainRight;
    int32_t fraction = voice.fraction;
    uint32_t readIndex = voice.readIndex;
    int16_t currentSample = voice.currentSample;
    auto storeSource = [&] {
        voice.fraction = fraction;
        voice.readIndex = readIndex;
        voice.currentSample = currentSample;
    };

    int32_t value = isNoise ? noiseOutput(dsp) : currentSample;
    int32_t left = (value * gainLeft) >> shift;
    int32_t right = Stereo ? (value * gainRight) >> shift : 0;

    for (uint32_t f = 0; f < frames; ++f) {
        // The envelope first: a level or more due moves the level, maybe the phase.
        envelopeAccumulator += envelopeStep;
        if (envelopeAccumulator >= 16384) {
            voice.envelopeAccumulator = envelopeAccumulator;
            if (applyEnvelopeSteps(dsp, voice, index)) {
                storeSource();
                return;
            }
            envelopeAccumulator = voice.envelopeAccumulator;
            envelopeStep = static_cast<uint32_t>(voice.envelopeStep);
            envelope = voice.envelope;
            gainLeft = voice.gainLeft;
            gainRight = voice.gainRight;
        }

        // Then the source: samples are held (no interpolation) until the position enters the
        // next one, and so is the contribution; gain changes are heard from the next fetch on.
        fraction += step;
        if (fraction >= 16384) {
            readIndex += static_cast<uint32_t>(fraction >> 14) - 1;
            fraction &= 16383;
            if (readIndex >= 16) {
                voice.fraction = fraction;
                voice.readIndex = readIndex;
                if (!enterNextBlock(dsp, voice, index)) {
                    voice.currentSample = currentSample;
                    voice.envelopeAccumulator = envelopeAccumulator;
                    return;
                }
                readIndex = voice.readIndex;
            }
            currentSample = voice.decoded[readIndex++];
            if (isNoise) {
                advanceNoise(dsp);
                value = noiseOutput(dsp);
            } else {
                value = currentSample;
            }
            left = (value * gainLeft) >> shift;
            if constexpr (Stereo) right = (value * gainRight) >> shift;
        }

        if constexpr (To != Sums::None) {
            if constexpr (Stereo) {
                mix[2 * f] += left;
                mix[2 * f + 1] += right;
            } else {
                mix[f] += left;
            }
        }
        if constexpr (To == Sums::MixAndEcho) {
            if constexpr (Stereo) {
                echo[2 * f] += left;
                echo[2 * f + 1] += right;
            } else {
                echo[f] += left;
            }
        }
        if constexpr (Modulation) {
            if (modulatesNext) modulationOut[f] = ((envelope * currentSample) >> 15) & 127;
            if (modulator && modulator[f] != last) {
                last = modulator[f];
                step = sourceStep<Stereo>((voice.pitch * (last + 1)) >> 8, mx.outputRate);
            }
        }
    }
    storeSource();
    voice.envelopeAccumulator = envelopeAccumulator;
}

template <bool Stereo, bool Modulation, typename... Args> void runVoiceTo(Sums to, Args&&... args) {
    switch (to) {
    case Sums::None: runVoice<Stereo, Sums::None, Modulation>(args...); break;
    case Sums::Mix: runVoice<Stereo, Sums::Mix, Modulation>(args...); break;
    case Sums::MixAndEcho: runVoice<Stereo, Sums::MixAndEcho, Modulation>(args...); break;
    }
}

// Voice `index` through the whole chunk, added into the accumulators. Stereo frame f uses
// values 2f and 2f + 1, mono frame f value f.
template <bool Stereo> void mixVoice(Dsp& dsp, MixerState& mx, int index, uint32_t frames) {
    VoiceState& voice = mx.voices[index];
    const int32_t pitchMod = mx.pitchModVoices;
    const bool modulatesNext = pitchMod & (2 << index);
    // Only this chunk's slots are read, so only those need clearing.
    if (modulatesNext) std::fill_n(dsp.work.modulationOut[index], frames, 0);
    if (voice.phase == EnvelopePhase::Silent) return;

    const bool isNoise = voice.noise;
    int32_t base = isNoise ? noiseClockRate(dsp) : voice.pitch;
    const int32_t* modulator = nullptr;
    int32_t last = 0;
    if (index > 0 && (pitchMod & (1 << index)) && !isNoise) {
        modulator = dsp.work.modulationOut[index - 1];
        last = static_cast<int16_t>(modulator[0]);
        base = (base * (last + 1)) >> 8;
    }
    const int32_t step = sourceStep<Stereo>(base, mx.outputRate);

    if (voice.needDecode) {
        decodeBlock(dsp, voice);
        voice.needDecode = false;
        voice.readIndex = 1;
        voice.currentSample = voice.decoded[0];
    }

    // A muted voice runs on unheard.
    const Sums to = (mx.mutedVoiceMask & (1 << index)) ? Sums::None
                    : voice.echoes                     ? Sums::MixAndEcho
                                                       : Sums::Mix;
    if (modulatesNext || modulator)
        runVoiceTo<Stereo, true>(to, dsp, mx, voice, index, frames, step, modulator, last,
                                 modulatesNext);
    else
        runVoiceTo<Stereo, false>(to, dsp, mx, voice, index, frames, step, modulator, last,
                                  modulatesNext);
}

} // namespace

int32_t sourceStep(Dsp& dsp, int32_t base) {
    const MixerState& mx = dsp.mixer;
    return mx.stereo ? sourceStep<true>(base, mx.outputRate)
                     : sourceStep<false>(base, mx.outputRate);
}

void mixChunk(Dsp& dsp, uint8_t* out, uint32_t n) {
    MixerState& mx = dsp.mixer;
    // What the accumulators hold, in whole frames; any value asked for beyond that is silence.
    uint32_t rendered = std::min(n, kAccumulatorSize);
    if (mx.stereo) rendered &= ~1u;

    if (mx.muted) {
        writeSilence(dsp, out, 0, n);
        return;
    }
    std::fill_n(dsp.work.mixBuffer, rendered, 0);
    if (mx.echoVoices != 0) std::fill_n(dsp.work.echoInput, rendered, 0);
    mx.volumeShift = 7 - volumeExponentInEffect(mx.volumeExponent);

    for (int v = 0; v < kVoiceCount; ++v) {
        if (mx.stereo)
            mixVoice<true>(dsp, mx, v, rendered / 2);
        else
            mixVoice<false>(dsp, mx, v, rendered);
    }
    convertOutput(dsp, out, rendered);
    writeSilence(dsp, out, rendered, n);
}

} // namespace tonvex
