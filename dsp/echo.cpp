// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstring>

#include "dsp/dsp.h"

namespace tonvex {

static_assert(15 * 1024 <= kEchoMaxLength && kEchoMaxLength <= kEchoBufferSize);

void setEchoVoices(Dsp& dsp, int32_t mask) {
    MixerState& mx = dsp.mixer;
    mx.echoVoiceBits = mask & 0xFF;
    const int32_t effective = mx.echoEnabled ? (mask & 0xFF) : 0;
    // The echo starts from silence each time it is switched on.
    if (effective != 0 && mx.echoVoices == 0) std::memset(mx.echoBuffer, 0, sizeof mx.echoBuffer);
    mx.echoVoices = effective;
    for (int v = 0; v < kVoiceCount; ++v)
        mx.voices[v].echoes = effective & (1 << v);
}

void setEchoEnabled(Dsp& dsp, bool enabled) {
    MixerState& mx = dsp.mixer;
    mx.echoEnabled = enabled;
    setEchoVoices(dsp, mx.echoVoiceBits);
}

void setEchoDelay(Dsp& dsp, int32_t units) {
    MixerState& mx = dsp.mixer;
    // EDL has four bits; masking here keeps any caller inside the delay line.
    mx.echoLength = (units & 0x0F) * (mx.stereo ? 1024 : 512);
    mx.echoPosition = mx.echoLength != 0 ? mx.echoPosition % mx.echoLength : 0;
    setEchoVoices(dsp, mx.echoVoiceBits);
}

void setEchoFeedback(Dsp& dsp, int32_t value) {
    dsp.mixer.echoFeedback = std::clamp(value, -127, 127);
}

void setEchoVolume(Dsp& dsp, int32_t left, int32_t right) {
    MixerState& mx = dsp.mixer;
    mx.echoVolumeLeft = static_cast<int16_t>(left);
    mx.echoVolumeRight = static_cast<int16_t>(right);
    applyMonoRule(dsp, mx.echoVolumeLeft, mx.echoVolumeRight);
}

void setFirCoefficient(Dsp& dsp, int32_t index, int32_t value) {
    dsp.mixer.firCoefficients[index & 7] = value;
}

void applyEchoRegisters(Dsp& dsp) {
    MixerState& mx = dsp.mixer;
    mx.echoEnabled = !(dspRegister(dsp, dsp::FLG) & 0x20);
    mx.echoVoiceBits = dspRegister(dsp, dsp::EON);
    setEchoDelay(dsp, dspRegister(dsp, dsp::EDL) & 0x0F);
    setEchoFeedback(dsp, signedByte(dspRegister(dsp, dsp::EFB)));
    for (int k = 0; k < 8; ++k)
        setFirCoefficient(dsp, k, signedVoiceRegister(dsp, k, dsp::FIR));
    for (VoiceState& v : mx.voices)
        v.needDecode = true;
}

namespace {

template <bool SixteenBit> struct EchoDepth {
    static constexpr int32_t shift = SixteenBit ? 1 : 9; // the echo input to the output depth
    static constexpr int32_t low = SixteenBit ? -32768 : -128;
    static constexpr int32_t high = SixteenBit ? 32767 : 127;
};

// The FIR over 16 consecutive values and their write-back into the delay line. `delayed` has
// the values the taps reach before it. The pointers are to distinct arrays, and the count, the
// stride and the bounds are constants, so that the whole loop, clamp included, is vector code.
// Unsigned sums, so that sums past 32 bits wrap as the one-value-at-a-time sum does.
template <bool Stereo, bool SixteenBit>
[[gnu::always_inline]] inline void filterBlock(const int32_t* __restrict delayed,
                                               const int32_t* __restrict input,
                                               int32_t* __restrict fir, int32_t* __restrict line,
                                               const uint32_t (&taps)[8], int32_t feedback) {
    constexpr int stride = Stereo ? 2 : 1; // the same channel is every stride-th value
    using Depth = EchoDepth<SixteenBit>;
    for (int j = 0; j < 16; ++j) {
        uint32_t acc = 0;
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k)
            acc += taps[k] * static_cast<uint32_t>(delayed[j - stride * k]);
        const int32_t f = std::clamp(static_cast<int32_t>(acc) >> 7, Depth::low, Depth::high);
        fir[j] = f;
        // The delay line itself is not clamped.
        line[j] = ((f * feedback) >> 7) + (input[j] >> Depth::shift);
    }
}

// filterBlock over `count` values; a last part block goes through padded copies.
template <bool Stereo, bool SixteenBit>
[[gnu::always_inline]] inline void filterRun(const int32_t* delayed, const int32_t* input,
                                             int32_t* fir, int32_t* line, const uint32_t (&taps)[8],
                                             int32_t feedback, uint32_t count) {
    constexpr uint32_t reach = 7 * (Stereo ? 2 : 1);
    uint32_t i = 0;
    for (; i + 16 <= count; i += 16)
        filterBlock<Stereo, SixteenBit>(delayed + i, input + i, fir + i, line + i, taps, feedback);
    if (i == count) return;
    const uint32_t rest = count - i;
    int32_t partDelayed[reach + 16] = {};
    int32_t partInput[16] = {};
    int32_t partFir[16];
    int32_t partLine[16];
    std::copy_n(delayed + i - reach, reach + rest, partDelayed);
    std::copy_n(input + i, rest, partInput);
    filterBlock<Stereo, SixteenBit>(partDelayed + reach, partInput, partFir, partLine, taps,
                                    feedback);
    std::copy_n(partFir, rest, fir + i);
    std::copy_n(partLine, rest, line + i);
}

[[gnu::always_inline]] inline bool allZero(const int32_t* __restrict values, uint32_t count) {
    // Whole blocks of 16, which the compiler turns into vector code, then the rest.
    int32_t block[16] = {};
    uint32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const int32_t* from = values + i;
        for (uint32_t j = 0; j < 16; ++j)
            block[j] |= from[j];
    }
    int32_t any = 0;
    for (; i < count; ++i)
        any |= values[i];
    for (uint32_t j = 0; j < 16; ++j)
        any |= block[j];
    return any == 0;
}

// Inlined into echoChunk so that each of its builds has its own.
template <bool Stereo, bool SixteenBit>
[[gnu::always_inline]] inline void echoRuns(Dsp& dsp, uint32_t n) {
    MixerState& mx = dsp.mixer;
    MixerWork& work = dsp.work;
    const uint32_t length = static_cast<uint32_t>(mx.echoLength);
    const uint32_t start = static_cast<uint32_t>(mx.echoPosition);
    constexpr uint32_t mask = Stereo ? 15 : 7;
    constexpr uint32_t reach = 7 * (Stereo ? 2 : 1); // earlier values the taps reach
    const uint32_t c = static_cast<uint32_t>(mx.firIndex);

    // The FIR's inputs in one line: the ring's earlier values, then the chunk's delayed values.
    int32_t* x = work.firInput + 14 - reach;
    for (uint32_t j = 1; j <= reach; ++j)
        x[reach - j] = mx.firHistory[(c - j) & mask];
    int32_t* delayed = x + reach;
    const uint32_t first = std::min(n, length - start);
    std::copy_n(mx.echoBuffer + start, first, delayed);
    std::copy_n(mx.echoBuffer, n - first, delayed + first);

    // Silence in, silence read and silence in the taps' reach: the FIR gives zeros and the
    // write-back would put zeros over the zeros just read.
    if (allZero(x, reach + n) && allZero(work.echoInput, n)) {
        std::fill_n(work.firOutput, n, 0);
    } else {
        uint32_t taps[8];
        for (int k = 0; k < 8; ++k)
            taps[k] = static_cast<uint32_t>(mx.firCoefficients[k]);
        const int32_t feedback = mx.echoFeedback;
        // Values before `first` go from `start` on, the rest from the line's beginning.
        filterRun<Stereo, SixteenBit>(delayed, work.echoInput, work.firOutput,
                                      mx.echoBuffer + start, taps, feedback, first);
        filterRun<Stereo, SixteenBit>(delayed + first, work.echoInput + first,
                                      work.firOutput + first, mx.echoBuffer, taps, feedback,
                                      n - first);
    }

    for (uint32_t i = n > mask ? n - mask - 1 : 0; i < n; ++i)
        mx.firHistory[(c + i) & mask] = delayed[i];
    mx.firIndex = static_cast<int32_t>(c + n);
    const uint32_t end = start + n;
    mx.echoPosition = static_cast<int32_t>(end >= length ? end - length : end);
}

// EDL 0: nothing is read, so once the ring has taken a zero in every entry the FIR gives 0
// and each value only overwrites the line's first entry with its input.
void echoWithoutDelay(Dsp& dsp, uint32_t n) {
    MixerState& mx = dsp.mixer;
    const uint32_t settle = std::min(n, mx.stereo ? 16u : 8u);
    for (uint32_t i = 0; i < settle; ++i)
        dsp.work.firOutput[i] = echoStep(dsp, i);
    if (settle == n) return;
    std::fill(dsp.work.firOutput + settle, dsp.work.firOutput + n, 0);
    const int32_t depthShift = mx.sixteenBit ? 1 : 9;
    mx.echoBuffer[0] = dsp.work.echoInput[n - 1] >> depthShift;
    mx.firIndex = static_cast<int32_t>(static_cast<uint32_t>(mx.firIndex) + (n - settle));
}

} // namespace

TONVEX_AVX2_CLONES void echoChunk(Dsp& dsp, uint32_t n) {
    const MixerState& mx = dsp.mixer;
    const uint32_t length = static_cast<uint32_t>(mx.echoLength);
    const uint32_t start = static_cast<uint32_t>(mx.echoPosition);
    if (length == 0) {
        echoWithoutDelay(dsp, n);
    } else if (length < n || start >= length) {
        // A line shorter than the chunk would read values this chunk writes.
        for (uint32_t i = 0; i < n; ++i)
            dsp.work.firOutput[i] = echoStep(dsp, i);
    } else if (mx.stereo) {
        mx.sixteenBit ? echoRuns<true, true>(dsp, n) : echoRuns<true, false>(dsp, n);
    } else {
        mx.sixteenBit ? echoRuns<false, true>(dsp, n) : echoRuns<false, false>(dsp, n);
    }
}

int32_t echoStep(Dsp& dsp, uint32_t i) {
    MixerState& mx = dsp.mixer;
    const int32_t depthShift = mx.sixteenBit ? 1 : 9;
    const int32_t low = mx.sixteenBit ? -32768 : -128;
    const int32_t high = mx.sixteenBit ? 32767 : 127;

    const int32_t wet = dsp.work.echoInput[i] >> depthShift;
    const int32_t delayed = mx.echoLength != 0 ? mx.echoBuffer[mx.echoPosition] : 0;

    // Unsigned so that the never-reset counter wraps cleanly; only its low bits are used.
    const uint32_t c = static_cast<uint32_t>(mx.firIndex);
    // Unsigned too: a delay line that feeds back can grow past what 32 bits of sum hold; the
    // sum then wraps.
    uint32_t acc = 0;
    if (mx.stereo) {
        // Left and right interleave in one ring: the same channel is every second entry.
        mx.firHistory[c & 15] = delayed;
        for (uint32_t k = 0; k < 8; ++k)
            acc += static_cast<uint32_t>(mx.firCoefficients[k]) *
                   static_cast<uint32_t>(mx.firHistory[(c - 2 * k) & 15]);
    } else {
        mx.firHistory[c & 7] = delayed;
        for (uint32_t k = 0; k < 8; ++k)
            acc += static_cast<uint32_t>(mx.firCoefficients[k]) *
                   static_cast<uint32_t>(mx.firHistory[(c - k) & 7]);
    }
    mx.firIndex = static_cast<int32_t>(c + 1);

    const int32_t fir = std::clamp(static_cast<int32_t>(acc) >> 7, low, high);
    // The delay line itself is not clamped.
    mx.echoBuffer[mx.echoPosition] = ((fir * mx.echoFeedback) >> 7) + wet;
    if (++mx.echoPosition >= mx.echoLength) mx.echoPosition = 0;
    return fir;
}

} // namespace tonvex
