// SPDX-License-Identifier: MIT
// The wave device on SDL2's audio subsystem: the default output, opened for exactly the
// requested format. SDL's audio thread plays the queued buffers and runs the completion
// callback; it never waits for the user-interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sdl/buffer_queue.h"
#include "playback/wave_device.h"

namespace tonvex {

class SdlWaveDevice final : public WaveDevice {
  public:
    SdlWaveDevice() = default;
    SdlWaveDevice(const SdlWaveDevice&) = delete;
    SdlWaveDevice& operator=(const SdlWaveDevice&) = delete;
    ~SdlWaveDevice() override { close(); }

    // Starts the audio subsystem and opens the device, unsigned 8-bit or signed 16-bit
    // little-endian, mono or stereo. On failure SDL's reason goes to stderr, once.
    bool open(const OutputFormat& format, DoneCallback onDone) override;
    void write(std::span<AudioBuffer> buffers) override;
    void reset() override;
    // Closes the device and stops the audio subsystem.
    void close() override;
    // SDL's word that the device went away: an SDL_AUDIODEVICEREMOVED event naming it, or the
    // device found stopped. Takes the removal events out of SDL's queue (nothing else reads
    // them).
    bool lost() override;
    std::string failureReason() const override { return failure_; }

    // The open device's SDL_AudioDeviceID (0 while closed), which removal events name.
    uint32_t sdlDeviceId() const { return device_; }

    // The output the next open uses, by SDL's name for it; empty, the default, for the
    // system's choice. A name SDL cannot open (the device has gone) falls back to that.
    void setOutputName(const std::string& name) { outputName_ = name; }
    const std::string& outputName() const { return outputName_; }
    // SDL's names of the outputs there are now.
    static std::vector<std::string> outputNames();

  private:
    static void play(void* self, uint8_t* stream, int bytes);
    // Keeps SDL's reason for failureReason and writes it to stderr.
    void reportFailure();

    BufferQueue queue_;
    DoneCallback onDone_ = nullptr;
    uint32_t device_ = 0; // SDL_AudioDeviceID, 0 while closed
    uint8_t silence_ = 0;
    bool removed_ = false;
    std::string failure_; // SDL_GetError() of the last failed open
    std::string outputName_;
};

} // namespace tonvex
