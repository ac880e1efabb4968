// SPDX-License-Identifier: MIT
// A console S-DSP with its own 64 KiB of sound RAM, and helpers to lay out samples in it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "dsp/console/console_dsp.h"
#include "dsp/dsp_registers.h"

namespace tonvex::test {

struct ConsoleDspFixture : ::testing::Test {
    static constexpr uint16_t kDirectoryPage = 0x02;
    static constexpr uint16_t kEchoPage = 0x80; // room for the longest buffer, 30 KiB

    ConsoleDsp chip;
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000, 0);

    // RAM cleared; unmuted, echo writes off, noise stopped; full master volume; the directory
    // at $0200. Tests that loop over a table of cases call it again for each.
    void SetUp() override {
        std::fill(ram.begin(), ram.end(), 0);
        consoleDspReset(chip);
        write(dsp::FLG, 0x20);
        write(dsp::MVOLL, 0x7F);
        write(dsp::MVOLR, 0x7F);
        write(dsp::DIR, kDirectoryPage);
        write(dsp::ESA, kEchoPage);
    }

    void write(uint8_t address, uint8_t value) { consoleDspWrite(chip, address, value); }
    uint8_t read(uint8_t address) const { return consoleDspRead(chip, address); }
    void writeVoice(int v, uint8_t reg, uint8_t value) {
        write(static_cast<uint8_t>(v << 4 | reg), value);
    }

    // A 9-byte block: `header`, then 16 nibbles -8..7, high nibble first.
    void putBlock(uint16_t address, uint8_t header, const std::array<int, 16>& nibbles) {
        ram[address] = header;
        for (int k = 0; k < 8; ++k)
            ram[address + 1 + k] =
                static_cast<uint8_t>((nibbles[2 * k] & 0xF) << 4 | (nibbles[2 * k + 1] & 0xF));
    }
    void putDirectory(int source, uint16_t start, uint16_t loop) {
        const uint32_t entry = kDirectoryPage * 0x100u + source * 4u;
        ram[entry] = static_cast<uint8_t>(start);
        ram[entry + 1] = static_cast<uint8_t>(start >> 8);
        ram[entry + 2] = static_cast<uint8_t>(loop);
        ram[entry + 3] = static_cast<uint8_t>(loop >> 8);
    }
    // Voice v plays source v at pitch P, direct GAIN at `gain`, full volume both sides.
    void setUpVoice(int v, uint16_t pitch, uint8_t gain = 0x7F) {
        writeVoice(v, dsp::SRCN, static_cast<uint8_t>(v));
        writeVoice(v, dsp::PL, static_cast<uint8_t>(pitch));
        writeVoice(v, dsp::PH, static_cast<uint8_t>(pitch >> 8));
        writeVoice(v, dsp::ADSR1, 0x00);
        writeVoice(v, dsp::GAIN, gain);
        writeVoice(v, dsp::VOLL, 0x7F);
        writeVoice(v, dsp::VOLR, 0x7F);
    }

    std::array<int16_t, 2> step() {
        int16_t out[2];
        consoleDspRunSample(chip, ram.data(), out);
        return {out[0], out[1]};
    }
    // The left output of `count` samples.
    std::vector<int> runLeft(int count) {
        std::vector<int> left;
        for (int n = 0; n < count; ++n)
            left.push_back(step()[0]);
        return left;
    }
    // Writes KON for `voices` and runs until the key-on has happened (at most two samples).
    void keyOn(uint8_t voices) {
        write(dsp::KON, voices);
        for (int n = 0; n < 2 && (chip.voices[__builtin_ctz(voices)].keyOnDelay == 0); ++n)
            step();
    }
};

} // namespace tonvex::test
