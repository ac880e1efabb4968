#include <algorithm>
#include <cstring>

#include "dsp/dsp.h"

namespace tonvex {

namespace {

template <bool SixteenBit> inline void storeValue(uint8_t* out, uint32_t i, int32_t value) {
    if constexpr (SixteenBit) {
        out[2 * i] = static_cast<uint8_t>(value);
        out[2 * i + 1] = static_cast<uint8_t>(value >> 8);
    } else {
        out[i] = static_cast<uint8_t>(value + 128);
    }
}

template <bool SixteenBit, bool Echo> void convertValues(uint8_t* out, uint32_t n) {
    MixerState& mx = player.module.mixer;
    // 8-bit output scales down before the volume and the clamp, so it is not the top byte of
    // the 16-bit result.
    constexpr int32_t depthShift = SixteenBit ? 1 : 9;
    constexpr int32_t low = SixteenBit ? -32768 : -128;
    constexpr int32_t high = SixteenBit ? 32767 : 127;
    // Without echo the main volume alternates by index even in mono; with echo, mono output
    // uses the left volumes throughout.
    const bool rightByParity = !Echo || mx.stereo;
    for (uint32_t i = 0; i < n; ++i) {
        const bool right = (i & 1) && rightByParity;
        int32_t value =
            ((mx.mixBuffer[i] >> depthShift) * (right ? mx.mainVolumeRight : mx.mainVolumeLeft)) >>
            7;
        if constexpr (Echo) {
            const int32_t fir = echoStep(i);
            value += (fir * (right ? mx.echoVolumeRight : mx.echoVolumeLeft)) >> 7;
        }
        value = std::clamp(value, low, high);
        storeValue<SixteenBit>(out, i, value);
    }
}

} // namespace

void setMainVolume(int32_t left, int32_t right) {
    MixerState& mx = player.module.mixer;
    mx.mainVolumeLeft = static_cast<int16_t>(left);
    mx.mainVolumeRight = static_cast<int16_t>(right);
    applyMonoRule(mx.mainVolumeLeft, mx.mainVolumeRight);
}

void setMuted(bool muted) {
    player.module.mixer.muted = muted;
}

void convertOutput(uint8_t* out, uint32_t n) {
    const MixerState& mx = player.module.mixer;
    const bool echo = mx.echoVoices != 0;
    if (mx.sixteenBit)
        echo ? convertValues<true, true>(out, n) : convertValues<true, false>(out, n);
    else
        echo ? convertValues<false, true>(out, n) : convertValues<false, false>(out, n);
}

void writeSilence(uint8_t* out, uint32_t from, uint32_t to) {
    if (from >= to) return;
    if (player.module.mixer.sixteenBit)
        std::memset(out + 2 * size_t{from}, 0, 2 * size_t{to - from});
    else
        std::memset(out + from, 0x80, to - from);
}

} // namespace tonvex
