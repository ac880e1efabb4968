// SPDX-License-Identifier: MIT
// The S-DSP's register addresses, as the processor names them through $F2. Both sound models
// read the same 128-byte register file.
#pragma once

#include <array>
#include <cstdint>

#include "core/sound_module.h"

namespace tonvex {

using DspRegisterFile = std::array<uint8_t, kDspRegisterCount>;

namespace dsp {
// Per-voice registers: index voice * 16 + one of these.
inline constexpr uint8_t VOLL = 0x0, VOLR = 0x1, PL = 0x2, PH = 0x3, SRCN = 0x4, ADSR1 = 0x5,
                         ADSR2 = 0x6, GAIN = 0x7, ENVX = 0x8, OUTX = 0x9, FIR = 0xF;
// Global registers.
inline constexpr uint8_t MVOLL = 0x0C, MVOLR = 0x1C, EVOLL = 0x2C, EVOLR = 0x3C, KON = 0x4C,
                         KOF = 0x5C, FLG = 0x6C, ENDX = 0x7C, EFB = 0x0D, PMON = 0x2D, NON = 0x3D,
                         EON = 0x4D, DIR = 0x5D, ESA = 0x6D, EDL = 0x7D;
} // namespace dsp

} // namespace tonvex
