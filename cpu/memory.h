// The processor's byte accesses: by direct-page offset and by 16-bit address, with the I/O port
// and boot ROM rules. Only instruction handlers call these, on the thread that drives the
// processor. The order of the tests decides the overlapping cases; ordinary RAM is settled by
// the first test or two.
#pragma once

#include <cstdint>

#include "core/sound_module.h"
#include "cpu/timers.h"
#include "dsp/dsp.h"

namespace tonvex {

namespace memory_detail {

// A page-0 port store, $F0-$FF.
inline void writePort(uint8_t offset, uint8_t value) {
    SoundModule& m = player.module;
    if (offset == 0xF3) {
        dspWrite(value);
    } else if (offset >= 0xF4 && offset <= 0xF7) {
        m.outputPorts[offset - 0xF4] = value;
    } else if (offset == 0xF1) {
        writeControlRegister(value);
    } else if (offset >= 0xFD) {
        // counters ignore stores
    } else if (offset >= 0xFA) {
        writeTimerTarget(offset - 0xFA, value);
    } else {
        m.SoundRam[offset] = value;
    }
}

} // namespace memory_detail

inline uint8_t readDirect(uint8_t offset) {
    SoundModule& m = player.module;
    if (offset < 0xF0) return m.SoundRam[m.cpu.directPage + offset];
    if (offset == 0xF3) return dspRead(); // whatever the direct page
    if (offset >= 0xFD && m.cpu.directPage == 0) {
        const uint8_t counter = m.SoundRam[offset];
        m.SoundRam[offset] = 0;
        return counter;
    }
    return m.SoundRam[m.cpu.directPage + offset];
}

inline void writeDirect(uint8_t offset, uint8_t value) {
    SoundModule& m = player.module;
    if (offset < 0xF0 || m.cpu.directPage != 0) {
        m.SoundRam[m.cpu.directPage + offset] = value;
        return;
    }
    memory_detail::writePort(offset, value);
}

inline uint8_t readMemory(uint16_t address) {
    SoundModule& m = player.module;
    if (address < kIplBase && (address & 0xFFF0) != 0x00F0) return m.SoundRam[address];
    if (address == 0x00F3) return dspRead();
    if (address >= 0x00FD && address <= 0x00FF) {
        const uint8_t counter = m.SoundRam[address];
        m.SoundRam[address] = 0;
        return counter;
    }
    if (address >= kIplBase)
        return m.bootRomEnabled ? IplRom[address - kIplBase] : m.IplRam[address - kIplBase];
    return m.SoundRam[address];
}

inline void writeMemory(uint16_t address, uint8_t value) {
    SoundModule& m = player.module;
    if (address >= 0x00F0 && address <= 0x00FF) {
        memory_detail::writePort(static_cast<uint8_t>(address), value);
    } else if (address < kIplBase) {
        m.SoundRam[address] = value;
    } else {
        m.IplRam[address - kIplBase] = value;
    }
}

} // namespace tonvex
