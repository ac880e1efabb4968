// SPDX-License-Identifier: MIT
#include "machine/machine.h"

#include <cstring>

#include "cpu/cpu.h"
#include "cpu/timers.h"
#include "dsp/dsp.h"

namespace tonvex {

// Puts the emulated sound module into its power-on state, or starts it from a loaded snapshot. The
// restore copies registers and RAM first, then derives the output ports, timer periods and control
// state from the copied RAM, so that order has to hold.
void resetSoundModule(Emulation& e) {
    SoundModule& m = e.module;
    std::memset(m.SoundRam, 0xFF, sizeof m.SoundRam);
    m.cpu.directPage = 0x0000;
    std::memset(m.outputPorts, 0, sizeof m.outputPorts);
    std::memcpy(m.SoundRam + kIplBase, IplRom.data(), kIplSize);
    std::memcpy(m.IplRam, IplRom.data(), kIplSize);
    // The start address is read low byte first from the top two bytes of RAM, so this must follow
    // the IPL copy; before it they hold the 0xFF fill.
    m.cpu.PC = static_cast<uint16_t>(m.SoundRam[0xFFFE] | m.SoundRam[0xFFFF] << 8);
    m.cpu.A = 0;
    m.cpu.Y = 0;
    m.cpu.X = 0;
    m.cpu.SP = 0xFF;
    m.cpu.status = 0;
    m.cpu.nzResult = 1;
    m.cpu.C = 0;
    m.cpu.V = 0;
    m.bootRomEnabled = 1;
    m.SoundRam[0xF1] = 0x80;
    for (TimerState& t : m.timers)
        t = TimerState{};
    m.dsp.registers.fill(0);
    m.dsp.registers[dsp::ENDX] = 0xFF;
    m.dsp.registers[dsp::KOF] = 0;
    m.dsp.registers[dsp::KON] = 0;
    m.dsp.registers[dsp::FLG] = 0x60;
    m.dsp.mixer.keyedVoices = 0;
    Dsp dsp = e.dsp();
    resetMixer(dsp);
    setEchoVoices(dsp, 0);
}

void restoreSnapshot(Emulation& e, const Snapshot& s) {
    SoundModule& m = e.module;
    m.cpu.A = s.A;
    m.cpu.Y = s.Y;
    m.cpu.X = s.X;
    m.cpu.SP = s.SP;
    m.cpu.status = s.PSW;
    std::memcpy(m.SoundRam, s.ram, kSoundRamSize);
    std::memcpy(m.IplRam, s.iplRam, kIplSize);
    m.dsp.registers = s.dspRegisters;
    std::memcpy(m.outputPorts, m.SoundRam + 0xF4, 4);
    m.timerStepCount = 0;
    for (int t = 0; t < kTimerCount; ++t) {
        const uint8_t target = m.SoundRam[0xFA + t];
        // A target of 0 stands for 256 steps, the longest period; 1 to 255 are used as they are.
        m.timers[t].period = target ? target : 256;
    }
    restoreControlRegister(m, m.SoundRam[0xF1]);
    Dsp dsp = e.dsp();
    setMuted(dsp, 0);
    m.cpu.PC = s.PC;
    unpackPsw(m.cpu, s.PSW);
    dspApplyAllRegisters(dsp);
}

} // namespace tonvex
