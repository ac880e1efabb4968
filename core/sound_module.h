// SPDX-License-Identifier: MIT
// What every layer shares: the sound module's sizes, the boot ROM, the PSW bits, the kind
// of music file and the output format. Each layer's own state is its own (cpu/, dsp/, playback/).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// What the loaded file is played as.
enum class PlaybackMode : uint8_t { Spc = 0, DspStream = 1 };

OutputFormat makeOutputFormat(uint32_t sampleRate, uint16_t bitsPerSample, uint16_t channels,
                              int32_t volumeExponent);

// How the music is made: the design's model (instructions counted, mixed per chunk at the output
// rate), or the console's (cycles counted, a 32 kHz DSP resampled to the output rate).
enum class SoundModel : uint8_t { Design = 0, Console = 1 };

// A model's name where people and files write it: "design" or "console".
constexpr std::string_view soundModelName(SoundModel model) {
    return model == SoundModel::Console ? "console" : "design";
}
constexpr std::optional<SoundModel> soundModelNamed(std::string_view name) {
    for (const SoundModel model : {SoundModel::Design, SoundModel::Console})
        if (name == soundModelName(model)) return model;
    return std::nullopt;
}

} // namespace tonvex
