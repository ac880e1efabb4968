// SPDX-License-Identifier: MIT
// Devices and a music fixture for the audio output tests.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "playback/audio_output.h"
#include "playback/player.h"
#include "playback/wave_device.h"

namespace tonvex::test {

// A fake wave device: plays nothing, and its own thread completes the first queued buffer
// every `bufferTime`, or only on request while held, once that buffer is not busy. It runs the
// callback outside its lock, so a reset returns while a refill may still be running (the one thing
// that keeps the module safe then is the busy mark), and a buffer whose callback answers after a
// reset stays out.
class FakeWaveDevice final : public WaveDevice {
  public:
    static constexpr std::chrono::microseconds kHeld = std::chrono::hours(24);

    explicit FakeWaveDevice(std::chrono::microseconds bufferTime) : bufferTime_(bufferTime) {}
    ~FakeWaveDevice() override { close(); }

    bool open(const OutputFormat& format, DoneCallback onDone) override;
    void write(std::span<AudioBuffer> buffers) override;
    void reset() override;
    void close() override;

    // Has the device's thread complete `count` buffers now; returns when it has.
    void complete(int count);
    // The device goes away as an unplugged one does: nothing is completed any more, and lost()
    // says so. Until the next open.
    void goAway() { gone_ = true; }
    bool lost() override { return gone_; }
    // Buffers played out of the order they were queued in.
    int outOfOrder() const { return outOfOrder_; }
    // Every byte played since the open, buffer after buffer as they were played (not those a
    // reset handed back).
    std::vector<uint8_t> played();

  private:
    void run();

    DoneCallback onDone_ = nullptr;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::chrono::microseconds bufferTime_;
    bool stopping_ = false;
    int requested_ = 0;
    AudioBuffer* queue_[kBufferCount] = {};
    int first_ = 0;
    int count_ = 0;
    uint64_t resets_ = 0;
    int nextPlayed_ = 0; // ring index of the buffer due next
    std::atomic<int> outOfOrder_{0};
    std::vector<uint8_t> played_;
    std::atomic<bool> gone_{false};
};

// Passes everything through to another device and counts it. One instance open at a time.
class CountingWaveDevice final : public WaveDevice {
  public:
    explicit CountingWaveDevice(WaveDevice& inner) : inner_(inner) {}
    bool open(const OutputFormat& format, DoneCallback onDone) override;
    void write(std::span<AudioBuffer> buffers) override;
    void reset() override;
    void close() override;
    bool lost() override { return inner_.lost(); }
    bool isOpen() const { return open_; }

    std::atomic<int> opens{0};
    std::atomic<int> queued{0}; // buffers written by the user-interface side
    std::atomic<int> resets{0};
    std::atomic<int> completed{0};   // callbacks, played or handed back
    std::atomic<int> requeued{0};    // callbacks that asked to be queued again
    std::atomic<int> whileClosed{0}; // callbacks when the device was not open

  private:
    static bool countDone(AudioBuffer* buffer);

    WaveDevice& inner_;
    DoneCallback onDone_ = nullptr;
    std::atomic<bool> open_{false};
};

// Polls `condition` until it holds or a generous deadline passes; the result is the last test.
bool eventually(const std::function<bool()>& condition);

// A hand-made SPC image: the processor loops on INCW $10 / BRA, so the word at $10 counts the
// emulation, and with `keyVoice` voice 0 plays a looping square wave. Loaded as a load does it.
void loadCounterFixture(Player& p, bool keyVoice);

// A DSP stream over the same image: frame 0 keys voice 0 on, the others glide its pitch, one
// writes nothing. Shorter than the pre-fill, so it wraps there (no restart) and in the
// callback (restart from the snapshot).
inline constexpr uint32_t kStreamFixtureFrames = 30;
void loadStreamFixture(Player& p);

// Buffers rendered since the fixture was (re)started, read from the counter (0..31).
int buffersRendered(const Player& p);

// The sound models at the rates where what a checkpoint keeps differs: the console's resamples
// at every rate but its own, and keeps its resampler's state and the frames it holds.
struct ModelAtRate {
    const char* name; // for a test's name
    SoundModel model;
    uint32_t rate;
};
inline constexpr ModelAtRate kCheckpointedModels[] = {
    {"", SoundModel::Design, 32000},
    {"Console", SoundModel::Console, 32000},
    {"Console29300", SoundModel::Console, 29300},
    {"Console44100", SoundModel::Console, 44100},
};
inline void PrintTo(const ModelAtRate& m, std::ostream* out) {
    *out << (m.model == SoundModel::Console ? "console" : "design") << " at " << m.rate << " Hz";
}

} // namespace tonvex::test
