// SPDX-License-Identifier: MIT
// Samples run voice by voice against the same samples run one by one, from random chips: random
// registers and RAM (sample blocks with every header, the echo buffer now apart from them, now
// over them or over the directory), key-ons and key-offs just before, noise, modulation, every
// envelope mode, muted voices. Output, RAM and the whole chip but its decode cache must match.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "dsp/console/console_dsp.h"
#include "dsp/dsp_registers.h"

using namespace tonvex;

namespace {

constexpr size_t kChipStateBytes = offsetof(ConsoleDsp, brrCache);

struct RandomChip {
    std::unique_ptr<ConsoleDsp> chip = std::make_unique<ConsoleDsp>();
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000);
};

// Sources 0-15 at $1000-$2FFF with a directory at $0200, everything else random.
void makeChip(RandomChip& r, std::mt19937& random) {
    auto byte = [&] { return static_cast<uint8_t>(random()); };
    auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    for (auto& b : r.ram)
        b = byte();
    for (uint32_t a = 0x1000; a < 0x3000; a += 9)
        r.ram[a] = static_cast<uint8_t>((r.ram[a] & 0xFC) | (chance(10) ? (r.ram[a] & 3) : 0));
    for (int source = 0; source < 16; ++source) {
        const uint16_t start = static_cast<uint16_t>(0x1000 + 9 * (random() % 900));
        const uint16_t loop = static_cast<uint16_t>(0x1000 + 9 * (random() % 900));
        uint8_t* entry = &r.ram[0x0200 + source * 4];
        entry[0] = static_cast<uint8_t>(start), entry[1] = static_cast<uint8_t>(start >> 8);
        entry[2] = static_cast<uint8_t>(loop), entry[3] = static_cast<uint8_t>(loop >> 8);
    }
    ConsoleDsp& c = *r.chip;
    consoleDspReset(c);
    for (int a = 0; a < 128; ++a)
        if (a != dsp::KON && a != dsp::KOF) consoleDspWrite(c, static_cast<uint8_t>(a), byte());
    for (int v = 0; v < kVoiceCount; ++v) {
        consoleDspWrite(c, static_cast<uint8_t>(v << 4 | dsp::SRCN), byte() & 15);
        // Low pitches too, which coast once silent.
        if (chance(40)) consoleDspWrite(c, static_cast<uint8_t>(v << 4 | dsp::PH), byte() & 0x0F);
    }
    consoleDspWrite(c, dsp::DIR, 0x02);
    const int echoPlace = static_cast<int>(random() % 4);
    const uint8_t echoPages[4] = {0x80, 0x14, 0x02, byte()};
    consoleDspWrite(c, dsp::ESA, echoPages[echoPlace]);
    consoleDspWrite(c, dsp::EDL, byte() & 3);
    consoleDspWrite(c, dsp::FLG, static_cast<uint8_t>((byte() & 0x7F) | (chance(5) ? 0x80 : 0)));
    consoleDspWrite(c, dsp::NON, chance(50) ? 0 : byte());
    consoleDspWrite(c, dsp::PMON, chance(50) ? 0 : byte());
    consoleDspWrite(c, dsp::KOF, 0);
    c.mutedVoices = chance(70) ? 0 : byte();
    consoleDspWrite(c, dsp::KON, byte());
    int16_t out[2];
    for (int s = static_cast<int>(random() % 3000); s > 0; --s)
        consoleDspRunSample(c, r.ram.data(), out);
    // Keys just before the stretch, or none.
    if (chance(30)) consoleDspWrite(c, dsp::KOF, byte());
    if (chance(20)) consoleDspWrite(c, dsp::KON, byte());
    for (int s = static_cast<int>(random() % 3); s > 0; --s)
        consoleDspRunSample(c, r.ram.data(), out);
}

TEST(ConsoleDspBlocks, RandomChipsRunAsSampleBySample) {
    std::mt19937 random(20270104);
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        RandomChip single, block;
        makeChip(single, random);
        *block.chip = *single.chip;
        block.ram = single.ram;
        const uint32_t samples = 1 + random() % 900;
        std::vector<int16_t> singleOut(2 * samples), blockOut(2 * samples);
        for (uint32_t s = 0; s < samples; ++s)
            consoleDspRunSample(*single.chip, single.ram.data(), &singleOut[2 * s]);
        consoleDspRunSamples(*block.chip, block.ram.data(), blockOut.data(), samples);
        ASSERT_EQ(singleOut, blockOut);
        ASSERT_EQ(single.ram, block.ram);
        ASSERT_EQ(single.chip->registers, block.chip->registers);
        ASSERT_EQ(std::memcmp(single.chip.get(), block.chip.get(), kChipStateBytes), 0);
    }
}

} // namespace
