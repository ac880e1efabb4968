// SPDX-License-Identifier: MIT
#include <cstring>

#include "dsp/dsp.h"

namespace tonvex {

namespace {

// The last block that still fits in sound RAM starts here; addresses past it end the sample.
constexpr uint32_t kLastBlockAddress = 0xFFF7;
constexpr uint32_t kBlockBytes = 9;

// Prediction coefficients in 1/256: c0 weights the last decoded sample, c1 the one before.
struct FilterCoefficients {
    int32_t c0;
    int32_t c1;
};
constexpr FilterCoefficients Filters[4] = {{0, 0}, {240, 0}, {488, -240}, {460, -208}};

// The block's scaled nibbles plus the filter's prediction from the two samples before, clamped.
// One filter per instantiation: the sample-to-sample chain is then only what the filter needs,
// and the clamp, which real samples rarely reach, is a branch rather than part of the chain.
template <int Filter>
inline void predict(const int32_t (&scaled)[16], int32_t& s1, int32_t& s2, int16_t* decoded) {
    constexpr FilterCoefficients f = Filters[Filter];
    int32_t last = s1, beforeLast = s2;
    for (int k = 0; k < 16; ++k) {
        int32_t sample = scaled[k];
        if constexpr (Filter != 0) sample += (f.c0 * last + f.c1 * beforeLast) >> 8;
        if (sample < -32768 || sample > 32767) [[unlikely]]
            sample = sample < 0 ? -32768 : 32767;
        decoded[k] = static_cast<int16_t>(sample);
        beforeLast = last;
        last = sample;
    }
    s1 = last;
    s2 = beforeLast;
}

inline uint32_t directoryWord(Dsp& dsp, uint16_t sourceNumber, uint32_t offset) {
    const uint8_t* ram = dsp.ram;
    const uint32_t entry = dsp.registers[dsp::DIR] * 256u + sourceNumber * 4u + offset;
    return ram[entry & 0xFFFF] | ram[(entry + 1) & 0xFFFF] << 8;
}

} // namespace

uint32_t sampleStartAddress(Dsp& dsp, uint16_t sourceNumber) {
    return directoryWord(dsp, sourceNumber, 0);
}

uint32_t sampleLoopAddress(Dsp& dsp, uint16_t sourceNumber) {
    return directoryWord(dsp, sourceNumber, 2);
}

void decodeBlock(Dsp& dsp, VoiceState& voice) {
    const uint32_t address = voice.blockAddress;
    if (address > kLastBlockAddress) {
        // Nothing left to read: the previous block's samples play once more, then the voice ends.
        voice.endFlag = true;
        voice.loopFlag = false;
        return;
    }
    const uint8_t* block = dsp.ram + address;
    const uint8_t header = block[0];
    if (header & 0x01) {
        voice.endFlag = true;
        if (header & 0x02) voice.loopFlag = true;
    }

    // Looped samples bring the same block with the same history again and again; the entry is
    // keyed by everything the decoding reads, so a hit is exactly what decoding would give.
    const uint32_t filter = (header >> 2) & 3;
    const int16_t keyHistory1 = filter ? voice.history1 : int16_t{0};
    const int16_t keyHistory2 = filter ? voice.history2 : int16_t{0};
    BrrCacheEntry& entry = dsp.work.brrCache[(address / kBlockBytes) % kBrrCacheEntries];
    if (std::memcmp(entry.bytes, block, kBlockBytes) != 0 || entry.history1 != keyHistory1 ||
        entry.history2 != keyHistory2) {
        decodeSamples(block, voice.history1, voice.history2, entry.decoded);
        std::memcpy(entry.bytes, block, kBlockBytes);
        entry.history1 = keyHistory1;
        entry.history2 = keyHistory2;
    }
    std::memcpy(voice.decoded, entry.decoded, sizeof voice.decoded);
    voice.history1 = entry.decoded[15];
    voice.history2 = entry.decoded[14];

    voice.blockAddress = address + kBlockBytes;
    if (voice.blockAddress >= kLastBlockAddress) {
        voice.endFlag = true;
        voice.loopFlag = false;
        voice.blockAddress -= kLastBlockAddress;
    }
}

void decodeSamples(const uint8_t* block, int16_t history1, int16_t history2, int16_t* decoded) {
    const uint8_t header = block[0];
    // Shifts 13 to 15 scale like the others; the clamp catches what overflows.
    const int32_t shift = header >> 4;
    int32_t scaled[16];
    for (int b = 0; b < 8; ++b) {
        // Sign-extended by shifting the nibble to the top of a 32-bit word and back.
        const uint32_t byte = block[1 + b];
        scaled[2 * b] = (static_cast<int32_t>(byte << 24) >> 28) * (1 << shift);
        scaled[2 * b + 1] = (static_cast<int32_t>(byte << 28) >> 28) * (1 << shift);
    }
    int32_t s1 = history1;
    int32_t s2 = history2;
    switch ((header >> 2) & 3) {
    case 0: predict<0>(scaled, s1, s2, decoded); break;
    case 1: predict<1>(scaled, s1, s2, decoded); break;
    case 2: predict<2>(scaled, s1, s2, decoded); break;
    default: predict<3>(scaled, s1, s2, decoded); break;
    }
}

bool enterNextBlock(Dsp& dsp, VoiceState& voice, int voiceIndex) {
    // Every block passed over is decoded, so its END flag and its filter history count.
    while (voice.readIndex >= 16) {
        voice.readIndex -= 16;
        if (voice.endFlag) {
            markSampleEnd(dsp, voiceIndex);
            if (!voice.loopFlag) {
                voice.phase = EnvelopePhase::Silent;
                markVoiceEnded(dsp, voiceIndex);
                return false;
            }
            voice.endFlag = false;
            voice.blockAddress = sampleLoopAddress(dsp, voice.sourceNumber);
        }
        decodeBlock(dsp, voice);
    }
    return true;
}

} // namespace tonvex
