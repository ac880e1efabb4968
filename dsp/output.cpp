#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "dsp/dsp.h"

namespace tonvex {

namespace {

// 8-bit output scales down before the volume and the clamp, so it is not the top byte of the
// 16-bit result.
template <bool SixteenBit, bool Echo> struct Conversion {
    static constexpr int32_t depthShift = SixteenBit ? 1 : 9;
    static constexpr int32_t low = SixteenBit ? -32768 : -128;
    static constexpr int32_t high = SixteenBit ? 32767 : 127;
    const int32_t* mix;
    const int32_t* fir;
    int32_t mainVolume[2]; // by parity of the value index
    int32_t echoVolume[2];

    int32_t value(uint32_t i) const {
        int32_t v = ((mix[i] >> depthShift) * mainVolume[i & 1]) >> 7;
        if constexpr (Echo) v += (fir[i] * echoVolume[i & 1]) >> 7;
        return std::clamp(v, low, high);
    }
};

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
    if constexpr (Echo) echoChunk(n);
    // Without echo the main volume alternates by index even in mono; with echo, mono output
    // uses the left volumes throughout.
    const bool rightByParity = !Echo || mx.stereo;
    const Conversion<SixteenBit, Echo> c{
        mx.mixBuffer,
        mx.firOutput,
        {mx.mainVolumeLeft, rightByParity ? mx.mainVolumeRight : mx.mainVolumeLeft},
        {mx.echoVolumeLeft, rightByParity ? mx.echoVolumeRight : mx.echoVolumeLeft}};

    // Whole blocks of 16 values, which the compiler turns into vector code, then the rest.
    uint32_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        using Sample = std::conditional_t<SixteenBit, int16_t, uint8_t>;
        for (; i + 16 <= n; i += 16) {
            Sample block[16];
            for (uint32_t j = 0; j < 16; ++j)
                block[j] = static_cast<Sample>(SixteenBit ? c.value(i + j) : c.value(i + j) + 128);
            std::memcpy(out + i * sizeof(Sample), block, sizeof block);
        }
    }
    for (; i < n; ++i)
        storeValue<SixteenBit>(out, i, c.value(i));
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
