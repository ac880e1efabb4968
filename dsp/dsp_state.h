// SPDX-License-Identifier: MIT
// The S-DSP's state: the register file and what the model derives from it (voices, envelopes,
// echo, the mixer's settings), apart from the per-chunk scratch the mixer works in. The state is
// part of the sound module and is copied with it (seeks, restores); the scratch is not.
#pragma once

#include <array>
#include <cstdint>

#include "core/sound_module.h"
#include "dsp/dsp_registers.h"

namespace tonvex {

enum class EnvelopePhase : int32_t { Silent, Attack, Decay, Sustain, Release };
// Where the envelope comes from: none, ADSR1/ADSR2, or one of the GAIN modes.
enum class EnvelopeMode : int32_t { None, Adsr, DirectGain, GainIncrease, GainDecrease };

struct VoiceState {
    EnvelopePhase phase; // Silent: the mixer skips the voice
    bool noise;          // plays the noise generator instead of its samples
    int16_t volumeLeft;
    int16_t volumeRight;
    int32_t pitch;    // 8 x P; the noise rate in Hz after a key-on of a noise voice
    int32_t fraction; // 1/16384 sample
    bool loopFlag;    // a decoded block had END and LOOP
    int32_t envelope; // 0..127
    int16_t gainLeft;
    int16_t gainRight;
    int16_t envelopeTarget;
    uint32_t envelopeAccumulator; // 1/16384 level
    int32_t envelopeStep;         // 1/16384 level per output frame
    int32_t envelopeDirection;    // -1, 0, +1
    int32_t envelopeSlopeMs;      // time of the running slope, from which envelopeStep derives
    int32_t attackMs;
    int32_t decayMs;
    int32_t sustainMs;
    int32_t releaseMs;
    int32_t sustainLevel; // 0..7
    int16_t currentSample;
    int16_t decoded[16];
    int16_t history1;
    int16_t history2;
    uint16_t sourceNumber;
    bool endFlag;    // the block in `decoded` ends the sample
    bool needDecode; // decode the block at blockAddress at the next chunk start
    uint32_t blockAddress;
    uint32_t readIndex; // next sample of `decoded`, 0..16
    bool echoes;        // into the echo mix (EON, with the echo enabled)
    EnvelopeMode envelopeMode;
};

struct MixerState {
    uint8_t keyedVoices;
    int32_t outputRate;
    int32_t noiseState;
    bool muted; // silence, and the voices do not advance
    bool stereo;
    bool sixteenBit;
    int16_t mainVolumeLeft;
    int16_t mainVolumeRight;
    int16_t echoVolumeLeft;
    int16_t echoVolumeRight;
    int32_t echoVoices;
    int32_t echoFeedback;
    int32_t echoPosition;
    int32_t echoLength;
    bool echoEnabled; // FLG bit 5 clear
    int32_t echoVoiceBits;
    int32_t pitchModVoices;
    VoiceState voices[kVoiceCount];
    int32_t echoBuffer[kEchoBufferSize];
    int32_t firCoefficients[8];
    int32_t firIndex;
    int32_t firHistory[16];
    int32_t volumeExponent; // the output format's, taken by setMixerFormat
    int32_t volumeShift;
    // Bit v: voice v is left out of the main and echo mix while its state runs on, so that
    // unmuting is seamless. The playback driver sets it at each chunk start; the mixer reads it.
    uint8_t mutedVoiceMask;
    // Bit v: voice v was keyed on since the voice meters last looked (they clear it). Read by
    // nothing else.
    uint8_t keyOnsSeen;
};

struct DspState {
    DspRegisterFile registers;
    MixerState mixer;
};

// A decoded block remembered by its inputs: the 9 bytes and, unless the filter ignores them,
// the two samples before it. Zeroed, an entry holds the true decoding of nine zero bytes.
struct BrrCacheEntry {
    uint8_t bytes[9];
    int16_t history1;
    int16_t history2;
    int16_t decoded[16];
};
// Slot (address / 9) % kBrrCacheEntries: the blocks of a sample take consecutive slots, so
// samples only meet in a slot when 36 KiB of sound RAM lie between them.
inline constexpr uint32_t kBrrCacheEntries = 4096;

// What the mixer works in while it renders one chunk; apart from the BRR cache, which is a pure
// function of what it is looked up by, nothing in it outlives the chunk.
struct MixerWork {
    int32_t mixBuffer[kAccumulatorSize];
    int32_t echoInput[kAccumulatorSize];
    // Per voice, the modulation values it gives the next voice, one per output frame.
    int32_t modulationOut[kVoiceCount][kModulationSlots];
    // The FIR's inputs (the 14 earlier values its taps reach, then the chunk's values read from
    // the delay line, with room for a last block of 16) and its outputs.
    int32_t firInput[14 + kAccumulatorSize + 16];
    int32_t firOutput[kAccumulatorSize];
    // Direct-mapped by block address; 4096 x 48 bytes.
    BrrCacheEntry brrCache[kBrrCacheEntries]{};
};

// Sees every DSP write before it takes effect, under either model: the byte at $F2 as it
// stands, and the value. `record` is null except while a tool records the writes (a DSP stream,
// the loop finder); it gets `context` back.
struct DspWriteRecorder {
    void (*record)(void* context, uint8_t registerByte, uint8_t value) = nullptr;
    void* context = nullptr;
};

// The S-DSP as its functions work on it: its state, the sound RAM it shares with the processor
// (samples, the echo region, $F2), its scratch and the recorder hook. Made on the spot by the
// owner of all four; it holds no state of its own.
struct Dsp {
    DspRegisterFile& registers;
    MixerState& mixer;
    uint8_t* ram;
    MixerWork& work;
    const DspWriteRecorder& recorder;
};

} // namespace tonvex
