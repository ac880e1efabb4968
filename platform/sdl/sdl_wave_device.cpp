// SPDX-License-Identifier: MIT
#include "platform/sdl/sdl_wave_device.h"

#include <SDL.h>

#include <algorithm>
#include <bit>
#include <cstdio>

namespace tonvex {

namespace {

// SDL's period: 1024 frames, about 20 ms at the common rates, short beside the 250 ms buffers.
// At low rates a power of two of at most 50 ms instead: closing waits for the period under way,
// and 1024 frames at a hand-set 150 Hz would be nearly seven seconds.
Uint16 periodFrames(uint32_t sampleRate) {
    return static_cast<Uint16>(std::bit_floor(std::clamp<uint32_t>(sampleRate / 20, 1, 1024)));
}

} // namespace

void SdlWaveDevice::reportFailure() {
    failure_ = SDL_GetError();
    std::fprintf(stderr, "tonvex: no audio output: %s\n", failure_.c_str());
}

bool SdlWaveDevice::open(const OutputFormat& format, DoneCallback onDone) {
    close();
    failure_.clear();
    if ((format.channels != 1 && format.channels != 2) ||
        (format.bitsPerSample != 8 && format.bitsPerSample != 16) || format.sampleRate == 0 ||
        format.sampleRate > INT32_MAX) {
        failure_ = "SDL cannot play this format";
        return false;
    }
    // Brings SDL's event queue up too, where a device that goes away is reported.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        reportFailure();
        return false;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(format.sampleRate);
    wanted.format = format.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    wanted.channels = static_cast<Uint8>(format.channels);
    wanted.samples = periodFrames(format.sampleRate);
    wanted.callback = play;
    wanted.userdata = this;
    onDone_ = onDone;
    silence_ = format.bitsPerSample == 8 ? 0x80 : 0x00;
    device_ =
        outputName_.empty() ? 0 : SDL_OpenAudioDevice(outputName_.c_str(), 0, &wanted, nullptr, 0);
    if (device_ == 0 && !outputName_.empty())
        std::fprintf(stderr, "tonvex: the output \"%s\" cannot be opened (%s); the default plays\n",
                     outputName_.c_str(), SDL_GetError());
    if (device_ == 0) device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device_ == 0) {
        reportFailure();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    removed_ = false;
    // Devices open paused; until buffers are queued the callback plays silence.
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlWaveDevice::write(std::span<AudioBuffer> buffers) {
    if (device_ != 0) queue_.push(buffers);
}

void SdlWaveDevice::reset() {
    if (device_ != 0) queue_.handBackAll(onDone_);
}

void SdlWaveDevice::close() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_); // returns once SDL's audio thread has ended
    device_ = 0;
    queue_.handBackAll(onDone_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::vector<std::string> SdlWaveDevice::outputNames() {
    std::vector<std::string> names;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return names;
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, 0)) names.emplace_back(name);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return names;
}

bool SdlWaveDevice::lost() {
    if (device_ == 0) return false;
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_AUDIODEVICEREMOVED, SDL_AUDIODEVICEREMOVED) >
           0)
        if (!event.adevice.iscapture && event.adevice.which == device_) removed_ = true;
    if (SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) removed_ = true;
    return removed_;
}

void SdlWaveDevice::play(void* self, uint8_t* stream, int bytes) {
    auto* device = static_cast<SdlWaveDevice*>(self);
    device->queue_.playInto(stream, static_cast<uint32_t>(bytes), device->silence_,
                            device->onDone_);
}

} // namespace tonvex
