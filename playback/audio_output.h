// Audio output, the ring of four buffers and the transport. All functions run on the
// user-interface thread except onBufferDone, which the device calls on its own thread.
//
// The two threads share the module without a lock. The callback renders only while `playing`
// is set and marks its buffer busy for the whole fill (busy first, then the test of
// `playing`, so that a stop cannot fall between the two); stopping clears `playing`, resets
// the device and waits until no buffer is busy; the pre-fill runs before `playing` is set.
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
    std::vector<uint8_t> data;     // bufferBytes, obtained at open, released at close
    uint32_t length = 0;           // bytes to play, set before every queueing
    std::atomic<uint32_t> busy{0}; // 1 while the callback fills it
};

struct AudioOutput {
    WaveDevice* backend = nullptr; // what openAudioOutput opens (useWaveDevice)
    WaveDevice* device = nullptr;  // the open device, or none
    AudioBuffer buffers[kBufferCount];
    ChunkLayout layout; // bufferBytes, bytesPerChunk, samplesPerChunk
    std::atomic<uint32_t> playing{0};
};

extern AudioOutput audioOutput;

// Closes the output and makes `device` the one openAudioOutput opens (the SDL device in the
// player, a test device in tests). None: every open fails.
void useWaveDevice(WaveDevice* device);

// Closes, configures the mixer for `format` and opens the device. False, with no device open,
// when the device cannot open or the engine cannot render the format (computeChunkLayout);
// a refused format leaves the mixer as it was.
bool openAudioOutput(const OutputFormat& format);
void closeAudioOutput();
// Pre-fills the four buffers from the current state and queues them. Nothing without a device
// or while playing.
void startPlayback();
// Returns once no buffer is being filled. Does nothing while nothing plays.
void stopPlayback();
bool isPlaying();

// The completion callback: refills `buffer` (250 ms) and asks for it to be queued again while
// playing. The mode-specific rendering (SPC or DSP stream) is fillBuffer's.
bool onBufferDone(AudioBuffer* buffer);

// Transport: each does nothing while no file is loaded.
void onRewind(); // "<<"
void onPlay();   // ">"
void onPause();  // "||"
void onStop();   // "#"

} // namespace tonvex
