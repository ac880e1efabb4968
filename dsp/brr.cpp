#include "dsp/dsp.h"

namespace tonvex {

namespace {

inline uint32_t directoryWord(uint16_t sourceNumber, uint32_t offset) {
    const uint8_t* ram = player.module.SoundRam;
    const uint32_t entry = (player.module.dspRegisters[dsp::DIR] * 256u + sourceNumber * 4u + offset);
    return ram[entry & 0xFFFF] | ram[(entry + 1) & 0xFFFF] << 8;
}

} // namespace

uint32_t sampleStartAddress(uint16_t sourceNumber) { return directoryWord(sourceNumber, 0); }

uint32_t sampleLoopAddress(uint16_t sourceNumber) { return directoryWord(sourceNumber, 2); }

} // namespace tonvex
