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

TONVEX_AVX2_CLONES void echoChunk(Dsp& dsp, uint32_t n) {
    MixerState& mx = dsp.mixer;
    const uint32_t length = static_cast<uint32_t>(mx.echoLength);
    const uint32_t start = static_cast<uint32_t>(mx.echoPosition);
    if (length < n || start >= length) {
        for (uint32_t i = 0; i < n; ++i)
            dsp.work.firOutput[i] = echoStep(dsp, i);
        return;
    }
    const uint32_t stride = mx.stereo ? 2 : 1; // the same channel is every stride-th value
    const uint32_t mask = mx.stereo ? 15 : 7;
    const uint32_t reach = 7 * stride; // earlier values the taps reach
    const uint32_t c = static_cast<uint32_t>(mx.firIndex);

    // The FIR's inputs in one line: the ring's earlier values, then the chunk's delayed values.
    int32_t* x = dsp.work.firInput + 14 - reach;
    for (uint32_t j = 1; j <= reach; ++j)
        x[reach - j] = mx.firHistory[(c - j) & mask];
    int32_t* delayed = x + reach;
    const uint32_t first = std::min(n, length - start);
    std::copy_n(mx.echoBuffer + start, first, delayed);
    std::copy_n(mx.echoBuffer, n - first, delayed + first);

    // Eight taps over blocks of 16 values. Unsigned, so that sums past 32 bits wrap as the
    // one-value-at-a-time sum does.
    uint32_t taps[8];
    for (int k = 0; k < 8; ++k)
        taps[k] = static_cast<uint32_t>(mx.firCoefficients[k]);
    const int32_t low = mx.sixteenBit ? -32768 : -128;
    const int32_t high = mx.sixteenBit ? 32767 : 127;
    const int32_t depthShift = mx.sixteenBit ? 1 : 9;
    const int32_t feedback = mx.echoFeedback;
    for (uint32_t i0 = 0; i0 < n; i0 += 16) {
        uint32_t acc[16] = {};
#pragma GCC unroll 8
        for (uint32_t k = 0; k < 8; ++k) {
            const int32_t* in = delayed + i0 - stride * k;
            for (int j = 0; j < 16; ++j)
                acc[j] += taps[k] * static_cast<uint32_t>(in[j]);
        }
        // Back into the delay line, unclamped: the FIR output at the feedback plus the input.
        int32_t* fir = dsp.work.firOutput + i0;
        const int32_t* input = dsp.work.echoInput + i0;
        int32_t written[16];
        const uint32_t count = std::min<uint32_t>(16, n - i0);
        if (count == 16) {
            for (int j = 0; j < 16; ++j)
                fir[j] = std::clamp(static_cast<int32_t>(acc[j]) >> 7, low, high);
            for (int j = 0; j < 16; ++j)
                written[j] = ((fir[j] * feedback) >> 7) + (input[j] >> depthShift);
        } else {
            for (uint32_t j = 0; j < count; ++j) {
                fir[j] = std::clamp(static_cast<int32_t>(acc[j]) >> 7, low, high);
                written[j] = ((fir[j] * feedback) >> 7) + (input[j] >> depthShift);
            }
        }
        // Values before `first` go from `start` on, the rest from the line's beginning.
        const uint32_t before = i0 < first ? std::min(count, first - i0) : 0;
        std::copy_n(written, before, mx.echoBuffer + start + i0);
        if (before < count)
            std::copy_n(written + before, count - before, mx.echoBuffer + (i0 + before - first));
    }

    for (uint32_t i = n > mask ? n - mask - 1 : 0; i < n; ++i)
        mx.firHistory[(c + i) & mask] = delayed[i];
    mx.firIndex = static_cast<int32_t>(c + n);
    const uint32_t end = start + n;
    mx.echoPosition = static_cast<int32_t>(end >= length ? end - length : end);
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
