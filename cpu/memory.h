// SPDX-License-Identifier: MIT
// The processor's byte accesses: by direct-page offset and by 16-bit address, with the I/O port
// and boot ROM rules. Only instruction handlers call these, on the thread that drives the
// processor. The order of the tests decides the overlapping cases; ordinary RAM is settled by
// the first test or two. The port stores that act, the DSP and timer ports (the model's, through
// Emulation::dspPort and timerPort) and the boot ROM are out of line: the interpreter's loop
// expands every access of every handler in place, and kept small it fits the instruction cache and
// keeps more registers in machine registers. Counter reads and the direct-page stores to $F2 and
// the output ports stay in place, for drivers make them most.
#pragma once

#include <cstdint>

#include "cpu/emulation.h"
#include "cpu/timers.h"

namespace tonvex {

namespace memory_detail {

// A page-0 port store, $F0-$FF. $F0, $F2, $F8 and $F9 hold what is stored like RAM; $F2, the
// DSP's address, is the one busy drivers store to most.
[[gnu::noinline]] inline void writePort(Emulation& e, uint8_t offset, uint8_t value) {
    SoundModule& m = e.module;
    switch (offset) {
    case 0xF1:
    case 0xFA:
    case 0xFB:
    case 0xFC:
        e.idleWatch.disturbed = true;
        e.timerPort.write(e, offset, value);
        break;
    case 0xF3:
        e.idleWatch.disturbed = true;
        e.dspPort.write(e, value);
        break;
    case 0xF4:
    case 0xF5:
    case 0xF6:
    case 0xF7: storeByte(e.idleWatch, m.outputPorts[offset - 0xF4], value); break;
    case 0xFD:
    case 0xFE:
    case 0xFF: break; // counters ignore stores
    default: storeByte(e.idleWatch, m.SoundRam[offset], value); break;
    }
}

// Counters are read and cleared; a read that found a count had an effect. Every read, 0 or
// not, tells the idle watch which counter the program looks at.
inline uint8_t readCounter(Emulation& e, uint16_t address) {
    uint8_t& counter = e.module.SoundRam[address];
    const uint8_t value = counter;
    e.idleWatch.disturbed |= value != 0;
    e.idleWatch.countersSeen |= static_cast<uint8_t>(1 << (address - 0xFD));
    counter = 0;
    return value;
}

} // namespace memory_detail

// directPage is $0000 or $0100, as the P flag of the registers in use says.
inline uint8_t readDirect(Emulation& e, uint16_t directPage, uint8_t offset) {
    SoundModule& m = e.module;
    if (offset < 0xF0) return m.SoundRam[directPage + offset];
    if (offset == 0xF3) return e.dspPort.read(e); // whatever the direct page
    if (offset >= 0xFD && directPage == 0) return memory_detail::readCounter(e, offset);
    return m.SoundRam[directPage + offset];
}

// Of the port stores, those to the DSP's address and to the output ports only hold the byte:
// drivers make them most, half of every DSP store and every reply, so they stay in place.
inline void writeDirect(Emulation& e, uint16_t directPage, uint8_t offset, uint8_t value) {
    SoundModule& m = e.module;
    if (offset < 0xF0 || directPage != 0 || offset == 0xF2) {
        storeByte(e.idleWatch, m.SoundRam[directPage + offset], value);
        return;
    }
    if ((offset & 0xFC) == 0xF4) {
        storeByte(e.idleWatch, m.outputPorts[offset & 0x03], value);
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

// Outside page 0's ports and the boot ROM's $FFC0-$FFFF an address is plain RAM: one unsigned
// compare for $0100-$FFBF, one for $0000-$00EF.
inline bool plainRamAddress(uint16_t address) {
    return static_cast<uint16_t>(address - 0x0100) < kIplBase - 0x0100 || address < 0x00F0;
}

namespace memory_detail {

[[gnu::noinline]] inline uint8_t readSpecialMemory(Emulation& e, uint16_t address) {
    SoundModule& m = e.module;
    if (address == 0x00F3) return e.dspPort.read(e);
    if (address >= 0x00FD && address <= 0x00FF) return readCounter(e, address);
    if (address >= kIplBase)
        return m.bootRomEnabled ? IplRom[address - kIplBase] : m.IplRam[address - kIplBase];
    return m.SoundRam[address];
}

[[gnu::noinline]] inline void writeSpecialMemory(Emulation& e, uint16_t address, uint8_t value) {
    if (address < kIplBase)
        writePort(e, static_cast<uint8_t>(address), value);
    else
        storeByte(e.idleWatch, e.module.IplRam[address - kIplBase], value);
}

} // namespace memory_detail

inline uint8_t readMemory(Emulation& e, uint16_t address) {
    if (plainRamAddress(address)) return e.module.SoundRam[address];
    return memory_detail::readSpecialMemory(e, address);
}

inline void writeMemory(Emulation& e, uint16_t address, uint8_t value) {
    if (plainRamAddress(address))
        storeByte(e.idleWatch, e.module.SoundRam[address], value);
    else
        memory_detail::writeSpecialMemory(e, address, value);
}

} // namespace tonvex
