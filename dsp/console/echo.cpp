// SPDX-License-Identifier: MIT
#include "dsp/console/echo.h"

#include "dsp/console/arithmetic.h"
#include "dsp/dsp_registers.h"

namespace tonvex::console {

namespace {

constexpr int32_t kEntriesPerLength = 512; // per EDL step: 16 ms
constexpr int32_t kEntryBytes = 4;

// The FIR's result has bit 0 cleared, not only the word written back; the accounts differ.
constexpr int32_t kFirResultMask = ~1;
// The output amplifier may flip every bit of the final word; inaudible, so it is left as is.
constexpr bool kOutputInverted = false;

// FIR0 weights the oldest of the eight inputs, FIR7 the one just read. The first seven products
// wrap at 16 bits; only the last addition saturates.
inline int32_t firFilter(const int16_t* taps, const int32_t (&coefficients)[8]) {
    int32_t sum = 0;
#pragma GCC unroll 7
    for (int k = 0; k < 7; ++k)
        sum += (taps[k] * coefficients[k]) >> 6;
    sum = wrap16(sum);
    sum = saturate16(sum + ((taps[7] * coefficients[7]) >> 6));
    return sum & kFirResultMask;
}

} // namespace

void echoRun(ConsoleDsp& dsp, uint8_t* ram, const int32_t mainMix[2], const int32_t echoMix[2],
             int16_t out[2]) {
    const uint8_t* registers = dsp.registers.data();
    const uint8_t flags = registers[dsp::FLG];
    const uint16_t entry =
        static_cast<uint16_t>(dsp.echoBasePage * 0x100 + dsp.echoIndex * kEntryBytes);
    const int32_t newest = (dsp.echoHistoryIndex + 1) & 7;
    dsp.echoHistoryIndex = newest;
    int32_t read[2];
    for (int channel = 0; channel < 2; ++channel) {
        const uint16_t address = static_cast<uint16_t>(entry + channel * 2);
        read[channel] = static_cast<int16_t>(ramWord(ram, address)) >> 1;
        dsp.echoHistory[channel][newest] = dsp.echoHistory[channel][newest + 8] =
            static_cast<int16_t>(read[channel]);
    }
    // Eight zero inputs in a row make the FIR's sum 0 whatever its coefficients.
    if (read[0] | read[1])
        dsp.echoQuietSamples = 0;
    else if (dsp.echoQuietSamples < 8)
        ++dsp.echoQuietSamples;
    int32_t fir[2] = {0, 0};
    // The FIR's result is heard only through EVOL and fed back only through EFB.
    const bool firHeard = registers[dsp::EVOLL] | registers[dsp::EVOLR] | registers[dsp::EFB];
    if (dsp.echoQuietSamples < 8 && firHeard) {
        int32_t coefficients[8];
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k)
            coefficients[k] = signedByte(registers[k << 4 | dsp::FIR]);
        for (int channel = 0; channel < 2; ++channel)
            fir[channel] = firFilter(&dsp.echoHistory[channel][newest + 1], coefficients);
    }

    static constexpr uint8_t mainVolume[2] = {dsp::MVOLL, dsp::MVOLR};
    static constexpr uint8_t echoVolume[2] = {dsp::EVOLL, dsp::EVOLR};
#pragma GCC unroll 2
    for (int channel = 0; channel < 2; ++channel) {
        const int32_t main =
            wrap16((mainMix[channel] * signedByte(registers[mainVolume[channel]])) >> 7);
        const int32_t echo =
            wrap16((fir[channel] * signedByte(registers[echoVolume[channel]])) >> 7);
        int32_t value = (flags & 0x40) ? 0 : saturate16(main + echo);
        if constexpr (kOutputInverted) value = ~value;
        out[channel] = static_cast<int16_t>(value);

        const int32_t input =
            saturate16(echoMix[channel] + ((fir[channel] * signedByte(registers[dsp::EFB])) >> 7)) &
            ~1;
        if (!(flags & 0x20)) {
            const uint16_t address = static_cast<uint16_t>(entry + channel * 2);
            ram[address] = static_cast<uint8_t>(input);
            ram[static_cast<uint16_t>(address + 1)] = static_cast<uint8_t>(input >> 8);
        }
    }

    // A new EDL counts only from the buffer's start; ESA is read for the next sample.
    if (dsp.echoIndex == 0) dsp.echoLimit = (registers[dsp::EDL] & 0xF) * kEntriesPerLength;
    if (++dsp.echoIndex >= dsp.echoLimit) dsp.echoIndex = 0;
    dsp.echoBasePage = registers[dsp::ESA];
}

} // namespace tonvex::console
