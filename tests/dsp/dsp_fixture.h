// SPDX-License-Identifier: MIT
// Small sound RAM fixtures for the S-DSP tests: a powered-on module with an open output, a
// sample directory and hand-made BRR blocks.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/sound_module.h"
#include "dsp/dsp.h"
#include "machine/machine.h"
#include "support/module.h"

namespace tonvex::test {

inline constexpr uint8_t kDirectoryPage = 0x02; // directory at $0200

inline void writeDsp(uint8_t reg, uint8_t value) {
    test::livePlayer().module.SoundRam[0xF2] = reg;
    dspWrite(test::liveDsp(), value);
}

inline uint8_t readDsp(uint8_t reg) {
    test::livePlayer().module.SoundRam[0xF2] = reg;
    return dspRead(test::liveDsp());
}

// The output format as the audio output would set it, power-on reset and the register file
// applied, then FLG unmuted with the echo off.
inline void powerOn(int32_t rate = 32000, bool stereo = true, bool sixteenBit = true,
                    int32_t volumeExponent = 1) {
    MixerState& mx = test::livePlayer().module.dsp.mixer;
    mx.outputRate = rate;
    mx.stereo = stereo ? 1 : 0;
    mx.sixteenBit = sixteenBit ? 1 : 0;
    mx.volumeExponent = volumeExponent;
    resetSoundModule(test::livePlayer());
    // As a load does: derived state (main volume, FIR, ...) follows the zeroed registers.
    dspApplyAllRegisters(test::liveDsp());
    writeDsp(dsp::FLG, 0x20); // unmuted, echo off
}

inline uint8_t voiceReg(int voice, uint8_t reg) {
    return static_cast<uint8_t>(voice << 4 | reg);
}

// A BRR block: header byte and 16 signed nibbles.
inline void putBlock(uint32_t address, uint8_t header, const std::array<int, 16>& nibbles) {
    uint8_t* ram = test::livePlayer().module.SoundRam;
    ram[address] = header;
    for (int k = 0; k < 8; ++k)
        ram[address + 1 + k] =
            static_cast<uint8_t>((nibbles[2 * k] & 15) << 4 | (nibbles[2 * k + 1] & 15));
}

inline std::array<int, 16> filled(int nibble) {
    std::array<int, 16> a;
    a.fill(nibble);
    return a;
}

inline uint8_t header(int shift, int filter, bool loop, bool end) {
    return static_cast<uint8_t>(shift << 4 | filter << 2 | (loop ? 2 : 0) | (end ? 1 : 0));
}

// Directory entry `source` under DIR = kDirectoryPage.
inline void putDirectoryEntry(uint8_t source, uint16_t start, uint16_t loop) {
    uint8_t* ram = test::livePlayer().module.SoundRam;
    const uint32_t entry = kDirectoryPage * 256u + source * 4u;
    ram[entry] = static_cast<uint8_t>(start);
    ram[entry + 1] = static_cast<uint8_t>(start >> 8);
    ram[entry + 2] = static_cast<uint8_t>(loop);
    ram[entry + 3] = static_cast<uint8_t>(loop >> 8);
    writeDsp(dsp::DIR, kDirectoryPage);
}

// A voice set up to play `source` at pitch register value `p` with a fixed GAIN level, full
// volume on both sides; keyed on when `keyOn` is set.
inline void setUpVoice(int voice, uint8_t source, uint16_t p, uint8_t gain = 0x7F,
                       bool keyOn = true) {
    writeDsp(voiceReg(voice, dsp::VOLL), 127);
    writeDsp(voiceReg(voice, dsp::VOLR), 127);
    writeDsp(voiceReg(voice, dsp::PL), static_cast<uint8_t>(p));
    writeDsp(voiceReg(voice, dsp::PH), static_cast<uint8_t>(p >> 8));
    writeDsp(voiceReg(voice, dsp::SRCN), source);
    writeDsp(voiceReg(voice, dsp::ADSR1), 0);
    writeDsp(voiceReg(voice, dsp::GAIN), gain);
    if (keyOn) writeDsp(dsp::KON, static_cast<uint8_t>(1 << voice));
}

// One chunk of n values; returns the PCM bytes.
inline std::vector<uint8_t> mix(uint32_t n) {
    std::vector<uint8_t> out(n * (test::livePlayer().module.dsp.mixer.sixteenBit ? 2 : 1));
    mixChunk(test::liveDsp(), out.data(), n);
    return out;
}

inline int16_t value16(const std::vector<uint8_t>& pcm, uint32_t i) {
    return static_cast<int16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8);
}

} // namespace tonvex::test
