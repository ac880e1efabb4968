// The wave-output device as the player needs it: plays queued PCM buffers in order, hands each
// finished buffer back through a callback on its own thread, can be reset (stops at once and
// hands back every queued buffer) and closed.
#pragma once

#include <cstdint>

#include "core/sound_module.h"

namespace tonvex {

struct AudioBuffer;

class WaveDevice {
public:
    // Called on the device's thread for each buffer played out or handed back by reset.
    using DoneCallback = void (*)(AudioBuffer* buffer);

    virtual ~WaveDevice() = default;
    // Opens the default output for exactly `format`; false when it cannot.
    virtual bool open(const OutputFormat& format, DoneCallback onDone) = 0;
    // Queues a buffer (its data and length) behind those already queued.
    virtual void write(AudioBuffer* buffer) = 0;
    // Stops output at once; every queued buffer comes back through the callback before return.
    virtual void reset() = 0;
    virtual void close() = 0;
};

} // namespace tonvex
