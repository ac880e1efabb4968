#include <algorithm>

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

inline uint32_t directoryWord(uint16_t sourceNumber, uint32_t offset) {
    const uint8_t* ram = player.module.SoundRam;
    const uint32_t entry = player.module.dspRegisters[dsp::DIR] * 256u + sourceNumber * 4u + offset;
    return ram[entry & 0xFFFF] | ram[(entry + 1) & 0xFFFF] << 8;
}

inline int32_t signExtendNibble(uint32_t nibble) {
    return static_cast<int32_t>(nibble ^ 8) - 8;
}

} // namespace

uint32_t sampleStartAddress(uint16_t sourceNumber) {
    return directoryWord(sourceNumber, 0);
}

uint32_t sampleLoopAddress(uint16_t sourceNumber) {
    return directoryWord(sourceNumber, 2);
}

void decodeBlock(VoiceState& voice) {
    const uint32_t address = voice.blockAddress;
    if (address > kLastBlockAddress) {
        // Nothing left to read: the previous block's samples play once more, then the voice ends.
        voice.endFlag = true;
        voice.loopFlag = false;
        return;
    }
    const uint8_t* block = player.module.SoundRam + address;
    const uint8_t header = block[0];
    if (header & 0x01) {
        voice.endFlag = true;
        if (header & 0x02) voice.loopFlag = true;
    }

    const int32_t shift = header >> 4;
    const FilterCoefficients filter = Filters[(header >> 2) & 3];
    int32_t s1 = voice.history1;
    int32_t s2 = voice.history2;
    for (int k = 0; k < 16; ++k) {
        const uint8_t byte = block[1 + k / 2];
        const int32_t nibble = signExtendNibble((k & 1) ? byte & 0x0F : byte >> 4);
        // Shifts 13 to 15 scale like the others; the clamp catches what overflows.
        int32_t sample = nibble * (1 << shift) + ((filter.c0 * s1 + filter.c1 * s2) >> 8);
        sample = std::clamp(sample, -32768, 32767);
        voice.decoded[k] = static_cast<int16_t>(sample);
        s2 = s1;
        s1 = sample;
    }
    voice.history1 = static_cast<int16_t>(s1);
    voice.history2 = static_cast<int16_t>(s2);

    voice.blockAddress = address + kBlockBytes;
    if (voice.blockAddress >= kLastBlockAddress) {
        voice.endFlag = true;
        voice.loopFlag = false;
        voice.blockAddress -= kLastBlockAddress;
    }
}

bool enterNextBlock(VoiceState& voice, int voiceIndex) {
    // Every block passed over is decoded, so its END flag and its filter history count.
    while (voice.readIndex >= 16) {
        voice.readIndex -= 16;
        if (voice.endFlag) {
            markSampleEnd(voiceIndex);
            if (!voice.loopFlag) {
                voice.phase = EnvelopePhase::Silent;
                markVoiceEnded(voiceIndex);
                return false;
            }
            voice.endFlag = false;
            voice.blockAddress = sampleLoopAddress(voice.sourceNumber);
        }
        decodeBlock(voice);
    }
    return true;
}

} // namespace tonvex
