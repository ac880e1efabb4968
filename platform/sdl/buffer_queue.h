// SPDX-License-Identifier: MIT
// The SDL device's queue: the buffers written and not yet played, in ring order.
//
// The user-interface thread writes and resets; it may wait for SDL's audio thread. The audio
// thread plays and completes buffers and never waits for the user-interface thread: while that
// side holds the queue, the audio thread plays silence. It holds the queue while it runs the
// completion callback, so a completion and its requeueing are one step as far as a reset can
// tell. A buffer at the front that is still busy (being refilled elsewhere) is not played:
// silence until it is ready.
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

    // Device side (SDL's audio callback). Copies `bytes` bytes of queued PCM into `out`, silence
    // where the queue runs dry, its front is still busy, or the other side holds it. A buffer used
    // up goes to `onDone` and, if it asks, to the back of the queue.
    void playInto(uint8_t* out, uint32_t bytes, uint8_t silence, WaveDevice::DoneCallback onDone);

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
