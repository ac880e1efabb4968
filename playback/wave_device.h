// SPDX-License-Identifier: MIT
// The wave-output device as the player needs it: plays queued PCM buffers in order, hands each
// finished buffer back through a callback on its own thread, can be reset (stops at once and
// hands back every queued buffer) and closed.
#pragma once

#include <span>
#include <string>

#include "core/sound_module.h"

namespace tonvex {

struct AudioBuffer;

class WaveDevice {
  public:
    // Called for each buffer played out (on the device's thread) or handed back by reset (on
    // the thread calling reset). True asks for the buffer to be queued again behind the others
    // at once; reset ignores the answer. A queued buffer whose `busy` mark is set is being
    // refilled: the device plays silence until the mark clears, then plays the buffer. The
    // device never calls it after close.
    using DoneCallback = bool (*)(AudioBuffer* buffer);

    virtual ~WaveDevice() = default;
    // Opens the default output for exactly `format`; false when it cannot.
    virtual bool open(const OutputFormat& format, DoneCallback onDone) = 0;
    // Queues the buffers (data and length of each), in order, behind those already queued; the
    // device plays none of them before all are queued. At most four are ever queued.
    virtual void write(std::span<AudioBuffer> buffers) = 0;
    // Stops output at once; every queued buffer comes back through the callback before return.
    // Nothing is queued afterwards until the next write: a callback still running on the
    // device's thread does not get its buffer queued again, whatever it answers.
    virtual void reset() = 0;
    // After close no callback runs and nothing is queued.
    virtual void close() = 0;
    // True once the open device has gone away (unplugged, sound server restarted): it plays and
    // completes nothing more. Asked on the user-interface thread.
    virtual bool lost() { return false; }
    // Why the last open failed, in the audio system's words; empty when it did not or the
    // device does not say. Asked on the user-interface thread.
    virtual std::string failureReason() const { return {}; }
};

} // namespace tonvex
