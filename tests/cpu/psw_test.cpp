// SPDX-License-Identifier: MIT
// The PSW as an image byte and as the interpreter keeps it (carry, overflow and the N/Z result
// apart from the status byte).
#include <gtest/gtest.h>

#include "core/sound_module.h"
#include "cpu/cpu.h"
#include "machine/machine.h"
#include "support/module.h"

using namespace tonvex;
using tonvex::test::live;

TEST(Psw, UnpackThenPackKeepsEveryImageButNandZTogether) {
    for (int image = 0; image < 256; ++image) {
        SCOPED_TRACE(image);
        resetSoundModule(test::livePlayer());
        unpackPsw(test::live().cpu, static_cast<uint8_t>(image));
        const CpuRegisters& r = test::live().cpu;
        const bool nAndZ = (image & psw::N) && (image & psw::Z);
        EXPECT_EQ(packPsw(test::live().cpu), nAndZ ? image & ~psw::Z : image);
        EXPECT_EQ(r.C, image & 1);
        EXPECT_EQ(r.V, (image >> 6) & 1);
        EXPECT_EQ(r.directPage, (image & psw::P) ? 0x0100 : 0x0000);
    }
}

TEST(Psw, PackTakesNandZFromTheResultAndOnlyIHBPFromTheStatusByte) {
    const struct {
        uint8_t nzResult;
        uint8_t nz;
    } cases[] = {{0x00, psw::Z}, {0x80, psw::N}, {0xFF, psw::N}, {0x01, 0}, {0x7F, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.nzResult));
        resetSoundModule(test::livePlayer());
        CpuRegisters& r = test::live().cpu;
        r.status = 0xFF; // its N, V, Z and C bits must not leak into the image
        r.nzResult = c.nzResult;
        r.C = 0;
        r.V = 0;
        EXPECT_EQ(packPsw(test::live().cpu), (psw::P | psw::B | psw::H | psw::I) | c.nz);
        r.C = 1;
        r.V = 1;
        EXPECT_EQ(packPsw(test::live().cpu),
                  (psw::P | psw::B | psw::H | psw::I | psw::V | psw::C) | c.nz);
    }
}
