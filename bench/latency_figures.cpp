// SPDX-License-Identifier: MIT
// How soon a volume change and a mute are heard: a capturing device (a fake: it plays nothing)
// takes 1024-frame periods at the pace of real time, as SDL's thread does, and keeps what it
// took; the player changes the volume to 0, or mutes every voice, at a moment between two
// periods. The figures: the music taken from that moment until the output is silent for good,
// in milliseconds of music, to which the device's own period (and the sound server's latency)
// adds; and how long the call itself took on the user-interface thread (for a mute, the queue
// rendered again, during which the device has nothing new to take). The song is one voice held
// on a steady level, with no echo, so silence means the change has arrived. At 32000 Hz under
// both models, and at 29300 Hz (the player's default rate) under the console's, which resamples
// there.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <span>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "playback/audio_output.h"
#include "playback/player.h"
#include "playback/wave_device.h"
#include "support/music_files.h"

using namespace tonvex;

namespace {

constexpr uint32_t kPeriodFrames = 1024;
constexpr int kTrials = 8;

// The fake device: the ring as SDL's queue keeps it, emptied one period at a time by its own
// thread through the output's take.
class CapturingWaveDevice final : public WaveDevice {
  public:
    ~CapturingWaveDevice() override { close(); }

    bool open(const OutputFormat& format, DoneCallback onDone) override {
        close();
        format_ = format;
        onDone_ = onDone;
        running_ = true;
        thread_ = std::thread([this] { run(); });
        return true;
    }
    void write(std::span<AudioBuffer> buffers) override {
        std::lock_guard hold(lock_);
        for (AudioBuffer& buffer : buffers)
            queue_.push_back(&buffer);
    }
    void reset() override {
        std::lock_guard hold(lock_);
        for (AudioBuffer* buffer : queue_)
            onDone_(buffer);
        queue_.clear();
        played_ = 0;
    }
    void close() override {
        if (!thread_.joinable()) return;
        {
            std::lock_guard hold(lock_);
            running_ = false;
        }
        thread_.join();
        reset();
    }

    // Frames taken so far, and a copy of what was taken from `from` on.
    uint64_t framesTaken() {
        std::lock_guard hold(lock_);
        return captured_.size() / format_.bytesPerFrame();
    }
    std::vector<uint8_t> takenFrom(uint64_t frame) {
        std::lock_guard hold(lock_);
        return {captured_.begin() + std::ptrdiff_t(frame * format_.bytesPerFrame()),
                captured_.end()};
    }

  private:
    void run() {
        const auto period =
            std::chrono::microseconds(uint64_t{kPeriodFrames} * 1000000 / format_.sampleRate);
        auto next = std::chrono::steady_clock::now();
        std::vector<uint8_t> block(kPeriodFrames * format_.bytesPerFrame());
        for (;;) {
            next += period;
            std::this_thread::sleep_until(next);
            std::lock_guard hold(lock_);
            if (!running_) return;
            takePeriod(block);
            captured_.insert(captured_.end(), block.begin(), block.end());
        }
    }
    void takePeriod(std::vector<uint8_t>& block) {
        uint8_t* out = block.data();
        uint32_t bytes = uint32_t(block.size());
        while (bytes > 0 && !queue_.empty()) {
            AudioBuffer* buffer = queue_.front();
            if (played_ == 0 && buffer->busy.load(std::memory_order_acquire)) break;
            const uint32_t step = std::min(bytes, buffer->length - played_);
            takeFromBuffer(*buffer, played_, out, step);
            out += step;
            bytes -= step;
            played_ += step;
            if (played_ == buffer->length) {
                queue_.erase(queue_.begin());
                played_ = 0;
                if (onDone_(buffer)) queue_.push_back(buffer);
            }
        }
        std::memset(out, 0, bytes);
    }

    OutputFormat format_{};
    DoneCallback onDone_ = nullptr;
    std::mutex lock_;
    std::thread thread_;
    bool running_ = false;
    std::vector<AudioBuffer*> queue_;
    uint32_t played_ = 0;
    std::vector<uint8_t> captured_;
};

// Milliseconds of music from `changedAt` to the start of the silence that lasts to the end.
double latencyMs(const std::vector<uint8_t>& taken, const OutputFormat& format) {
    const uint32_t blockAlign = format.bytesPerFrame();
    size_t silentFrom = taken.size();
    while (silentFrom >= blockAlign &&
           std::all_of(taken.begin() + std::ptrdiff_t(silentFrom - blockAlign),
                       taken.begin() + std::ptrdiff_t(silentFrom),
                       [](uint8_t b) { return b == 0; }))
        silentFrom -= blockAlign;
    return double(silentFrom / blockAlign) * 1000.0 / format.sampleRate;
}

template <typename Change, typename Undo>
std::vector<double> measure(Engine& engine, CapturingWaveDevice& device, Change change, Undo undo) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> wait(1200, 1600);
    std::vector<double> figures, calls;
    for (int trial = 0; trial < kTrials; ++trial) {
        engine.stop();
        undo();
        engine.play();
        // Past the pre-fill and into the ring's steady round, at a moment of no period's choosing.
        std::this_thread::sleep_for(std::chrono::milliseconds(wait(random)));
        const uint64_t at = device.framesTaken();
        const auto called = std::chrono::steady_clock::now();
        change();
        calls.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - called)
                .count());
        std::this_thread::sleep_for(std::chrono::milliseconds(1600));
        figures.push_back(latencyMs(device.takenFrom(at), engine.outputFormat()));
    }
    engine.stop();
    undo();
    std::sort(figures.begin(), figures.end());
    std::sort(calls.begin(), calls.end());
    return {figures[figures.size() / 2], figures.back(), calls[calls.size() / 2], calls.back()};
}

void print(const char* what, const std::vector<double>& f) {
    std::printf("%-26s music after the change: median %6.1f ms, worst %6.1f ms; the call: median "
                "%5.1f ms, worst %5.1f ms (%d changes)\n",
                what, f[0], f[1], f[2], f[3], kTrials);
}

} // namespace

// The tone at `rate` under `model`, opened on the device; false when it would not.
bool playTone(Engine& engine, SoundModel model, uint32_t rate) {
    engine.setSoundModel(model);
    engine.applyOutputFormat(makeOutputFormat(rate, 16, 2, 1));
    const std::vector<uint8_t> tone = test::toneSpc();
    return engine.openMusicData(tone, "tone.spc") && engine.openOutput();
}

void measureVolumeAndMute(Engine& engine, CapturingWaveDevice& device, const char* volume,
                          const char* mute) {
    print(volume, measure(
                      engine, device, [&] { engine.setGain(0.0); }, [&] { engine.setGain(1.0); }));
    print(mute, measure(
                    engine, device, [&] { engine.setMutedVoices(0xFF); },
                    [&] { engine.setMutedVoices(0); }));
}

// What a mute costs the user-interface thread on real music: the second rendered again.
void muteCallOnTheDemo(Engine& engine, const char* what) {
    if (!engine.openMusicFile(TONVEX_SOURCE_DIR "/examples/demo.spc",
                              ExtensionRule::LastDotOfName) ||
        !engine.openOutput())
        return;
    std::vector<double> calls;
    engine.play();
    for (int trial = 0; trial < kTrials; ++trial) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        const auto called = std::chrono::steady_clock::now();
        engine.setMutedVoices(trial % 2 ? 0 : 0x0F);
        calls.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - called)
                .count());
    }
    engine.stop();
    engine.setMutedVoices(0);
    std::sort(calls.begin(), calls.end());
    std::printf("mute on the demo song, %s: the call median %5.1f ms, worst %5.1f ms\n", what,
                calls[calls.size() / 2], calls.back());
}

int main() {
    Engine engine;
    CapturingWaveDevice device;
    engine.useWaveDevice(&device);
    if (!playTone(engine, SoundModel::Design, 32000)) {
        std::printf("latency: the tone did not load or the device did not open\n");
        return 1;
    }
    std::printf("latency, device period %u frames (35 ms at 29300 Hz, 32 ms at 32000 Hz):\n",
                kPeriodFrames);
    measureVolumeAndMute(engine, device, "volume, 32000 Hz", "mute, 32000 Hz");
    muteCallOnTheDemo(engine, "design, 32000 Hz");
    if (playTone(engine, SoundModel::Console, 32000))
        print("mute, console, 32000 Hz", measure(
                                             engine, device, [&] { engine.setMutedVoices(0xFF); },
                                             [&] { engine.setMutedVoices(0); }));
    if (playTone(engine, SoundModel::Console, 29300))
        measureVolumeAndMute(engine, device, "volume, console, 29300 Hz",
                             "mute, console, 29300 Hz");
    muteCallOnTheDemo(engine, "console, 29300 Hz");
    engine.closeOutput();
    return 0;
}
