/*
 * Holds the one global player and puts its sound module into a known state: either the state after
 * a reset, with the boot ROM about to run, or the one saved in the player's snapshot. Both work
 * directly on the module's fields and then call the mixer, timer and DSP code to bring derived
 * state into line. The flag conversions here join the PSW byte to the split form the processor
 * works with.
 */
#include "core/sound_module.h"

#include <cstring>

#include "cpu/timers.h"
#include "dsp/dsp.h"

namespace tonvex {

Player player;

const std::array<uint8_t, kIplSize> IplRom = {
    0xCD, 0xEF, 0xBD, 0xE8, 0x00, 0xC6, 0x1D, 0xD0, 0xFC, 0x8F, 0xAA, 0xF4, 0x8F, 0xBB, 0xF5, 0x78,
    0xCC, 0xF4, 0xD0, 0xFB, 0x2F, 0x19, 0xEB, 0xF4, 0xD0, 0xFC, 0x7E, 0xF4, 0xD0, 0x0B, 0xE4, 0xF5,
    0xCB, 0xF4, 0xD7, 0x00, 0xFC, 0xD0, 0xF3, 0xAB, 0x01, 0x10, 0xEF, 0x7E, 0xF4, 0x10, 0xEB, 0xBA,
    0xF6, 0xDA, 0x00, 0xBA, 0xF4, 0xC4, 0xF4, 0xDD, 0x5D, 0xD0, 0xDB, 0x1F, 0x00, 0x00, 0xC0, 0xFF,
};

void completeOutputFormat(OutputFormat& format) {
    // Stereo at 16 bits gives 2 * 16 / 8 = 4 bytes a frame, so 128000 bytes a second at 32000 Hz.
    format.blockAlign = static_cast<uint16_t>(format.channels * format.bitsPerSample / 8);
    format.bytesPerSecond = format.sampleRate * format.blockAlign;
}

OutputFormat makeOutputFormat(uint32_t sampleRate, uint16_t bitsPerSample, uint16_t channels,
                              int32_t volumeExponent) {
    OutputFormat format;
    format.sampleRate = sampleRate;
    format.bitsPerSample = bitsPerSample;
    format.channels = channels;
    format.volumeExponent = volumeExponent;
    completeOutputFormat(format);
    return format;
}

// The module is part of the global player, so there is nothing to allocate or to fail.
bool allocateSoundModule() { return true; }

void releaseSoundModule() {}

void resetSoundModule() {
    SoundModule& m = player.module;
    std::memset(m.SoundRam, 0xFF, sizeof m.SoundRam);
    m.cpu.directPage = 0x0000;
    std::memset(m.outputPorts, 0, sizeof m.outputPorts);
    std::memcpy(m.SoundRam + kIplBase, IplRom.data(), kIplSize);
    std::memcpy(m.IplRam, IplRom.data(), kIplSize);
    // The reset vector is the boot ROM's last two bytes, 0xC0 and 0xFF, giving $FFC0. It is read
    // from RAM, so the ROM must have been copied there first.
    m.cpu.PC = static_cast<uint16_t>(m.SoundRam[0xFFFE] | m.SoundRam[0xFFFF] << 8);
    m.cpu.A = 0;
    m.cpu.Y = 0;
    m.cpu.X = 0;
    m.cpu.SP = 0xFF;
    m.cpu.status = 0;
    // Nonzero with bit 7 clear means that neither Z nor N is set; 0 would read as Z.
    m.cpu.nzResult = 1;
    m.cpu.C = 0;
    m.cpu.V = 0;
    m.bootRomEnabled = 1;
    m.SoundRam[0xF1] = 0x80;
    for (TimerState& t : m.timers) t = TimerState{};
    m.dspRegisters.fill(0);
    m.dspRegisters[dsp::ENDX] = 0xFF;
    m.dspRegisters[dsp::KOF] = 0;
    m.dspRegisters[dsp::KON] = 0;
    m.dspRegisters[dsp::FLG] = 0x60;
    m.mixer.keyedVoices = 0;
    resetMixer();
    setEchoVoices(0);
}

// N and Z are derived from the last result: 0x80 gives N, 0 gives Z. C and V have fields of their
// own, so their bits in `status` are ignored here.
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
    // Builds a result that packs back to the same flag: Z alone gives 0, N alone 0x81, neither 1.
    r.nzResult = static_cast<uint8_t>((image & psw::N) | ((image & psw::Z) ? 0 : 1));
    r.status = image;
    r.directPage = (image & psw::P) ? 0x0100 : 0x0000;
}

void restoreSnapshot() {
    SoundModule& m = player.module;
    const Snapshot& s = player.snapshot;
    m.cpu.A = s.A;
    m.cpu.Y = s.Y;
    m.cpu.X = s.X;
    m.cpu.SP = s.SP;
    // This sets the raw byte only; unpackPsw below derives the split flags and the direct page
    // from it.
    m.cpu.status = s.PSW;
    std::memcpy(m.SoundRam, s.ram, kSoundRamSize);
    std::memcpy(m.IplRam, s.iplRam, kIplSize);
    m.dspRegisters = s.dspRegisters;
    // The port bytes come from the RAM image at $F4-$F7, so RAM has to be restored first.
    std::memcpy(m.outputPorts, m.SoundRam + 0xF4, 4);
    m.timerStepCount = 0;
    for (int t = 0; t < kTimerCount; ++t) {
        const uint8_t target = m.SoundRam[0xFA + t];
        // A target of 0 stands for the full 256 steps of an 8-bit counter.
        m.timers[t].period = target ? target : 256;
    }
    writeControlRegister(m.SoundRam[0xF1]);
    setMuted(0);
    m.cpu.PC = s.PC;
    unpackPsw(s.PSW);
    // The register file was copied as plain data above; this call makes the DSP act on it.
    dspApplyAllRegisters();
    player.streamPosition = 0;
}

} // namespace tonvex
