// Stand-in until the console S-DSP lands: registers kept, silence out.
#include <cstring>

#include "dsp/console/console_dsp.h"

namespace tonvex {

void consoleDspReset(ConsoleDsp& dsp) {
    // Zeroing raw bytes is allowed because ConsoleDsp is trivially copyable.
    std::memset(&dsp, 0, sizeof dsp);
    dsp.registers[0x6C] = 0xE0;
}

void consoleDspLoad(ConsoleDsp& dsp, const DspRegisterFile& registers) {
    // Reset goes first: it clears the rest of the state, and its 0x6C value is then replaced by
    // the snapshot's.
    consoleDspReset(dsp);
    dsp.registers = registers;
}

void consoleDspWrite(ConsoleDsp& dsp, uint8_t address, uint8_t value) {
    if (address < 0x80) dsp.registers[address] = value;
}

uint8_t consoleDspRead(const ConsoleDsp& dsp, uint8_t address) {
    // The mask folds 0xEC onto 0x6C, so the index stays below 128.
    return dsp.registers[address & 0x7F];
}

void consoleDspRunSample(ConsoleDsp&, uint8_t*, int16_t out[2]) {
    out[0] = out[1] = 0;
}

} // namespace tonvex
