// The emulated sound module and the process-wide player state.
//
// Everything the emulator and the playback engine touch lives in one instance, `player`. The
// user-interface thread and the audio callback thread share it without a lock; the playback
// protocol (playback/audio_output.h) keeps them apart.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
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

// Envelope phases and modes.
enum EnvelopePhase : int32_t {
    PhaseSilent = 0,
    PhaseAttack = 1,
    PhaseDecay = 2,
    PhaseSustain = 3,
    PhaseRelease = 4
};
enum EnvelopeMode : int32_t {
    ModeNone = 0,
    ModeAdsr = 1,
    ModeDirectGain = 2,
    ModeGainIncrease = 3,
    ModeGainDecrease = 4
};

struct VoiceState {
    int32_t phase;
    int32_t noise;
    int16_t volumeLeft;
    int16_t volumeRight;
    int32_t pitch;    // 8 x P; the noise rate in Hz after a key-on of a noise voice
    int32_t fraction; // 1/16384 sample
    int32_t modulationOut[kModulationSlots];
    uint8_t loopFlag;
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
    uint8_t endFlag;
    uint8_t needDecode;
    uint32_t blockAddress;
    uint32_t readIndex;  // next sample of `decoded`, 0..16
    int32_t* echoTarget; // echoInput or scratchBuffer
    int32_t envelopeMode;
};

struct MixerState {
    uint8_t keyedVoices;
    int32_t outputRate;
    int32_t noiseState;
    uint8_t muted;
    int32_t stereo;
    uint8_t sixteenBit;
    int16_t mainVolumeLeft;
    int16_t mainVolumeRight;
    int16_t echoVolumeLeft;
    int16_t echoVolumeRight;
    int32_t echoVoices;
    int32_t echoFeedback;
    int32_t echoPosition;
    int32_t echoLength;
    int32_t echoEnabled;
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
    int32_t volumeShift;
    // Bit v: voice v is left out of the main and echo mix while its state runs on, so that
    // unmuting is seamless. The playback driver sets it at each chunk start; the mixer reads it.
    uint8_t mutedVoiceMask;
};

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
    uint32_t frameCount;
    std::vector<DspWriteFrame> frames;
};

enum class PlaybackMode : uint8_t { Spc = 0, DspStream = 1 };

// What the device is opened for; volumeExponent is read by the mixer at every chunk.
struct OutputFormat {
    uint32_t sampleRate = 29300;
    uint16_t channels = 2;
    uint16_t bitsPerSample = 16;
    uint16_t blockAlign = 4;
    uint32_t bytesPerSecond = 117200;
    int32_t volumeExponent = 1;
};

// The multiplier exponent the mixer applies for a stored `volumeExponent` (x1..x8); the settings
// dialog shows the same.
constexpr int32_t volumeExponentInEffect(int32_t volumeExponent) {
    return std::clamp(volumeExponent, 0, 3);
}

// Recomputes blockAlign and bytesPerSecond from the other fields (32-bit wrap as stored).
void completeOutputFormat(OutputFormat& format);
// A complete format from its four settings.
OutputFormat makeOutputFormat(uint32_t sampleRate, uint16_t bitsPerSample, uint16_t channels,
                              int32_t volumeExponent);

struct Player {
    SoundModule module;
    Snapshot snapshot;
    PlaybackMode playbackMode;
    bool fileLoaded;
    std::string loadedFileName;
    DspStream dspStream;
    uint32_t streamPosition;
    OutputFormat outputFormat;
};

// The one process-wide instance.
extern Player player;

} // namespace tonvex
