// SPDX-License-Identifier: MIT
#include <cstdlib>

#include "dsp/dsp.h"

namespace tonvex {

namespace {

// Of a left and right value, the one mono output keeps: the larger magnitude, as the mono rule
// picks volumes.
inline int32_t louder(int32_t left, int32_t right) {
    return std::abs(right) > std::abs(left) ? right : left;
}

// The delay line and the FIR ring interleave left and right in stereo and hold frames in mono.
// The echo tail carries over frame for frame: same delay, same place in the ring.
void convertEchoChannels(MixerState& mx, bool toStereo) {
    const uint32_t c = static_cast<uint32_t>(mx.firIndex);
    int32_t frames[8]; // frames[k]: the value read k frames before the coming one
    if (toStereo) {
        for (uint32_t k = 1; k < 8; ++k)
            frames[k] = mx.firHistory[(c - k) & 7];
        for (uint32_t k = 1; k < 8; ++k)
            mx.firHistory[(c - 2 * k) & 15] = mx.firHistory[(c - 2 * k + 1) & 15] = frames[k];
    } else {
        for (uint32_t k = 1; k < 8; ++k)
            frames[k] =
                louder(mx.firHistory[(c - 2 * k) & 15], mx.firHistory[(c - 2 * k + 1) & 15]);
        for (uint32_t k = 1; k < 8; ++k)
            mx.firHistory[(c - k) & 7] = frames[k];
    }

    // A length of 1 is the rest state before any EDL is applied; it has no channel factor.
    if (mx.echoLength <= 1) return;
    if (toStereo) {
        for (int32_t j = mx.echoLength - 1; j >= 0; --j)
            mx.echoBuffer[2 * j] = mx.echoBuffer[2 * j + 1] = mx.echoBuffer[j];
        mx.echoLength *= 2;
        mx.echoPosition *= 2;
    } else {
        mx.echoLength /= 2;
        for (int32_t j = 0; j < mx.echoLength; ++j)
            mx.echoBuffer[j] = louder(mx.echoBuffer[2 * j], mx.echoBuffer[2 * j + 1]);
        mx.echoPosition /= 2;
    }
    if (mx.echoPosition >= mx.echoLength) mx.echoPosition = 0;
}

// The echo runs in the output depth's scale: 8-bit values are 256 times smaller.
void rescaleEcho(MixerState& mx, bool toSixteenBit) {
    auto rescale = [toSixteenBit](int32_t& value) {
        value = toSixteenBit ? static_cast<int32_t>(static_cast<uint32_t>(value) << 8) : value >> 8;
    };
    for (int32_t& value : mx.echoBuffer)
        rescale(value);
    for (int32_t& value : mx.firHistory)
        rescale(value);
}

} // namespace

void setMixerFormat(Dsp& dsp, const OutputFormat& format) {
    MixerState& mx = dsp.mixer;
    const bool stereo = format.channels == 2;
    const bool sixteenBit = format.bitsPerSample == 16;
    const int32_t rate = static_cast<int32_t>(format.sampleRate);
    const bool channelsChange = stereo != mx.stereo;
    const bool depthChanges = sixteenBit != mx.sixteenBit;
    const bool rateChanges = rate != mx.outputRate;

    if (channelsChange) convertEchoChannels(mx, stereo);
    if (depthChanges) rescaleEcho(mx, sixteenBit);
    mx.stereo = stereo;
    mx.sixteenBit = sixteenBit;
    mx.outputRate = rate;
    mx.volumeExponent = format.volumeExponent;

    if (channelsChange) {
        // The mono rule is lossy, so the pairs come from the registers, which always hold them.
        setMainVolume(dsp, signedByte(dspRegister(dsp, dsp::MVOLL)),
                      signedByte(dspRegister(dsp, dsp::MVOLR)));
        setEchoVolume(dsp, signedByte(dspRegister(dsp, dsp::EVOLL)),
                      signedByte(dspRegister(dsp, dsp::EVOLR)));
        for (int v = 0; v < kVoiceCount; ++v)
            setVoiceVolume(dsp, v, signedVoiceRegister(dsp, v, dsp::VOLL),
                           signedVoiceRegister(dsp, v, dsp::VOLR));
    }
    if (rateChanges) {
        // Same slope, same target and progress; only the step per frame follows the rate.
        for (int v = 0; v < kVoiceCount; ++v) {
            const VoiceState& voice = mx.voices[v];
            setEnvelopeSlope(dsp, v, voice.envelopeSlopeMs, voice.envelopeDirection,
                             voice.envelopeTarget);
        }
    }
}

} // namespace tonvex
