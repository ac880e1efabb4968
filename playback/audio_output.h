// Audio output, the ring of four buffers and the transport. All functions run on the
// user-interface thread except the device's completion callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/sound_module.h"
#include "playback/driver.h"
#include "playback/wave_device.h"

namespace tonvex {

inline constexpr int kBufferCount = 4;

struct AudioBuffer {
    std::vector<uint8_t> data; // bufferBytes, obtained at open, released at close
    uint32_t length = 0;
    std::atomic<uint32_t> busy{0}; // 1 while the callback fills it
    uint32_t flags = 0;
};

struct AudioOutput {
    WaveDevice* device = nullptr; // open device, or none
    AudioBuffer buffers[kBufferCount];
    ChunkLayout layout; // bufferBytes, bytesPerChunk, samplesPerChunk
    std::atomic<uint32_t> playing{0};
};

extern AudioOutput audioOutput;

// The device openAudioOutput opens (the SDL device in the player, a test device in tests).
void useWaveDevice(WaveDevice* device);

bool openAudioOutput(const OutputFormat& format);
void closeAudioOutput();
void startPlayback();
// Returns once no buffer is being filled. Does nothing while nothing plays.
void stopPlayback();
bool isPlaying();

// Transport: each does nothing while no file is loaded.
void onRewind();
void onPlay();
void onPause();
void onStop();

} // namespace tonvex
