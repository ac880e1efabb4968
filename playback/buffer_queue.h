// The queue behind a wave device: the buffers written and not yet played, in ring order.
//
// Two threads share it. The user-interface thread writes and resets; it may wait for the
// device's thread. The device's thread plays and completes buffers; it never waits for the
// user-interface thread: when that side holds the queue, the device's turn passes (silence
// for a real device). The device's thread holds the queue while it runs the completion
// callback, so a reset can never fall between a refill and its requeueing.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <span>

#include "playback/audio_output.h"
#include "playback/wave_device.h"

namespace tonvex {

class BufferQueue {
public:
    // User-interface side.
    void push(std::span<AudioBuffer> buffers);
    // Empties the queue, handing each buffer to `onDone` (whose answer is ignored).
    void handBackAll(WaveDevice::DoneCallback onDone);

    // Device side. Copies `bytes` bytes of queued PCM into `out`, silence where the queue runs
    // dry or is held by the other side. A buffer used up goes to `onDone` and, if it asks, to
    // the back of the queue.
    void playInto(uint8_t* out, uint32_t bytes, uint8_t silence, WaveDevice::DoneCallback onDone);
    // As if the first queued buffer had been played out at once (nothing when none is
    // queued). False when the other side holds the queue: try again later.
    bool completeFirst(WaveDevice::DoneCallback onDone);

private:
    AudioBuffer* popFirst();
    void pushLocked(AudioBuffer* buffer);

    std::mutex lock_;
    std::array<AudioBuffer*, kBufferCount> ring_{};
    uint32_t first_ = 0;
    uint32_t count_ = 0;
    uint32_t playedBytes_ = 0; // of the first buffer
};

} // namespace tonvex
