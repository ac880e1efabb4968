// SPDX-License-Identifier: MIT
#include "platform/sdl/buffer_queue.h"

#include <algorithm>
#include <cstring>

namespace tonvex {

void BufferQueue::push(std::span<AudioBuffer> buffers) {
    std::lock_guard hold(lock_);
    for (AudioBuffer& buffer : buffers)
        pushLocked(&buffer);
}

// onDone runs with lock_ held, so it must not call back into this queue: the mutex is not
// recursive.
void BufferQueue::handBackAll(WaveDevice::DoneCallback onDone) {
    std::lock_guard hold(lock_);
    while (count_ > 0)
        onDone(popFirst());
}

void BufferQueue::playInto(uint8_t* out, uint32_t bytes, uint8_t silence,
                           WaveDevice::DoneCallback onDone) {
    // A failed try leaves playedBytes_ alone, so the front buffer later resumes where it stopped.
    std::unique_lock hold(lock_, std::try_to_lock);
    if (!hold.owns_lock()) {
        std::memset(out, silence, bytes);
        return;
    }
    while (bytes > 0 && count_ > 0) {
        AudioBuffer* buffer = ring_[first_];
        // Its refill is late: silence until it is ready, then it plays from its start.
        if (playedBytes_ == 0 && buffer->busy.load(std::memory_order_acquire)) break;
        // With 4096 bytes wanted and 1000 left here, 1000 are copied and the next buffer supplies
        // up to 3096.
        const uint32_t step = std::min(bytes, buffer->length - playedBytes_);
        takeFromBuffer(*buffer, playedBytes_, out, step);
        out += step;
        bytes -= step;
        playedBytes_ += step;
        if (playedBytes_ == buffer->length) {
            // Popping before the callback frees the slot, so requeueing fits even a full ring.
            popFirst();
            if (onDone(buffer)) pushLocked(buffer);
        }
    }
    std::memset(out, silence, bytes);
}

AudioBuffer* BufferQueue::popFirst() {
    AudioBuffer* buffer = ring_[first_];
    first_ = (first_ + 1) % ring_.size();
    --count_;
    playedBytes_ = 0;
    return buffer;
}

// Needs lock_ held and a free slot: in a full ring the index wraps onto the front buffer.
void BufferQueue::pushLocked(AudioBuffer* buffer) {
    ring_[(first_ + count_) % ring_.size()] = buffer;
    ++count_;
}

} // namespace tonvex
