// SPDX-License-Identifier: MIT
// Samples run voice by voice: the counter, noise and polls of the whole stretch first, then each
// voice over every sample (the voice before it has given its outputs for the modulation), then
// the echo sample by sample. Exact where nothing a voice reads is written by the echo in the
// stretch and no voice starts coasting in it; otherwise the stretch runs sample by sample.
#include <cstddef>
#include <cstring>

#include "dsp/console/arithmetic.h"
#include "dsp/console/console_dsp.h"
#include "dsp/console/echo.h"
#include "dsp/console/rate_counter.h"
#include "dsp/console/voices.h"
#include "dsp/dsp_registers.h"

namespace tonvex {

namespace {

using namespace console;

constexpr uint32_t kBlockSamples = 256;
constexpr size_t kChipStateBytes = offsetof(ConsoleDsp, brrCache);

struct Block {
    uint32_t firing[kBlockSamples];
    int32_t noise[kBlockSamples];
    uint8_t keyOff[kBlockSamples];
    int32_t outputs[kBlockSamples];
    int32_t mainMix[kBlockSamples][2];
    int32_t echoMix[kBlockSamples][2];
    uint32_t echoPages[8]; // bit p: the echo writes page p in the stretch
};

bool pageWritten(const Block& b, uint16_t address) {
    return b.echoPages[address >> 13] >> (address >> 8 & 31) & 1;
}

// Nine bytes from a block header, wrapping at $FFFF.
bool blockWritten(const Block& b, uint16_t address) {
    return pageWritten(b, address) || pageWritten(b, static_cast<uint16_t>(address + 8));
}

void markEchoPages(const ConsoleDsp& dsp, Block& b, uint32_t n) {
    std::memset(b.echoPages, 0, sizeof b.echoPages);
    consoleDspEchoWrites(
        dsp, n, [&](uint16_t entry) { b.echoPages[entry >> 13] |= 1u << (entry >> 8 & 31); });
}

// The counter, noise and key polls of the stretch, and the decodes of coasting voices, which
// depend on nothing else. False if a decode reads a page the echo writes.
bool runShared(ConsoleDsp& dsp, const uint8_t* ram, Block& b, uint32_t n) {
    const uint64_t first = dsp.sampleCount;
    for (uint32_t s = 0; s < n; ++s) {
        dsp.counter = counterStep(dsp.counter);
        b.firing[s] = firingRates(dsp.counter);
        if (b.firing[s] >> (dsp.registers[dsp::FLG] & 0x1F) & 1) dsp.noise = noiseStep(dsp.noise);
        b.noise[s] = dsp.noise;
        dsp.pollPhase ^= 1;
        dsp.keyOffPolled = 0;
        if (!dsp.pollPhase) {
            dsp.keyOnLatch &= static_cast<uint8_t>(~dsp.keyOnPolled);
            dsp.keyOnPolled = dsp.keyOnLatch;
            dsp.keyOffPolled = dsp.registers[dsp::KOF];
        }
        b.keyOff[s] = dsp.keyOffPolled;
        dsp.sampleCount = first + s;
        if (dsp.sampleCount < dsp.nextCoastDecode) continue;
        coastDecodes(dsp, ram);
        for (uint32_t voices = dsp.coastingVoices; voices != 0; voices &= voices - 1)
            if (blockWritten(b, dsp.voices[std::countr_zero(voices)].blockAddress)) return false;
    }
    dsp.sampleCount = first;
    return true;
}

// Voice v over the stretch, b.outputs holding voice v-1's outputs on entry and v's on return.
// False if it reads a page the echo writes or starts coasting.
bool runVoice(ConsoleDsp& dsp, int v, const uint8_t* ram, Block& b, uint32_t n, uint8_t modulated) {
    const uint64_t first = dsp.sampleCount;
    const bool muted = dsp.mutedVoices >> v & 1, echoed = dsp.registers[dsp::EON] >> v & 1;
    const int32_t volumeLeft = signedByte(dsp.registers[v << 4 | dsp::VOLL]);
    const int32_t volumeRight = signedByte(dsp.registers[v << 4 | dsp::VOLR]);
    // The voice in a local, out of reach of the byte stores to registers and RAM.
    ConsoleVoice voice = dsp.voices[v];
    for (uint32_t s = 0; s < n; ++s) {
        dsp.noise = b.noise[s];
        dsp.keyOffPolled = b.keyOff[s];
        dsp.sampleCount = first + s;
        voiceRun(dsp, voice, v, ram, b.outputs[s], modulated, b.firing[s]);
        if ((dsp.coastingVoices >> v & 1) || blockWritten(b, voice.blockAddress)) return false;
        const int32_t output = voice.output;
        b.outputs[s] = output;
        if (output == 0 || muted) continue;
        const int32_t left = (output * volumeLeft) >> 6, right = (output * volumeRight) >> 6;
        b.mainMix[s][0] = saturate16(b.mainMix[s][0] + left);
        b.mainMix[s][1] = saturate16(b.mainMix[s][1] + right);
        if (echoed) {
            b.echoMix[s][0] = saturate16(b.echoMix[s][0] + left);
            b.echoMix[s][1] = saturate16(b.echoMix[s][1] + right);
        }
    }
    dsp.voices[v] = voice;
    dsp.sampleCount = first;
    return true;
}

bool directoryWritten(const ConsoleDsp& dsp, const Block& b, int v) {
    const uint16_t entry = static_cast<uint16_t>(dsp.registers[dsp::DIR] * 0x100 +
                                                 dsp.registers[v << 4 | dsp::SRCN] * 4);
    return pageWritten(b, entry) || pageWritten(b, static_cast<uint16_t>(entry + 3));
}

// Up to kBlockSamples samples voice by voice; false, with the chip as it was, where that would
// not be exact.
bool runBlock(ConsoleDsp& dsp, uint8_t* ram, int16_t* out, uint32_t n, Block& b) {
    // A key-on, and a voice about to coast, change what the voices after it see mid-stretch.
    if (dsp.keyOnLatch | dsp.keyOnVoices) return false;
    markEchoPages(dsp, b, n);
    for (int v = 0; v < kVoiceCount; ++v) {
        if (blockWritten(b, dsp.voices[v].blockAddress) || directoryWritten(dsp, b, v))
            return false;
    }
    const uint8_t coasting = dsp.coastingVoices;
    const uint8_t modulated = modulatedVoices(dsp);
    if (!runShared(dsp, ram, b, n)) return false;
    std::memset(b.mainMix, 0, sizeof(b.mainMix[0]) * n);
    std::memset(b.echoMix, 0, sizeof(b.echoMix[0]) * n);
    std::memset(b.outputs, 0, sizeof(b.outputs[0]) * n);
    // The voices run leave the noise and poll as the stretch's last sample has them.
    for (int v = 0; v < kVoiceCount; ++v) {
        if (coasting >> v & 1) {
            std::memset(b.outputs, 0, sizeof(b.outputs[0]) * n);
            continue;
        }
        if (!runVoice(dsp, v, ram, b, n, modulated)) return false;
    }
    for (uint32_t s = 0; s < n; ++s) {
        echoRun(dsp, ram, b.mainMix[s], b.echoMix[s], out + 2 * s);
        ++dsp.sampleCount;
    }
    return true;
}

} // namespace

void consoleDspRunSamples(ConsoleDsp& dsp, uint8_t* soundRam, int16_t* out, uint32_t samples) {
    Block block;
    alignas(ConsoleDsp) unsigned char saved[kChipStateBytes];
    while (samples > 0) {
        const uint32_t n = std::min(samples, kBlockSamples);
        std::memcpy(saved, &dsp, kChipStateBytes);
        if (!runBlock(dsp, soundRam, out, n, block)) {
            std::memcpy(&dsp, saved, kChipStateBytes);
            for (uint32_t s = 0; s < n; ++s)
                consoleDspRunSample(dsp, soundRam, out + 2 * s);
        }
        out += 2 * n;
        samples -= n;
    }
}

} // namespace tonvex
