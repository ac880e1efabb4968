// SPDX-License-Identifier: MIT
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

    static int32_t value(int32_t mix, int32_t fir, int32_t mainVolume, int32_t echoVolume) {
        int32_t v = ((mix >> depthShift) * mainVolume) >> 7;
        if constexpr (Echo) v += (fir * echoVolume) >> 7;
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

template <bool SixteenBit, bool Echo>
[[gnu::always_inline]] inline void convertValues(Dsp& dsp, uint8_t* out, uint32_t n) {
    MixerState& mx = dsp.mixer;
    if constexpr (Echo) echoChunk(dsp, n);
    using Convert = Conversion<SixteenBit, Echo>;
    const int32_t* mix = dsp.work.mixBuffer;
    const int32_t* fir = dsp.work.firOutput;
    // Volumes by the parity of the value index. Without echo the main volume alternates even
    // in mono; with echo, mono output uses the left volumes throughout.
    const bool rightByParity = !Echo || mx.stereo;
    const int32_t mainVolume[2] = {mx.mainVolumeLeft,
                                   rightByParity ? mx.mainVolumeRight : mx.mainVolumeLeft};
    const int32_t echoVolume[2] = {mx.echoVolumeLeft,
                                   rightByParity ? mx.echoVolumeRight : mx.echoVolumeLeft};

    // Whole blocks of 16 values, which the compiler turns into vector code, then the rest.
    uint32_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        using Sample = std::conditional_t<SixteenBit, int16_t, uint8_t>;
        constexpr int32_t bias = SixteenBit ? 0 : 128;
        // The volumes laid out as a block's values take them, so that one loop with no
        // pairing covers the block.
        int32_t mainVolumes[16];
        int32_t echoVolumes[16];
        for (uint32_t j = 0; j < 16; ++j) {
            mainVolumes[j] = mainVolume[j & 1];
            echoVolumes[j] = echoVolume[j & 1];
        }
        for (; i + 16 <= n; i += 16) {
            const int32_t* blockMix = mix + i;
            const int32_t* blockFir = fir + i;
            Sample block[16];
            for (uint32_t j = 0; j < 16; ++j)
                block[j] = static_cast<Sample>(Convert::value(blockMix[j], Echo ? blockFir[j] : 0,
                                                              mainVolumes[j], echoVolumes[j]) +
                                               bias);
            std::memcpy(out + i * sizeof(Sample), block, sizeof block);
        }
    }
    for (; i < n; ++i)
        storeValue<SixteenBit>(
            out, i,
            Convert::value(mix[i], Echo ? fir[i] : 0, mainVolume[i & 1], echoVolume[i & 1]));
}

} // namespace

void setMainVolume(Dsp& dsp, int32_t left, int32_t right) {
    MixerState& mx = dsp.mixer;
    mx.mainVolumeLeft = static_cast<int16_t>(left);
    mx.mainVolumeRight = static_cast<int16_t>(right);
    applyMonoRule(dsp, mx.mainVolumeLeft, mx.mainVolumeRight);
}

// mixChunk returns before running any voice while this is set, so envelopes, sample positions and
// echo stand still.
void setMuted(Dsp& dsp, bool muted) {
    dsp.mixer.muted = muted;
}

TONVEX_AVX2_CLONES void convertOutput(Dsp& dsp, uint8_t* out, uint32_t n) {
    const MixerState& mx = dsp.mixer;
    const bool echo = mx.echoVoices != 0;
    if (mx.sixteenBit)
        echo ? convertValues<true, true>(dsp, out, n) : convertValues<true, false>(dsp, out, n);
    else
        echo ? convertValues<false, true>(dsp, out, n) : convertValues<false, false>(dsp, out, n);
}

void writeSilence(Dsp& dsp, uint8_t* out, uint32_t from, uint32_t to) {
    // Besides saving work, this keeps the unsigned to - from below from wrapping.
    if (from >= to) return;
    if (dsp.mixer.sixteenBit)
        std::memset(out + 2 * size_t{from}, 0, 2 * size_t{to - from});
    else
        std::memset(out + from, 0x80, to - from);
}

} // namespace tonvex
