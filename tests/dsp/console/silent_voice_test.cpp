// SPDX-License-Identifier: MIT
// Traps for the work a silent voice is spared: two chips run side by side, the subject voice
// released to silence in the first and sounding but left out of the mix in the second. Their
// decoders see the same samples, so everything the processor and the listener can tell apart
// must match, and so must the subject's next note (its first block predicts from the ring's
// leftovers).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "dsp/console/console_dsp.h"
#include "dsp/dsp_registers.h"

using namespace tonvex;

namespace {

constexpr uint16_t kDirectory = 0x0200;
constexpr uint16_t kSubjectStart = 0x1000, kSubjectLoop = 0x1009;
constexpr uint16_t kOtherSample = 0x2000, kThirdSample = 0x3000;
constexpr int kSilentSamples = 1200;

struct Write {
    int at;   // sample of the silent stretch before which it lands
    bool ram; // a store to sound RAM rather than a register write
    uint16_t address;
    uint8_t value;
};

struct SilentCase {
    const char* name;
    int subject = 0;
    uint16_t pitch = 0x0800;
    uint8_t pmon = 0;
    bool echoOverSamples = false; // the echo buffer lies over the subject's blocks
    std::vector<Write> writes = {};
};

struct Chip {
    ConsoleDsp dsp;
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000, 0);
    void write(uint8_t address, uint8_t value) { consoleDspWrite(dsp, address, value); }
    void voice(int v, uint8_t reg, uint8_t value) {
        write(static_cast<uint8_t>(v << 4 | reg), value);
    }
    std::array<int16_t, 2> step() {
        int16_t out[2];
        consoleDspRunSample(dsp, ram.data(), out);
        return {out[0], out[1]};
    }
};

void putBlocks(Chip& chip, uint16_t at, const std::vector<uint8_t>& headers, uint32_t seed) {
    for (const uint8_t header : headers) {
        chip.ram[at] = header;
        for (int k = 1; k < 9; ++k) {
            seed = seed * 1103515245u + 12345u;
            chip.ram[at + k] = static_cast<uint8_t>(seed >> 16);
        }
        at = static_cast<uint16_t>(at + 9);
    }
}

void putDirectory(Chip& chip, int source, uint16_t start, uint16_t loop) {
    const int entry = kDirectory + source * 4;
    chip.ram[entry] = static_cast<uint8_t>(start);
    chip.ram[entry + 1] = static_cast<uint8_t>(start >> 8);
    chip.ram[entry + 2] = static_cast<uint8_t>(loop);
    chip.ram[entry + 3] = static_cast<uint8_t>(loop >> 8);
}

// Voices 0-2 keyed on; the subject plays source 0: a first block of filter 1, then a loop of
// filter 2 blocks, so that every group predicts from the one before.
void setUp(Chip& chip, const SilentCase& c, bool silentSubject) {
    consoleDspReset(chip.dsp);
    putBlocks(chip, kSubjectStart, {0xB4, 0x98, 0xA8, 0xAB}, 1);
    putBlocks(chip, kOtherSample, {0xC0, 0xC3}, 2);
    putBlocks(chip, kThirdSample, {0x9C, 0x8F}, 3);
    putDirectory(chip, 0, kSubjectStart, kSubjectLoop);
    putDirectory(chip, 1, kOtherSample, kOtherSample);
    putDirectory(chip, 2, kThirdSample, kThirdSample);
    chip.write(dsp::FLG, c.echoOverSamples ? 0x00 : 0x20);
    chip.write(dsp::MVOLL, 0x7F);
    chip.write(dsp::MVOLR, 0x7F);
    chip.write(dsp::DIR, kDirectory >> 8);
    chip.write(dsp::ESA, c.echoOverSamples ? kSubjectStart >> 8 : 0x80);
    chip.write(dsp::EDL, 1);
    chip.write(dsp::EFB, 0x40);
    chip.write(dsp::EVOLL, 0x30);
    chip.write(dsp::EVOLR, 0x30);
    chip.write(0x7F, 0x7F); // FIR7
    chip.write(dsp::EON, 0x04);
    chip.write(dsp::PMON, c.pmon);
    for (int v = 0; v < 3; ++v) {
        const uint16_t pitch = v == c.subject ? c.pitch : static_cast<uint16_t>(0x0C00 + v * 0x100);
        chip.voice(v, dsp::SRCN, v == c.subject ? 0 : 1);
        chip.voice(v, dsp::PL, static_cast<uint8_t>(pitch));
        chip.voice(v, dsp::PH, static_cast<uint8_t>(pitch >> 8));
        chip.voice(v, dsp::ADSR1, 0x00);
        chip.voice(v, dsp::GAIN, v == c.subject && silentSubject ? 0x00 : 0x7F);
        chip.voice(v, dsp::VOLL, 0x60);
        chip.voice(v, dsp::VOLR, 0x50);
    }
    if (!silentSubject) chip.dsp.mutedVoices = static_cast<uint8_t>(1 << c.subject);
    chip.write(dsp::KON, 0x07);
    chip.step();
    chip.step();
    if (silentSubject) chip.write(dsp::KOF, static_cast<uint8_t>(1 << c.subject));
}

void apply(Chip& chip, const Write& w) {
    if (w.ram)
        chip.ram[w.address] = w.value;
    else
        chip.write(static_cast<uint8_t>(w.address), w.value);
}

uint8_t reg(int v, uint8_t r) {
    return static_cast<uint8_t>(v << 4 | r);
}

const SilentCase kSilentCases[] = {
    {"left alone"},
    {"ENDX cleared by the processor and set again",
     0,
     0x0800,
     0,
     false,
     {{100, false, dsp::ENDX, 0}, {101, false, dsp::ENDX, 0xFF}, {350, false, dsp::ENDX, 0}}},
    {"pitch written while silent, up to a fast one and down",
     0,
     0x0800,
     0,
     false,
     {{200, false, reg(0, dsp::PL), 0x34},
      {201, false, reg(0, dsp::PH), 0x02},
      {400, false, reg(0, dsp::PH), 0x3F},
      {600, false, reg(0, dsp::PH), 0x01},
      {601, false, reg(0, dsp::PL), 0x00}}},
    {"pitch 0 stops the decoder until it is written again",
     0,
     0x0800,
     0,
     false,
     {{150, false, reg(0, dsp::PH), 0},
      {151, false, reg(0, dsp::PL), 0},
      {300, false, reg(0, dsp::PH), 0x05}}},
    {"a fast silent voice", 0, 0x3FFF},
    {"key-on of the silent voice mid-way",
     0,
     0x0800,
     0,
     false,
     {{301, false, dsp::KON, 0x01}, {305, false, dsp::KON, 0x00}}},
    {"source number and directory changed while silent",
     0,
     0x0800,
     0,
     false,
     {{250, false, reg(0, dsp::SRCN), 2},
      {700, false, dsp::DIR, 0x00},
      {900, false, dsp::DIR, 0x02}}},
    {"the loop's samples stored to while silent",
     0,
     0x0800,
     0,
     false,
     {{220, true, kSubjectLoop, 0x9B},
      {221, true, kSubjectLoop + 3, 0x77},
      {500, true, kSubjectLoop + 9, 0x5C}}},
    {"the echo buffer written over the silent voice's blocks",
     0,
     0x0700,
     0,
     true,
     {{640, false, dsp::ESA, 0x11}, {800, false, dsp::EDL, 0}, {1000, false, dsp::EDL, 2}}},
    {"pitch modulated by a sounding voice", 1, 0x0900, 0x02},
    {"modulation and noise switched while silent",
     1,
     0x0900,
     0x00,
     false,
     {{200, false, dsp::PMON, 0x02},
      {400, false, dsp::NON, 0x02},
      {600, false, dsp::NON, 0},
      {800, false, dsp::PMON, 0}}},
    {"OUTX and ENVX written by the processor",
     0,
     0x0800,
     0,
     false,
     {{100, false, reg(0, dsp::OUTX), 0x55}, {300, false, reg(0, dsp::ENVX), 0x66}}},
};

TEST(ConsoleSilentVoice, DoesWhatASoundingVoiceLeftOutOfTheMixDoes) {
    for (const SilentCase& c : kSilentCases) {
        Chip silent, heard;
        setUp(silent, c, true);
        setUp(heard, c, false);
        const uint8_t outx = reg(c.subject, dsp::OUTX), envx = reg(c.subject, dsp::ENVX);
        size_t next = 0;
        for (int n = 0; n < kSilentSamples; ++n) {
            for (; next < c.writes.size() && c.writes[next].at == n; ++next) {
                apply(silent, c.writes[next]);
                apply(heard, c.writes[next]);
            }
            ASSERT_EQ(silent.step(), heard.step()) << c.name << " at " << n;
            ASSERT_EQ(consoleDspRead(silent.dsp, dsp::ENDX), consoleDspRead(heard.dsp, dsp::ENDX))
                << c.name << " at " << n;
            ASSERT_EQ(consoleDspRead(silent.dsp, outx) | consoleDspRead(silent.dsp, envx), 0)
                << c.name << " at " << n;
        }
        // The subject's next note, heard in both once the key-on has cut the old one.
        for (Chip* chip : {&silent, &heard}) {
            chip->voice(c.subject, dsp::GAIN, 0x7F);
            chip->write(dsp::KOF, 0);
            chip->write(dsp::KON, static_cast<uint8_t>(1 << c.subject));
        }
        for (int n = 0; n < 2 && heard.dsp.voices[c.subject].keyOnDelay == 0; ++n)
            ASSERT_EQ(silent.step(), heard.step()) << c.name << " at the key-on";
        ASSERT_NE(heard.dsp.voices[c.subject].keyOnDelay, 0) << c.name;
        heard.dsp.mutedVoices = 0;
        for (int n = 0; n < 200; ++n)
            ASSERT_EQ(silent.step(), heard.step()) << c.name << " after the key-on, at " << n;
    }
}

// A silent voice modulates the next as 0 does: as if modulation were off.
TEST(ConsoleSilentVoice, ModulatesTheNextVoiceByZero) {
    Chip modulated, plain;
    const SilentCase c{"modulator silent", 0, 0x0800, 0x02};
    setUp(modulated, c, true);
    setUp(plain, SilentCase{"no modulation", 0, 0x0800, 0x00}, true);
    for (int n = 0; n < kSilentSamples; ++n)
        ASSERT_EQ(modulated.step(), plain.step()) << "at " << n;
}

// The echo's FIR keeps its inputs while neither EVOL nor EFB lets it be heard.
TEST(ConsoleSilentVoice, EchoInputsKeptWhileTheFirIsNotHeard) {
    const SilentCase c{"echo", 1, 0x0C00, 0, true};
    Chip unheard, heard;
    setUp(unheard, c, false);
    setUp(heard, c, false);
    for (Chip* chip : {&unheard, &heard}) {
        chip->write(dsp::EFB, 0);
        for (int k = 0; k < 8; ++k) // a FIR whose sum overflows
            chip->write(static_cast<uint8_t>(k << 4 | dsp::FIR), 0x7F);
    }
    unheard.write(dsp::EVOLL, 0);
    unheard.write(dsp::EVOLR, 0);
    for (int n = 0; n < kSilentSamples; ++n) {
        unheard.step();
        heard.step();
    }
    unheard.write(dsp::EVOLL, 0x30);
    unheard.write(dsp::EVOLR, 0x30);
    for (int n = 0; n < kSilentSamples; ++n)
        ASSERT_EQ(unheard.step(), heard.step()) << "at " << n;
}

} // namespace
