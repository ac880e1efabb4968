// SPDX-License-Identifier: MIT
// Loads every real SPC file in the shared test data and checks the live module against what
// the file's own bytes say.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "core/sound_module.h"
#include "cpu/cpu.h"
#include "cpu/memory.h"
#include "support/loaders.h"
#include "support/module.h"
#include "support/temp_dir.h"

using namespace tonvex;
using tonvex::test::firstDifference;
using tonvex::test::readFile;

namespace {

// Checks the module that loadSpcFile leaves in the shared live player against raw offsets in each
// file: CPU registers from $25, RAM from $100, DSP registers from $10100 and boot ROM bytes from
// $101C0. The helper gathers the paths in sorted order, so runs go through them alike, and the
// test loads and checks one file before the next replaces it. A missing folder sets the error code
// instead of throwing, which gives an empty list and a skipped test.
std::vector<std::filesystem::path> realSpcFiles() {
    const std::filesystem::path folder = std::filesystem::path(TONVEX_SHARED_DIR) / "data" / "spc";
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == ".spc") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

TEST(SpcFiles, LoadAsTheFileSays) {
    const auto files = realSpcFiles();
    if (files.empty()) GTEST_SKIP() << "no SPC files under " TONVEX_SHARED_DIR "/data/spc";
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        const std::vector<uint8_t> file = readFile(path.string());
        ASSERT_GE(file.size(), 0x10200u);
        ASSERT_TRUE(loadSpcFile(test::livePlayer(), path.string()));
        const SoundModule& m = test::livePlayer().module;
        const uint8_t* ram = &file[0x100];
        const uint8_t* dsp = &file[0x10100];
        const uint8_t* ipl = &file[0x101C0];
        const uint8_t control = ram[0xF1];

        EXPECT_EQ(m.cpu.PC, file[0x25] | file[0x26] << 8);
        EXPECT_EQ(m.cpu.A, file[0x27]);
        EXPECT_EQ(m.cpu.X, file[0x28]);
        EXPECT_EQ(m.cpu.Y, file[0x29]);
        const uint8_t psw = file[0x2A];
        // No result is both negative and zero, so a file with N and Z both set loses Z: $82 is
        // expected back as $80, while $02 or $80 alone stays as it is.
        EXPECT_EQ(packPsw(test::live().cpu), (psw & 0x82) == 0x82 ? psw & ~0x02 : psw);
        EXPECT_EQ(m.cpu.directPage, (psw & 0x20) ? 0x0100 : 0x0000);
        EXPECT_EQ(m.cpu.SP, file[0x2B]);

        // The RAM image as restore leaves it: $F1 starts timers; the input ports stay.
        std::vector<uint8_t> expectedRam(ram, ram + kSoundRamSize);
        // The counters of started timers are expected at zero: a control byte of $05 clears $FD
        // and $FF and leaves $FE.
        for (int t = 0; t < 3; ++t)
            if (control & (1 << t)) expectedRam[0xFD + t] = 0;
        const std::vector<uint8_t> liveRam(m.SoundRam, m.SoundRam + kSoundRamSize);
        EXPECT_EQ(firstDifference(liveRam, expectedRam), -1) << "first wrong RAM address";
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(m.outputPorts[p], ram[0xF4 + p]);

        EXPECT_EQ(0, std::memcmp(m.dsp.registers.data(), dsp, kDspRegisterCount));
        EXPECT_EQ(m.dsp.mixer.keyedVoices, dsp[0x4C]);
        EXPECT_EQ(m.dsp.mixer.muted, 0);
        EXPECT_EQ(0, std::memcmp(m.IplRam, ipl, kIplSize));
        // Bit 7 of $F1 decides what a read here shows: the built-in boot ROM when set, the file's
        // own bytes when clear.
        EXPECT_EQ(readMemory(test::livePlayer(), 0xFFC0), (control & 0x80) ? IplRom[0] : ipl[0]);

        EXPECT_EQ(m.bootRomEnabled, control >> 7);
        for (int t = 0; t < 3; ++t) {
            EXPECT_EQ(m.timers[t].enabled, (control >> t) & 1) << "timer " << t;
            // A period byte of 0 counts as 256.
            EXPECT_EQ(m.timers[t].period, ram[0xFA + t] ? ram[0xFA + t] : 256) << "timer " << t;
            EXPECT_EQ(m.timers[t].position, 0) << "timer " << t;
        }
        EXPECT_EQ(test::livePlayer().loadedFileName, path.filename().string());
        EXPECT_EQ(test::livePlayer().playbackMode, PlaybackMode::Spc);
    }
}
