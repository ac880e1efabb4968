/*
 * Converts between the separately held CPU flags and the one-byte PSW image, with N and Z sharing
 * nzResult.
 */
#include "cpu/cpu.h"

namespace tonvex {

uint8_t packPsw() {
    const CpuRegisters& r = player.module.cpu;
    return static_cast<uint8_t>((r.nzResult & psw::N) | (r.V ? psw::V : 0) |
                                (r.status & (psw::P | psw::B | psw::H | psw::I)) |
                                (r.nzResult == 0 ? psw::Z : 0) | (r.C ? psw::C : 0));
}

void unpackPsw(uint8_t image) {
    CpuRegisters& r = player.module.cpu;
    r.C = image & psw::C;
    r.V = (image & psw::V) ? 1 : 0;
    r.nzResult = static_cast<uint8_t>((image & psw::N) | ((image & psw::Z) ? 0 : 1));
    r.status = image;
    r.directPage = (image & psw::P) ? 0x0100 : 0x0000;
}

} // namespace tonvex
