/*
 * Resets the global player's module and checks selected CPU, RAM, boot ROM and DSP register values
 * that follow.
 */
#include <gtest/gtest.h>

#include "core/sound_module.h"

using namespace tonvex;

TEST(Reset, PowerOnState) {
    resetSoundModule();
    const SoundModule& m = player.module;
    EXPECT_EQ(m.cpu.PC, 0xFFC0);
    EXPECT_EQ(m.cpu.SP, 0xFF);
    EXPECT_EQ(m.SoundRam[0xF1], 0x80);
    EXPECT_EQ(m.bootRomEnabled, 1);
    EXPECT_EQ(m.dspRegisters[0x6C], 0x60);
    EXPECT_EQ(m.dspRegisters[0x7C], 0xFF);
}
