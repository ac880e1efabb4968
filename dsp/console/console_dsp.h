// SPDX-License-Identifier: MIT
// The S-DSP as the console runs it: one stereo sample per 32 kHz period, envelopes and noise
// counted in those samples, 4-point Gaussian interpolation, echo and FIR at 32 kHz.
//
// The state is one plain struct; the functions below are the whole door. Registers are read
// once per sample: a write between two calls of consoleDspRunSample takes effect in the next.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/sound_module.h"
#include "dsp/dsp_registers.h"

namespace tonvex {

enum class ConsoleEnvelopePhase : uint8_t { Attack, Decay, Sustain, Release };

struct ConsoleVoice {
    // The 12-sample ring of decoded 15-bit samples, three groups of four, written twice (slot i
    // and i + 12) so that the four taps never wrap.
    int16_t ring[24];
    int32_t ringGroup;     // 0, 4 or 8: the oldest group, the next one refilled
    int32_t position;      // pitch counter, 0x1000 per source sample, 0..0x7FFF
    uint16_t blockAddress; // header of the block being decoded
    uint8_t groupByte;     // 1, 3, 5 or 7: the next group's first data byte in the block
    uint8_t keyOnDelay;    // samples left of the key-on timeline, 0 once playing
    int32_t envelope;      // 0..0x7FF
    int32_t bentLevel;     // last computed level, before limiting, for the bent increase
    ConsoleEnvelopePhase phase;
    int32_t output; // after the envelope, before the volumes: 15-bit; modulates the next voice
    // While the voice coasts (see ConsoleDsp::coastingVoices): `position` is the pitch counter
    // at the start of sample `coastFrom`, and sample `coastDecodeAt` decodes the next group.
    uint64_t coastFrom;
    uint64_t coastDecodeAt;
};

// Groups decoded before, by everything a group's four samples follow from: the header's shift
// and filter, the two data bytes and the two samples before it. A hit gives what decoding gives;
// voices that loop a sample, silent ones above all, decode the same groups again and again.
struct ConsoleBrrCache {
    static constexpr int kSlotBits = 12;
    struct Entry {
        uint64_t key; // 0: empty (every key has its top bit set)
        int16_t samples[4];
    };
    Entry entries[1 << kSlotBits];
};

struct ConsoleDsp {
    DspRegisterFile registers; // as the processor reads them; ENDX/ENVX/OUTX written by the DSP
    ConsoleVoice voices[kVoiceCount];
    int32_t counter;      // the global rate counter, 0x77FF down to 0
    int32_t noise;        // 15-bit shift register
    uint8_t keyOnLatch;   // KON bits written and not yet taken by a poll
    uint8_t keyOnPolled;  // the last poll's KON bits, cleared from the latch at the next poll
    uint8_t keyOnVoices;  // voices to key on at their next step
    uint8_t keyOffPolled; // KOFF as this sample's poll read it; 0 in the samples between polls
    uint8_t pollPhase;    // KON/KOFF are polled in the samples that turn this to 0: every second
    // Bit v: voice v is left out of the main and echo mix; its state runs on. Set by the caller
    // (the voice mute of the player), not by any register.
    uint8_t mutedVoices;
    // Per channel, the FIR's last eight 15-bit inputs, written twice (slot i and i + 8) so that
    // the eight taps, oldest first, are echoHistory[c][echoHistoryIndex + 1 ..].
    int16_t echoHistory[2][16];
    int32_t echoHistoryIndex; // slot of the newest input, 0-7
    uint8_t echoQuietSamples; // inputs in a row that were 0 on both channels, at most 8
    int32_t echoIndex;        // entry of the echo buffer read and written this sample
    int32_t echoLimit;        // entries, latched from EDL when the index passes 0
    uint8_t echoBasePage;     // ESA as read at the end of the previous sample
    uint8_t echoLength;       // EDL as read at the end of the previous sample
    uint64_t sampleCount;     // samples run since the reset
    // Bit v: voice v is silent and its pitch counter steps by its own pitch, so that nothing is
    // done for it but at the samples that decode a group. A write that could change that wakes
    // it (see consoleDspWrite), a key-on too.
    uint8_t coastingVoices;
    uint64_t nextCoastDecode; // no coasting voice decodes before this sample
    // Scratch that never changes what the chip does; last, apart from the chip's state.
    ConsoleBrrCache brrCache;
};
static_assert(std::is_trivially_copyable_v<ConsoleDsp>);

// Power-on state: every voice released and silent, FLG acting as $E0, the rest of the
// registers 0.
void consoleDspReset(ConsoleDsp& dsp);
// State from a snapshot's 128 registers. The voices whose KON bit is set start their key-on at
// the first sample, as the design model keys them from the file; the others stay silent.
void consoleDspLoad(ConsoleDsp& dsp, const DspRegisterFile& registers);
// A processor write through $F2/$F3. Addresses 128-255 are read-only mirrors: ignored.
void consoleDspWrite(ConsoleDsp& dsp, uint8_t address, uint8_t value);
// A processor read through $F2/$F3; 128-255 mirror 0-127.
uint8_t consoleDspRead(const ConsoleDsp& dsp, uint8_t address);
// One 32 kHz sample: out[0] left, out[1] right. Reads samples from the 64 KiB `soundRam` and
// reads and writes its echo region. Any register and RAM content is safe.
void consoleDspRunSample(ConsoleDsp& dsp, uint8_t* soundRam, int16_t out[2]);

} // namespace tonvex
