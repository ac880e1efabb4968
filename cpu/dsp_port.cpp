// SPDX-License-Identifier: MIT
// The design's DSP port. Reads of the registers that read as the register file holds them are
// what drivers poll: they take no Dsp and no compare of ENDX.
#include "cpu/emulation.h"
#include "dsp/dsp.h"

namespace tonvex {

namespace {

// ENVX or ENDX, which the read clears: the one DSP read that changes anything.
[[gnu::noinline]] uint8_t readActingRegister(Emulation& e) {
    const uint8_t endx = e.module.dsp.registers[dsp::ENDX];
    Dsp dsp = e.dsp();
    const uint8_t value = dspRead(dsp);
    e.idleWatch.disturbed |= endx != e.module.dsp.registers[dsp::ENDX];
    return value;
}

} // namespace

uint8_t readDesignDspPort(Emulation& e) {
    const uint8_t r = e.module.SoundRam[0xF2] & 0x7F;
    if (!readsRegisterFile(r)) [[unlikely]]
        return readActingRegister(e);
    return e.module.dsp.registers[r];
}

void writeDesignDspPort(Emulation& e, uint8_t value) {
    Dsp dsp = e.dsp();
    dspWrite(dsp, value);
}

} // namespace tonvex
