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

// Voice `index` through the whole chunk, added into the accumulators. Stereo frame f uses
// values 2f and 2f + 1, mono frame f value f.
template <bool Stereo> void mixVoice(MixerState& mx, int index, uint32_t frames) {
    VoiceState& voice = mx.voices[index];
    const int32_t pitchMod = mx.pitchModVoices;
    const bool modulatesNext = pitchMod & (2 << index);
    // Only this chunk's slots are read, so only those need clearing.
    if (modulatesNext) std::fill_n(voice.modulationOut, frames, 0);
    if (voice.phase == EnvelopePhase::Silent) return;

    const bool isNoise = voice.noise;
    int32_t base = isNoise ? noiseClockRate() : voice.pitch;
    const int32_t* modulator = nullptr;
    int32_t last = 0;
    if (index > 0 && (pitchMod & (1 << index)) && !isNoise) {
        modulator = mx.voices[index - 1].modulationOut;
        last = static_cast<int16_t>(modulator[0]);
        base = (base * (last + 1)) >> 8;
    }
    int32_t step = sourceStep<Stereo>(base, mx.outputRate);

    if (voice.needDecode) {
        decodeBlock(voice);
        voice.needDecode = false;
        voice.readIndex = 1;
        voice.currentSample = voice.decoded[0];
    }

    const int32_t shift = mx.volumeShift;
    int32_t value = isNoise ? noiseOutput() : voice.currentSample;
    int32_t left = (value * voice.gainLeft) >> shift;
    int32_t right = Stereo ? (value * voice.gainRight) >> shift : 0;
    // A muted voice runs on unheard: its sums go where nothing reads them.
    const bool muted = mx.mutedVoiceMask & (1 << index);
    int32_t* mix = muted ? mx.scratchBuffer : mx.mixBuffer;
    int32_t* echo = muted || !voice.echoTarget ? mx.scratchBuffer : voice.echoTarget;

    for (uint32_t f = 0; f < frames; ++f) {
        if (stepEnvelope(voice, index)) return;
        const FetchResult fetched = fetchSample(voice, index, step);
        if (fetched == FetchResult::Stopped) return;
        if (fetched == FetchResult::NewSample) {
            // Between fetches the sample is held, and so is its contribution: envelope and
            // volume changes are heard from the next fetch on.
            if (isNoise) {
                advanceNoise();
                value = noiseOutput();
            } else {
                value = voice.currentSample;
            }
            left = (value * voice.gainLeft) >> shift;
            if constexpr (Stereo) right = (value * voice.gainRight) >> shift;
        }
        if constexpr (Stereo) {
            mix[2 * f] += left;
            mix[2 * f + 1] += right;
            echo[2 * f] += left;
            echo[2 * f + 1] += right;
        } else {
            mix[f] += left;
            echo[f] += left;
        }
        if (modulatesNext)
            voice.modulationOut[f] = ((voice.envelope * voice.currentSample) >> 15) & 127;
        if (modulator && modulator[f] != last) {
            last = modulator[f];
            step = sourceStep<Stereo>((voice.pitch * (last + 1)) >> 8, mx.outputRate);
        }
    }
}

} // namespace

int32_t sourceStep(int32_t base) {
    const MixerState& mx = player.module.mixer;
    return mx.stereo ? sourceStep<true>(base, mx.outputRate)
                     : sourceStep<false>(base, mx.outputRate);
}

void mixChunk(uint8_t* out, uint32_t n) {
    MixerState& mx = player.module.mixer;
    // What the accumulators hold, in whole frames; any value asked for beyond that is silence.
    uint32_t rendered = std::min(n, kAccumulatorSize);
    if (mx.stereo) rendered &= ~1u;

    if (mx.muted) {
        writeSilence(out, 0, n);
        return;
    }
    std::fill_n(mx.mixBuffer, rendered, 0);
    if (mx.echoVoices != 0) std::fill_n(mx.echoInput, rendered, 0);
    // Never read, but cleared like the others so that its sums cannot grow without bound.
    std::fill_n(mx.scratchBuffer, rendered, 0);
    mx.volumeShift = 7 - volumeExponentInEffect(player.outputFormat.volumeExponent);

    for (int v = 0; v < kVoiceCount; ++v) {
        if (mx.stereo)
            mixVoice<true>(mx, v, rendered / 2);
        else
            mixVoice<false>(mx, v, rendered);
    }
    convertOutput(out, rendered);
    writeSilence(out, rendered, n);
}

} // namespace tonvex
