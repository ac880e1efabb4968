// SPDX-License-Identifier: MIT
#include <cstring>

#include "dsp/console/console_dsp.h"
#include "dsp/console/noise.h"
#include "dsp/console/voices.h"
#include "dsp/dsp_registers.h"

namespace tonvex {

namespace {

// FLG at power-on: voices released, output muted, echo writes off, noise stopped.
constexpr uint8_t kFlagsAtReset = 0xE0;
// ENDX at power-on; the accounts say 0 or $FF (the voices go on decoding, so both are seen).
constexpr uint8_t kEndxAtReset = 0x00;

} // namespace

void consoleDspReset(ConsoleDsp& dsp) {
    std::memset(&dsp, 0, sizeof dsp);
    for (ConsoleVoice& voice : dsp.voices) {
        voice.phase = ConsoleEnvelopePhase::Release;
        voice.groupByte = 1;
    }
    dsp.registers[dsp::FLG] = kFlagsAtReset;
    dsp.registers[dsp::ENDX] = kEndxAtReset;
    dsp.noise = console::kNoiseReset;
}

void consoleDspLoad(ConsoleDsp& dsp, const DspRegisterFile& registers) {
    consoleDspReset(dsp);
    dsp.registers = registers;
    dsp.keyOnVoices = registers[dsp::KON];
    dsp.echoBasePage = registers[dsp::ESA];
}

void consoleDspWrite(ConsoleDsp& dsp, uint8_t address, uint8_t value) {
    if (address >= kDspRegisterCount) return;
    switch (address) {
    case dsp::ENDX: value = 0; break; // any write clears every bit
    case dsp::KON: dsp.keyOnLatch = value; break;
    case dsp::PMON:
    case dsp::NON: console::coastWake(dsp, 0xFF); break;
    default: break;
    }
    // A coasting voice's step follows its pitch, and it writes OUTX and ENVX only when it runs.
    switch (address & 0x0F) {
    case dsp::PL:
    case dsp::PH:
    case dsp::OUTX:
    case dsp::ENVX: console::coastWake(dsp, static_cast<uint8_t>(1 << (address >> 4))); break;
    default: break;
    }
    dsp.registers[address] = value;
}

uint8_t consoleDspRead(const ConsoleDsp& dsp, uint8_t address) {
    return dsp.registers[address & 0x7F];
}

} // namespace tonvex
