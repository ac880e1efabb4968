#include <algorithm>
#include <cstring>

#include "dsp/dsp.h"

namespace tonvex {

static_assert(15 * 1024 <= kEchoMaxLength && kEchoMaxLength <= kEchoBufferSize);

void setEchoVoices(int32_t mask) {
    MixerState& mx = player.module.mixer;
    mx.echoVoiceBits = mask & 0xFF;
    const int32_t effective = mx.echoEnabled ? (mask & 0xFF) : 0;
    // The echo starts from silence each time it is switched on.
    if (effective != 0 && mx.echoVoices == 0) std::memset(mx.echoBuffer, 0, sizeof mx.echoBuffer);
    mx.echoVoices = effective;
    for (int v = 0; v < kVoiceCount; ++v)
        mx.voices[v].echoTarget = (effective & (1 << v)) ? mx.echoInput : mx.scratchBuffer;
}

void setEchoEnabled(bool enabled) {
    MixerState& mx = player.module.mixer;
    mx.echoEnabled = enabled;
    setEchoVoices(mx.echoVoiceBits);
}

void setEchoDelay(int32_t units) {
    MixerState& mx = player.module.mixer;
    // EDL has four bits; masking here keeps any caller inside the delay line.
    mx.echoLength = (units & 0x0F) * (mx.stereo ? 1024 : 512);
    mx.echoPosition = mx.echoLength != 0 ? mx.echoPosition % mx.echoLength : 0;
    setEchoVoices(mx.echoVoiceBits);
}

void setEchoFeedback(int32_t value) {
    player.module.mixer.echoFeedback = std::clamp(value, -127, 127);
}

void setEchoVolume(int32_t left, int32_t right) {
    MixerState& mx = player.module.mixer;
    mx.echoVolumeLeft = static_cast<int16_t>(left);
    mx.echoVolumeRight = static_cast<int16_t>(right);
    applyMonoRule(mx.echoVolumeLeft, mx.echoVolumeRight);
}

void setFirCoefficient(int32_t index, int32_t value) {
    player.module.mixer.firCoefficients[index & 7] = value;
}

void applyEchoRegisters() {
    MixerState& mx = player.module.mixer;
    mx.echoEnabled = !(dspRegister(dsp::FLG) & 0x20);
    mx.echoVoiceBits = dspRegister(dsp::EON);
    setEchoDelay(dspRegister(dsp::EDL) & 0x0F);
    setEchoFeedback(signedByte(dspRegister(dsp::EFB)));
    for (int k = 0; k < 8; ++k)
        setFirCoefficient(k, signedVoiceRegister(k, dsp::FIR));
    for (VoiceState& v : mx.voices)
        v.needDecode = true;
}

int32_t echoStep(uint32_t i) {
    MixerState& mx = player.module.mixer;
    const int32_t depthShift = mx.sixteenBit ? 1 : 9;
    const int32_t low = mx.sixteenBit ? -32768 : -128;
    const int32_t high = mx.sixteenBit ? 32767 : 127;

    const int32_t wet = mx.echoInput[i] >> depthShift;
    const int32_t delayed = mx.echoLength != 0 ? mx.echoBuffer[mx.echoPosition] : 0;

    // Unsigned so that the never-reset counter wraps cleanly; only its low bits are used.
    const uint32_t c = static_cast<uint32_t>(mx.firIndex);
    int32_t acc = 0;
    if (mx.stereo) {
        // Left and right interleave in one ring: the same channel is every second entry.
        mx.firHistory[c & 15] = delayed;
        for (uint32_t k = 0; k < 8; ++k)
            acc += mx.firCoefficients[k] * mx.firHistory[(c - 2 * k) & 15];
    } else {
        mx.firHistory[c & 7] = delayed;
        for (uint32_t k = 0; k < 8; ++k)
            acc += mx.firCoefficients[k] * mx.firHistory[(c - k) & 7];
    }
    mx.firIndex = static_cast<int32_t>(c + 1);

    int32_t fir = acc >> 7;
    fir = std::clamp(fir, low, high);
    // The delay line itself is not clamped.
    mx.echoBuffer[mx.echoPosition] = ((fir * mx.echoFeedback) >> 7) + wet;
    if (++mx.echoPosition >= mx.echoLength) mx.echoPosition = 0;
    return fir;
}

} // namespace tonvex
