// The processor's byte accesses: by direct-page offset and by 16-bit address, with the I/O port
// and boot ROM rules. Only instruction handlers call these, on the thread that drives the
// processor. The order of the tests decides the overlapping cases; ordinary RAM is settled by
// the first test or two.
#pragma once

#include <cstdint>

#include "cpu/emulation.h"
#include "cpu/timers.h"
#include "dsp/console/console_dsp.h"
#include "dsp/dsp.h"

namespace tonvex {

namespace memory_detail {

// A page-0 port store, $F0-$FF.
inline void writePort(Emulation& e, uint8_t offset, uint8_t value) {
    SoundModule& m = e.module;
    if (offset == 0xF3) {
        e.idleWatch.disturbed = true;
        if (e.consoleDsp) {
            consoleDspWrite(*e.consoleDsp, m.SoundRam[0xF2], value);
        } else {
            Dsp dsp = e.dsp();
            dspWrite(dsp, value);
        }
    } else if (offset >= 0xF4 && offset <= 0xF7) {
        storeByte(e.idleWatch, m.outputPorts[offset - 0xF4], value);
    } else if (offset == 0xF1) {
        e.idleWatch.disturbed = true;
        writeControlRegister(m, value);
    } else if (offset >= 0xFD) {
        // counters ignore stores
    } else if (offset >= 0xFA) {
        e.idleWatch.disturbed = true;
        writeTimerTarget(m, offset - 0xFA, value);
    } else {
        storeByte(e.idleWatch, m.SoundRam[offset], value);
    }
}

// Counters are read and cleared; a read that found a count had an effect.
inline uint8_t readCounter(Emulation& e, uint16_t address) {
    uint8_t& counter = e.module.SoundRam[address];
    const uint8_t value = counter;
    e.idleWatch.disturbed |= value != 0;
    counter = 0;
    return value;
}

// A load of $F3. Reading ENDX clears it, the one DSP read that changes anything.
inline uint8_t readDspPort(Emulation& e) {
    // The console's DSP changes what it shows with every sample: no read of it is idle.
    if (e.consoleDsp) {
        e.idleWatch.disturbed = true;
        return consoleDspRead(*e.consoleDsp, e.module.SoundRam[0xF2]);
    }
    const uint8_t endx = e.module.dsp.registers[dsp::ENDX];
    Dsp dsp = e.dsp();
    const uint8_t value = dspRead(dsp);
    e.idleWatch.disturbed |= endx != e.module.dsp.registers[dsp::ENDX];
    return value;
}

} // namespace memory_detail

// directPage is $0000 or $0100, as the P flag of the registers in use says.
inline uint8_t readDirect(Emulation& e, uint16_t directPage, uint8_t offset) {
    SoundModule& m = e.module;
    if (offset < 0xF0) return m.SoundRam[directPage + offset];
    if (offset == 0xF3) return memory_detail::readDspPort(e); // whatever the direct page
    if (offset >= 0xFD && directPage == 0) return memory_detail::readCounter(e, offset);
    return m.SoundRam[directPage + offset];
}

inline void writeDirect(Emulation& e, uint16_t directPage, uint8_t offset, uint8_t value) {
    SoundModule& m = e.module;
    if (offset < 0xF0 || directPage != 0) {
        storeByte(e.idleWatch, m.SoundRam[directPage + offset], value);
        return;
    }
    memory_detail::writePort(e, offset, value);
}

// The same with the direct page of the module's own registers.
inline uint8_t readDirect(Emulation& e, uint8_t offset) {
    return readDirect(e, e.module.cpu.directPage, offset);
}
inline void writeDirect(Emulation& e, uint8_t offset, uint8_t value) {
    writeDirect(e, e.module.cpu.directPage, offset, value);
}

inline uint8_t readMemory(Emulation& e, uint16_t address) {
    SoundModule& m = e.module;
    if (address < kIplBase && (address & 0xFFF0) != 0x00F0) return m.SoundRam[address];
    if (address == 0x00F3) return memory_detail::readDspPort(e);
    if (address >= 0x00FD && address <= 0x00FF) return memory_detail::readCounter(e, address);
    if (address >= kIplBase)
        return m.bootRomEnabled ? IplRom[address - kIplBase] : m.IplRam[address - kIplBase];
    return m.SoundRam[address];
}

inline void writeMemory(Emulation& e, uint16_t address, uint8_t value) {
    SoundModule& m = e.module;
    if (address >= 0x00F0 && address <= 0x00FF) {
        memory_detail::writePort(e, static_cast<uint8_t>(address), value);
    } else if (address < kIplBase) {
        storeByte(e.idleWatch, m.SoundRam[address], value);
    } else {
        storeByte(e.idleWatch, m.IplRam[address - kIplBase], value);
    }
}

} // namespace tonvex
