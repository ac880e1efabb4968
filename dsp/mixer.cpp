// SPDX-License-Identifier: MIT
#include <algorithm>

#include "dsp/dsp.h"

// Held runs add eight frames at a time where the processor has AVX2; a ThreadSanitizer build
// keeps to the plain loop, as with the other AVX2 paths.
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#include <immintrin.h>
#define TONVEX_HELD_RUNS_AVX2 1
#endif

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

// Frames in a row, from the next on, in which a level of `accumulator` growing by `step` a frame
// stays below 16384 (how many pass before the envelope moves). Counted in 64 bits so that any
// state, however odd, gives the exact count.
inline uint32_t framesBelowALevel(uint32_t accumulator, uint32_t step, uint32_t limit) {
    if (accumulator >= 16384) return 0;
    if (step == 0) return limit;
    return static_cast<uint32_t>(std::min<uint64_t>((16383 - accumulator) / step, limit));
}

// Frames in a row, from the next on, that take their sample from the block in `decoded`: the
// position, `fraction` past sample readIndex - 1 and growing by `step` a frame, stays before
// sample 16. Zero when the position is outside what the frame-by-frame code keeps it in.
inline uint32_t framesInBlock(int32_t fraction, uint32_t readIndex, int32_t step, uint32_t limit) {
    if (fraction < 0 || fraction >= 16384 || readIndex < 1 || readIndex > 16 || step < 0) return 0;
    if (step == 0) return limit;
    const int64_t room = int64_t{17 - static_cast<int32_t>(readIndex)} * 16384 - 1 - fraction;
    return static_cast<uint32_t>(std::min<int64_t>(room / step, limit));
}

#ifdef TONVEX_HELD_RUNS_AVX2
__attribute__((target("avx2"))) inline void addEight(int32_t* to, __m256i values) {
    __m256i* at = reinterpret_cast<__m256i*>(to);
    _mm256_storeu_si256(at, _mm256_add_epi32(_mm256_loadu_si256(at), values));
}

// Frames k = from, from + 1, ... of a held run in groups of eight, as long as whole groups fit
// below `count`; returns the first frame left over. Frame k plays sample readIndex - 1 +
// ((fraction + (k + 1) x step) >> 14) of `decoded`, which the run keeps inside the block: the 16
// samples sit in two registers and each frame picks its own by index.
template <bool Stereo, bool Echo>
__attribute__((target("avx2"))) uint32_t
addSampledFramesAvx2(int32_t* m, int32_t* e, uint32_t from, uint32_t count, const int16_t* decoded,
                     uint32_t readIndex, int32_t fraction, int32_t step, int32_t gainLeft,
                     int32_t gainRight, int32_t shift) {
    constexpr uint32_t width = Stereo ? 2 : 1;
    const __m256i low =
        _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(decoded)));
    const __m256i high =
        _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(decoded + 8)));
    const __m256i first = _mm256_set1_epi32(static_cast<int32_t>(readIndex) - 1);
    const __m256i seven = _mm256_set1_epi32(7);
    const __m256i laneSteps =
        _mm256_mullo_epi32(_mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8), _mm256_set1_epi32(step));
    const __m256i left = _mm256_set1_epi32(gainLeft);
    const __m256i right = _mm256_set1_epi32(gainRight);
    const __m128i count128 = _mm_cvtsi32_si128(shift);
    uint32_t k = from;
    for (; k + 8 <= count; k += 8) {
        const __m256i position = _mm256_add_epi32(
            _mm256_set1_epi32(fraction + static_cast<int32_t>(k) * step), laneSteps);
        const __m256i index = _mm256_add_epi32(first, _mm256_srai_epi32(position, 14));
        const __m256i sample = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(low, index),
                                                  _mm256_permutevar8x32_epi32(high, index),
                                                  _mm256_cmpgt_epi32(index, seven));
        const __m256i l = _mm256_sra_epi32(_mm256_mullo_epi32(sample, left), count128);
        if constexpr (Stereo) {
            const __m256i r = _mm256_sra_epi32(_mm256_mullo_epi32(sample, right), count128);
            const __m256i pairs01 = _mm256_unpacklo_epi32(l, r); // frames 0, 1 | 4, 5
            const __m256i pairs23 = _mm256_unpackhi_epi32(l, r); // frames 2, 3 | 6, 7
            const __m256i frames03 = _mm256_permute2x128_si256(pairs01, pairs23, 0x20);
            const __m256i frames47 = _mm256_permute2x128_si256(pairs01, pairs23, 0x31);
            addEight(m + width * k, frames03);
            addEight(m + width * k + 8, frames47);
            if constexpr (Echo) {
                addEight(e + width * k, frames03);
                addEight(e + width * k + 8, frames47);
            }
        } else {
            addEight(m + k, l);
            if constexpr (Echo) addEight(e + k, l);
        }
    }
    return k;
}
#endif

// Adds one voice's contributions for `count` frames from frame `first`, in which neither the
// envelope moves nor the position leaves the block: frame k (from 1) plays the sample the
// position fraction + k x step has reached, scaled by the gains of the moment. The first
// `heldCount` frames, before the first new sample, keep `left`/`right` as they were.
template <bool Stereo, Sums To>
inline void addHeldRun(int32_t* mix, int32_t* echo, uint32_t first, uint32_t count,
                       uint32_t heldCount, int32_t left, int32_t right, const int16_t* decoded,
                       uint32_t readIndex, int32_t fraction, int32_t step, int32_t gainLeft,
                       int32_t gainRight, int32_t shift) {
    constexpr uint32_t width = Stereo ? 2 : 1;
    int32_t* m = mix + width * first;
    int32_t* e = echo + width * first;
    for (uint32_t k = 0; k < heldCount; ++k) {
        if constexpr (To != Sums::None) {
            m[width * k] += left;
            if constexpr (Stereo) m[width * k + 1] += right;
        }
        if constexpr (To == Sums::MixAndEcho) {
            e[width * k] += left;
            if constexpr (Stereo) e[width * k + 1] += right;
        }
    }
    if constexpr (To == Sums::None) return;
    // Sample readIndex - 1 + (position >> 14) for the frames that have left the held one.
    uint32_t k = heldCount;
#ifdef TONVEX_HELD_RUNS_AVX2
    if (count - k >= 8 && __builtin_cpu_supports("avx2"))
        k = addSampledFramesAvx2<Stereo, To == Sums::MixAndEcho>(
            m, e, k, count, decoded, readIndex, fraction, step, gainLeft, gainRight, shift);
#endif
    const int16_t* samples = decoded + readIndex - 1;
    for (; k < count; ++k) {
        const int32_t sample = samples[(fraction + static_cast<int32_t>(k + 1) * step) >> 14];
        const int32_t l = (sample * gainLeft) >> shift;
        m[width * k] += l;
        if constexpr (Stereo) m[width * k + 1] += (sample * gainRight) >> shift;
        if constexpr (To == Sums::MixAndEcho) {
            e[width * k] += l;
            if constexpr (Stereo) e[width * k + 1] += (sample * gainRight) >> shift;
        }
    }
}

// The frames of one sounding voice. Its hot state lives in locals for the chunk and goes back
// to the voice around the calls that read or change it (envelope phase changes, block ends) and
// at the end; the chunk is played exactly as frame by frame on the voice itself. With HeldRuns
// (a voice that neither plays noise nor takes part in pitch modulation) the frames between two
// events, an envelope level or a block end, are added as one run: within it the gains and the
// block stay, so each frame's contribution follows from the position alone.
template <bool Stereo, Sums To, bool Modulation, bool HeldRuns>
void runVoice(Dsp& dsp, MixerState& mx, VoiceState& voice, int index, uint32_t frames, int32_t step,
              const int32_t* modulator, int32_t last, bool modulatesNext) {
    static_assert(!(HeldRuns && Modulation), "held runs leave out the modulation outputs");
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
    // left/right no longer follow from the block's sample readIndex - 1 and the gains: the
    // gains moved since the last new sample, or the held sample is not that one.
    [[maybe_unused]] bool contributionHeld =
        readIndex < 1 || readIndex > 16 || currentSample != voice.decoded[readIndex - 1];

    for (uint32_t f = 0; f < frames; ++f) {
        if constexpr (HeldRuns) {
            const uint32_t limit = frames - f;
            uint32_t run = framesBelowALevel(envelopeAccumulator, envelopeStep, limit);
            if (run > 0) run = std::min(run, framesInBlock(fraction, readIndex, step, run));
            if (run > 0) {
                uint32_t heldCount = 0;
                if (contributionHeld)
                    heldCount =
                        step == 0 ? run : std::min<uint32_t>(run, (16383 - fraction) / step);
                addHeldRun<Stereo, To>(mix, echo, f, run, heldCount, left, right, voice.decoded,
                                       readIndex, fraction, step, gainLeft, gainRight, shift);
                envelopeAccumulator += run * envelopeStep;
                const int32_t position = fraction + static_cast<int32_t>(run) * step;
                if (position >= 16384) {
                    readIndex += static_cast<uint32_t>(position >> 14);
                    currentSample = voice.decoded[readIndex - 1];
                    left = (currentSample * gainLeft) >> shift;
                    if constexpr (Stereo) right = (currentSample * gainRight) >> shift;
                    contributionHeld = false;
                }
                fraction = position & 16383;
                f += run;
                if (f == frames) break;
            }
        }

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
            contributionHeld = true;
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
            contributionHeld = false;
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

template <bool Stereo, bool Modulation, bool HeldRuns, typename... Args>
void runVoiceTo(Sums to, Args&&... args) {
    switch (to) {
    case Sums::None: runVoice<Stereo, Sums::None, Modulation, HeldRuns>(args...); break;
    case Sums::Mix: runVoice<Stereo, Sums::Mix, Modulation, HeldRuns>(args...); break;
    case Sums::MixAndEcho: runVoice<Stereo, Sums::MixAndEcho, Modulation, HeldRuns>(args...); break;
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
        runVoiceTo<Stereo, true, false>(to, dsp, mx, voice, index, frames, step, modulator, last,
                                        modulatesNext);
    else if (isNoise)
        runVoiceTo<Stereo, false, false>(to, dsp, mx, voice, index, frames, step, modulator, last,
                                         modulatesNext);
    else
        runVoiceTo<Stereo, false, true>(to, dsp, mx, voice, index, frames, step, modulator, last,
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
