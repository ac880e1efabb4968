// SPDX-License-Identifier: MIT
// The envelope: ADSR or GAIN, 11 bits, stepped by the global rate counter.
#pragma once

#include <algorithm>
#include <cstdint>

#include "dsp/console/console_dsp.h"
#include "dsp/console/rate_counter.h"

namespace tonvex::console {

inline constexpr int32_t kEnvelopeMax = 0x7FF;
inline constexpr int32_t kReleaseStep = 8;

// Where the published accounts of the chip disagree, the choice sits in one of these.

// Attack ends on the step that takes the level past the top (or below 0), so that an attack
// takes its 64 steps of +32 as the manual's times say.
inline bool attackDone(int32_t level) {
    return level < 0 || level > kEnvelopeMax;
}
// Decay ends when the top three bits of the level equal the sustain level.
inline bool sustainReached(int32_t level, int sustainLevel) {
    return (level >> 8) == sustainLevel;
}
// The bent increase goes by the level computed in its last step, kept before limiting.
inline int32_t bentMemory(int32_t computedLevel) {
    return computedLevel;
}
inline int32_t bentIncrease(int32_t remembered) {
    return remembered < 0x600 ? 32 : 8;
}

inline int32_t exponentialDecrease(int32_t level) {
    return level - (((level - 1) >> 8) + 1);
}

// This sample's step for ADSR1/ADSR2/GAIN `registers` (the voice's x5h-x7h); `firing` has bit R
// set when rate R steps in this sample. Release steps every sample whatever the registers say.
[[gnu::always_inline]] inline void envelopeRun(ConsoleVoice& voice, const uint8_t* registers,
                                               uint32_t firing) {
    int32_t level = voice.envelope;
    if (voice.phase == ConsoleEnvelopePhase::Release) {
        voice.envelope = std::max(level - kReleaseStep, 0);
        return;
    }
    const uint8_t adsr1 = registers[0], adsr2 = registers[1], gain = registers[2];
    int rate;
    if (adsr1 & 0x80) {
        switch (voice.phase) {
        case ConsoleEnvelopePhase::Attack:
            rate = (adsr1 & 0xF) * 2 + 1;
            level += rate == kEveryRate ? 1024 : 32;
            break;
        case ConsoleEnvelopePhase::Decay:
            rate = (adsr1 >> 4 & 7) * 2 + 16;
            level = exponentialDecrease(level);
            break;
        default:
            rate = adsr2 & 0x1F;
            level = exponentialDecrease(level);
            break;
        }
    } else if (gain & 0x80) {
        rate = gain & 0x1F;
        switch (gain >> 5 & 3) {
        case 0: level -= 32; break;
        case 1: level = exponentialDecrease(level); break;
        case 2: level += 32; break;
        case 3: level += bentIncrease(voice.bentLevel); break;
        }
    } else {
        rate = kEveryRate;
        level = (gain & 0x7F) * 16;
    }
    if (!(firing >> rate & 1)) return;

    voice.envelope = std::clamp(level, 0, kEnvelopeMax);
    // The phases run on under GAIN, so that switching back to ADSR resumes them.
    const int sustainLevel = ((adsr1 & 0x80) ? adsr2 : gain) >> 5;
    if (voice.phase == ConsoleEnvelopePhase::Decay && sustainReached(voice.envelope, sustainLevel))
        voice.phase = ConsoleEnvelopePhase::Sustain;
    if (voice.phase == ConsoleEnvelopePhase::Attack && attackDone(level))
        voice.phase = ConsoleEnvelopePhase::Decay;
    voice.bentLevel = bentMemory(level);
}

} // namespace tonvex::console
