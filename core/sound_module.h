// The emulated sound module and the process-wide player state.
//
// Everything the emulator and the playback engine touch lives in one instance, `player`. The
// user-interface thread and the audio callback thread share it without a lock; the playback
// protocol (playback/audio_output.h) keeps them apart.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tonvex {

inline constexpr uint32_t kSoundRamSize = 0x10000;
inline constexpr uint32_t kIplSize = 64;
inline constexpr uint16_t kIplBase = 0xFFC0;
inline constexpr int kDspRegisterCount = 128;
inline constexpr int kVoiceCount = 8;
inline constexpr int kTimerCount = 3;

// Sample values per chunk the mixer can hold (frames x channels).
inline constexpr uint32_t kAccumulatorSize = 16384;
inline constexpr uint32_t kEchoBufferSize = 15374;
inline constexpr uint32_t kEchoMaxLength = 15360;
// One pitch-modulation slot per output frame. Mono modulates per frame too, and a mono chunk
// has up to kAccumulatorSize frames.
inline constexpr uint32_t kModulationSlots = kAccumulatorSize;

// The published SPC700 boot ROM, $FFC0-$FFFF.
extern const std::array<uint8_t, kIplSize> IplRom;

// PSW bit positions, N V P B H I Z C from bit 7 down.
namespace psw {
inline constexpr uint8_t C = 0x01;
inline constexpr uint8_t Z = 0x02;
inline constexpr uint8_t I = 0x04;
inline constexpr uint8_t H = 0x08;
inline constexpr uint8_t B = 0x10;
inline constexpr uint8_t P = 0x20;
inline constexpr uint8_t V = 0x40;
inline constexpr uint8_t N = 0x80;
} // namespace psw

struct CpuRegisters {
    uint8_t A;
    uint8_t X;
    uint8_t Y;
    uint8_t SP;
    uint16_t PC;
    uint8_t status;      // I, H, B, P at their PSW positions; other bits are never consulted
    uint8_t C;           // 0 or 1
    uint8_t V;           // 0 or 1
    uint8_t nzResult;    // Z when 0, N is bit 7
    uint16_t directPage; // $0000 while P is clear, $0100 while set
};

struct TimerState {
    uint8_t enabled;
    uint16_t position;
    uint16_t period; // 1..256; 0 only after reset, before the first set-up
};

using DspRegisterFile = std::array<uint8_t, kDspRegisterCount>;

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
    int32_t modulationOut[kModulationSlots];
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
    uint32_t readIndex;  // next sample of `decoded`, 0..16
    int32_t* echoTarget; // echoInput or scratchBuffer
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
    int32_t scratchBuffer[kAccumulatorSize];
    int32_t mixBuffer[kAccumulatorSize];
    int32_t echoInput[kAccumulatorSize];
    int32_t firCoefficients[8];
    int32_t firIndex;
    int32_t firHistory[16];
    // Per chunk: the FIR's inputs (the 14 earlier values its taps reach, then the chunk's values
    // read from the delay line, with room for a last block of 16) and its outputs.
    int32_t firInput[14 + kAccumulatorSize + 16];
    int32_t firOutput[kAccumulatorSize];
    int32_t volumeShift;
    // Bit v: voice v is left out of the main and echo mix while its state runs on, so that
    // unmuting is seamless. The playback driver sets it at each chunk start; the mixer reads it.
    uint8_t mutedVoiceMask;
    // Bit v: voice v was keyed on since the voice meters last looked (they clear it). Read by
    // nothing else.
    uint8_t keyOnsSeen;
};

struct ConsoleDsp;

struct SoundModule {
    uint8_t SoundRam[kSoundRamSize];
    uint8_t IplRam[kIplSize];
    uint8_t bootRomEnabled;
    uint8_t outputPorts[4];
    CpuRegisters cpu;
    TimerState timers[kTimerCount];
    uint32_t timerStepCount;
    DspRegisterFile dspRegisters;
    MixerState mixer;
    // The console model's DSP, which $F2/$F3 then reach; none for the design's model.
    ConsoleDsp* consoleDsp;
};

// The image of the last loaded file; only the loaders write it.
struct Snapshot {
    uint8_t PSW;
    uint8_t A;
    uint8_t Y;
    uint8_t X;
    uint8_t SP;
    uint16_t PC;
    uint8_t ram[kSoundRamSize];
    DspRegisterFile dspRegisters;
    uint8_t iplRam[kIplSize];
};

struct DspWriteFrame {
    uint32_t pairCount;
    std::vector<uint8_t> pairs; // register, value, register, value, ...
};

struct DspStream {
    std::vector<DspWriteFrame> frames;
};

enum class PlaybackMode : uint8_t { Spc = 0, DspStream = 1 };

// What the device is opened for; volumeExponent is read by the mixer at every chunk.
struct OutputFormat {
    uint32_t sampleRate = 29300;
    uint16_t channels = 2;
    uint16_t bitsPerSample = 16;
    int32_t volumeExponent = 1;

    // Bytes of one frame (one sample value per channel).
    uint32_t bytesPerFrame() const { return channels * bitsPerSample / 8u; }
};

// The multiplier exponent the mixer applies for a stored `volumeExponent` (x1..x8); the settings
// dialog shows the same.
constexpr int32_t volumeExponentInEffect(int32_t volumeExponent) {
    return std::clamp(volumeExponent, 0, 3);
}

OutputFormat makeOutputFormat(uint32_t sampleRate, uint16_t bitsPerSample, uint16_t channels,
                              int32_t volumeExponent);

// How the music is made: the design's model (instructions counted, mixed per chunk at the output
// rate), or the console's (cycles counted, a 32 kHz DSP resampled to the output rate).
enum class SoundModel : uint8_t { Design = 0, Console = 1 };

// The console model's state (cpu/console_machine.h) and its output stage
// (playback/console_output.h), made when the model is first chosen.
struct ConsoleMachine;
struct ConsoleOutput;
struct ConsoleMachineDeleter {
    void operator()(ConsoleMachine* machine) const;
};
struct ConsoleOutputDeleter {
    void operator()(ConsoleOutput* output) const;
};

struct Player {
    SoundModule module;
    Snapshot snapshot;
    PlaybackMode playbackMode;
    bool fileLoaded;
    std::string loadedFileName;
    DspStream dspStream;
    uint32_t streamPosition;
    OutputFormat outputFormat;
    SoundModel soundModel = SoundModel::Design;
    std::unique_ptr<ConsoleMachine, ConsoleMachineDeleter> console;
    std::unique_ptr<ConsoleOutput, ConsoleOutputDeleter> consoleOutput;
};

// The one process-wide instance.
extern Player player;

} // namespace tonvex
