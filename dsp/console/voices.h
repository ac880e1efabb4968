// SPDX-License-Identifier: MIT
// One voice's part of a sample: the key-on timeline, the source sample or noise, the envelope,
// ENVX/OUTX, the decoder and the pitch counter.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "dsp/console/arithmetic.h"
#include "dsp/console/brr.h"
#include "dsp/console/console_dsp.h"
#include "dsp/console/envelope.h"
#include "dsp/console/interpolation.h"
#include "dsp/console/noise.h"
#include "dsp/dsp_registers.h"

namespace tonvex::console {

// The key-on timeline in samples after the key-on: the start address is read in the first, a
// group is decoded in each of the next three, the envelope starts in the fifth and the pitch
// counter and the output in the sixth.
inline constexpr uint8_t kKeyOnSamples = 5;
inline constexpr uint8_t kReadStartAddress = 5;
inline constexpr uint8_t kLastTimelineDecode = 2;
inline constexpr uint8_t kEnvelopeStarts = 1;

// A voice that plays noise takes no pitch modulation (its decoder then runs at its own pitch).
inline constexpr bool kNoiseVoicesModulated = false;

inline constexpr int32_t kPositionLimit = 0x7FFF;
inline constexpr int32_t kGroupSpan = 0x4000; // four source samples
inline constexpr uint8_t kBlockBytes = 9;

inline uint16_t directoryEntry(const ConsoleDsp& dsp, int v, const uint8_t* ram, int word) {
    const uint16_t entry = static_cast<uint16_t>(dsp.registers[dsp::DIR] * 0x100 +
                                                 dsp.registers[v << 4 | dsp::SRCN] * 4 + word * 2);
    return ramWord(ram, entry);
}

// Decodes the next group and moves on; after a block's fourth group, to the next block or, past
// an end flag, to the loop address with the voice's ENDX bit set.
inline void decodeNextGroup(ConsoleDsp& dsp, int v, const uint8_t* ram) {
    ConsoleVoice& voice = dsp.voices[v];
    brrDecodeGroup(voice, ram, dsp.brrCache);
    voice.groupByte = static_cast<uint8_t>(voice.groupByte + 2);
    if (voice.groupByte < kBlockBytes) return;
    voice.groupByte = 1;
    if (ram[voice.blockAddress] & 1) {
        voice.blockAddress = directoryEntry(dsp, v, ram, 1);
        dsp.registers[dsp::ENDX] |= static_cast<uint8_t>(1 << v);
    } else {
        voice.blockAddress = static_cast<uint16_t>(voice.blockAddress + kBlockBytes);
    }
}

// The key-on actions, at the end of the voice's step.
inline void voiceKeyOn(ConsoleDsp& dsp, int v) {
    ConsoleVoice& voice = dsp.voices[v];
    const uint8_t bit = static_cast<uint8_t>(1 << v);
    voice.keyOnDelay = kKeyOnSamples;
    voice.envelope = 0;
    voice.bentLevel = 0;
    voice.phase = ConsoleEnvelopePhase::Attack;
    voice.position = 0;
    voice.ringGroup = 0;
    dsp.registers[dsp::ENDX] &= static_cast<uint8_t>(~bit);
    dsp.keyOnVoices &= static_cast<uint8_t>(~bit);
}

// The voices whose pitch the previous voice's output scales this sample (voice 0 has none
// before it).
inline uint8_t modulatedVoices(const ConsoleDsp& dsp) {
    const uint8_t noise = kNoiseVoicesModulated ? 0 : dsp.registers[dsp::NON];
    return static_cast<uint8_t>(dsp.registers[dsp::PMON] & ~noise & 0xFE);
}

// The pitch counter's step this sample: the voice's pitch, scaled by the previous voice's output
// where `modulated` (see modulatedVoices) has the voice's bit.
inline int32_t pitchStep(const ConsoleDsp& dsp, int v, int32_t modulator, uint8_t modulated) {
    const uint8_t* registers = &dsp.registers[v << 4];
    int32_t step = (registers[dsp::PH] & 0x3F) << 8 | registers[dsp::PL];
    if (modulated >> v & 1) step = (step * ((modulator >> 4) + 0x400)) >> 10;
    return step;
}

// The pitch counter past a group's end decodes the next group.
inline void pitchAdvance(ConsoleDsp& dsp, int v, const uint8_t* ram, int32_t step) {
    ConsoleVoice& voice = dsp.voices[v];
    int32_t position = voice.position;
    if (position >= kGroupSpan) {
        decodeNextGroup(dsp, v, ram);
        position -= kGroupSpan;
    }
    voice.position = std::min(position + step, kPositionLimit);
}

// Coasting: a silent voice whose step is its own pitch does nothing observable but decode a
// group (its ENDX bit and the ring's last two samples, which a key-on's first group predicts
// from, follow from that), so only the samples that decode are run for it.

inline constexpr uint64_t kNeverDecodes = UINT64_MAX;

// The first sample from `from` on that decodes: the counter at `position` gains `step` each
// sample and a sample decodes when it starts at kGroupSpan or more.
inline uint64_t coastDecodeSample(uint64_t from, int32_t position, int32_t step) {
    if (position >= kGroupSpan) return from;
    if (step == 0) return kNeverDecodes;
    return from + static_cast<uint64_t>((kGroupSpan - position + step - 1) / step);
}

// A voice that decodes a group every sample or two costs less run than coasting.
inline constexpr int32_t kCoastingStepLimit = 0x1000;

// Voice v, silent and unmodulated, has run sample dsp.sampleCount and coasts from the next if
// its pitch is low enough to gain from it.
inline void coastStart(ConsoleDsp& dsp, int v, int32_t step) {
    ConsoleVoice& voice = dsp.voices[v];
    if (step >= kCoastingStepLimit) return;
    voice.coastFrom = dsp.sampleCount + 1;
    voice.coastDecodeAt = coastDecodeSample(voice.coastFrom, voice.position, step);
    dsp.coastingVoices |= static_cast<uint8_t>(1 << v);
    dsp.nextCoastDecode = std::min(dsp.nextCoastDecode, voice.coastDecodeAt);
}

// The pitch counter of coasting voice v at the start of sample dsp.sampleCount, which must not
// be past its decode.
inline void coastCatchUp(ConsoleDsp& dsp, int v) {
    ConsoleVoice& voice = dsp.voices[v];
    const int32_t step = pitchStep(dsp, v, 0, 0);
    voice.position += static_cast<int32_t>(dsp.sampleCount - voice.coastFrom) * step;
    voice.coastFrom = dsp.sampleCount;
}

// The voices of `voices` that coast run every sample again from sample dsp.sampleCount on.
inline void coastWake(ConsoleDsp& dsp, uint8_t voices) {
    voices &= dsp.coastingVoices;
    for (int v = 0; v < kVoiceCount; ++v)
        if (voices >> v & 1) coastCatchUp(dsp, v);
    dsp.coastingVoices &= static_cast<uint8_t>(~voices);
}

// The decodes of coasting voices that fall in sample dsp.sampleCount.
inline void coastDecodes(ConsoleDsp& dsp, const uint8_t* ram) {
    const uint64_t now = dsp.sampleCount;
    uint64_t next = kNeverDecodes;
    for (uint32_t voices = dsp.coastingVoices; voices != 0; voices &= voices - 1) {
        const int v = std::countr_zero(voices);
        ConsoleVoice& voice = dsp.voices[v];
        if (voice.coastDecodeAt == now) {
            coastCatchUp(dsp, v);
            const int32_t step = pitchStep(dsp, v, 0, 0);
            pitchAdvance(dsp, v, ram, step);
            voice.coastFrom = now + 1;
            voice.coastDecodeAt = coastDecodeSample(voice.coastFrom, voice.position, step);
        }
        next = std::min(next, voice.coastDecodeAt);
    }
    dsp.nextCoastDecode = next;
}

// A silent voice's sample (see voiceRun): its decoder and pitch counter, and 0 shown as its
// output and envelope.
inline void voiceRunSilent(ConsoleDsp& dsp, int v, const uint8_t* ram, int32_t modulator,
                           uint8_t modulated) {
    dsp.voices[v].output = 0;
    const int32_t step = pitchStep(dsp, v, modulator, modulated);
    pitchAdvance(dsp, v, ram, step);
    dsp.registers[v << 4 | dsp::OUTX] = 0;
    dsp.registers[v << 4 | dsp::ENVX] = 0;
    if (!(modulated >> v & 1)) coastStart(dsp, v, step);
}

// Voice v's sample; `modulator` is voice v-1's output of this sample, `modulated` as
// modulatedVoices gives it and `firing` the rates that step in this sample.
[[gnu::always_inline]] inline void voiceRun(ConsoleDsp& dsp, int v, const uint8_t* ram,
                                            int32_t modulator, uint8_t modulated, uint32_t firing) {
    ConsoleVoice& voice = dsp.voices[v];
    uint8_t* registers = &dsp.registers[v << 4];
    const uint32_t bit = 1u << v;
    const uint8_t flags = dsp.registers[dsp::FLG];
    const bool noise = dsp.registers[dsp::NON] & bit;
    const uint8_t delay = voice.keyOnDelay;

    // A released voice at 0 stays there and outputs 0 whatever its samples: only its decoder and
    // pitch counter run on (ENDX and the ring's contents still depend on them).
    const bool silent = voice.envelope == 0 && voice.phase == ConsoleEnvelopePhase::Release &&
                        delay == 0 && !(dsp.keyOnVoices & bit);
    if (silent) [[likely]] {
        voiceRunSilent(dsp, v, ram, modulator, modulated);
        return;
    }

    if (delay == kReadStartAddress) {
        voice.blockAddress = directoryEntry(dsp, v, ram, 0);
        voice.groupByte = 1;
    }

    const int32_t step = pitchStep(dsp, v, modulator, modulated);

    int32_t output = 0;
    const int32_t envelope = voice.envelope;
    if (envelope != 0) {
        const int32_t position = voice.position;
        const int32_t sample =
            noise ? noiseSample(dsp.noise)
                  : interpolate(&voice.ring[voice.ringGroup + (position >> 12 & 7)],
                                position >> 4 & 0xFF);
        output = (sample * envelope) >> 11;
    }
    // A block flagged end without loop silences the voice as soon as it is the one decoded.
    if ((ram[voice.blockAddress] & 3) == 1) {
        voice.phase = ConsoleEnvelopePhase::Release;
        voice.envelope = 0;
    }
    if ((flags & 0x80) || (dsp.keyOffPolled & bit)) {
        voice.phase = ConsoleEnvelopePhase::Release;
        if (flags & 0x80) voice.envelope = 0;
    }
    if (delay <= kEnvelopeStarts) envelopeRun(voice, &registers[dsp::ADSR1], firing);
    voice.output = output;

    if (delay == 0) {
        pitchAdvance(dsp, v, ram, step);
    } else {
        if (delay < kReadStartAddress && delay >= kLastTimelineDecode) decodeNextGroup(dsp, v, ram);
        voice.keyOnDelay = static_cast<uint8_t>(delay - 1);
    }

    if (dsp.keyOnVoices & bit) voiceKeyOn(dsp, v);
    registers[dsp::OUTX] = static_cast<uint8_t>(output >> 7);
    registers[dsp::ENVX] = static_cast<uint8_t>(voice.envelope >> 4);
}

} // namespace tonvex::console
