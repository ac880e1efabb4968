// SPDX-License-Identifier: MIT
// The echo: a delay line in sound RAM, an 8-tap FIR on what comes back, and feedback.
#pragma once

#include <cstdint>

#include "dsp/console/console_dsp.h"

namespace tonvex::console {

// Reads this sample's echo entry, runs the FIR, mixes the outputs (`mainMix` and `echoMix` are
// the 16-bit voice sums per channel), writes the echo input back and advances the index.
void echoRun(ConsoleDsp& dsp, uint8_t* ram, const int32_t mainMix[2], const int32_t echoMix[2],
             int16_t out[2]);

} // namespace tonvex::console
