// SPDX-License-Identifier: MIT
#include "support/audio_fixture.h"

#include <cstring>

#include "core/sound_module.h"
#include "dsp/dsp.h"
#include "machine/machine.h"
#include "support/module.h"

namespace tonvex::test {

// Imitates sound hardware with a ring of queued buffers and a thread that completes them, and
// builds sound images whose progress can be read back. A buffer goes from write() into the ring;
// run() takes the oldest, records its bytes, calls the callback with the lock released and queues
// it again if asked. The counting device sits in front of another one and slips its own callback
// in between. Both song fixtures stop playback and reset the module before they write the
// snapshot, and restart from it afterwards.
bool FakeWaveDevice::open(const OutputFormat&, DoneCallback onDone) {
    // Comes first because closing hands leftover buffers back through the old callback; once the
    // old thread is joined, no run() is there to read the fields being set.
    close();
    onDone_ = onDone;
    stopping_ = false;
    gone_ = false;
    requested_ = 0;
    played_.clear();
    thread_ = std::thread(&FakeWaveDevice::run, this);
    return true;
}

void FakeWaveDevice::write(std::span<AudioBuffer> buffers) {
    std::lock_guard hold(lock_);
    // An empty queue starts a new sequence, so the order check begins at this buffer's ring index.
    if (count_ == 0)
        nextPlayed_ =
            static_cast<int>(&buffers.front() - buffers.front().owner->audioOutput.buffers);
    // At most kBufferCount buffers may be queued: one more would land on the oldest slot.
    for (AudioBuffer& buffer : buffers)
        queue_[(first_ + count_++) % kBufferCount] = &buffer;
}

void FakeWaveDevice::reset() {
    std::lock_guard hold(lock_);
    // Tells run() that a reset came while its callback was running unlocked. The callback's answer
    // is ignored below, so every queued buffer leaves the ring.
    ++resets_;
    for (; count_ > 0; --count_, first_ = (first_ + 1) % kBufferCount)
        onDone_(queue_[first_]);
}

void FakeWaveDevice::close() {
    if (!thread_.joinable()) return;
    {
        // The lock must be released before the join, since run() needs it to wake and see the
        // flag.
        std::lock_guard hold(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    reset();
}

// Needs a device that has been opened, as run() does the counting down. A request is spent even on
// an empty queue, so complete(2) returns there too.
void FakeWaveDevice::complete(int count) {
    std::unique_lock hold(lock_);
    requested_ += count;
    wake_.notify_all();
    wake_.wait(hold, [&] { return requested_ == 0 || stopping_; });
}

std::vector<uint8_t> FakeWaveDevice::played() {
    std::lock_guard hold(lock_);
    return played_;
}

void FakeWaveDevice::run() {
    std::unique_lock hold(lock_);
    while (!stopping_) {
        wake_.wait_for(hold, bufferTime_, [&] { return stopping_ || requested_ > 0; });
        if (stopping_) break;
        // Noted before the lock is released: a request that arrives during a timed completion must
        // not be used up by it.
        const bool asked = requested_ > 0;
        if (gone_) { // nothing comes back; a request is answered at once
            requested_ = 0;
            wake_.notify_all();
            continue;
        }
        if (count_ > 0 && queue_[first_]->busy) {
            // Still being refilled: not played yet, as a real device would wait for it.
            hold.unlock();
            // A pending request is still there afterwards, so the buffer is tested again at once;
            // without one, another bufferTime_ passes first.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            hold.lock();
            continue;
        }
        if (count_ > 0) {
            AudioBuffer* buffer = queue_[first_];
            first_ = (first_ + 1) % kBufferCount;
            --count_;
            const int index = static_cast<int>(buffer - buffer->owner->audioOutput.buffers);
            if (index != nextPlayed_) ++outOfOrder_;
            // Follows the buffer that really came, so one skip counts once: with 2 due and 4
            // played, 5 is due next.
            nextPlayed_ = (index + 1) % kBufferCount;
            // Copied before the callback, which may refill the buffer.
            played_.insert(played_.end(), buffer->data.begin(),
                           buffer->data.begin() + buffer->length);
            const uint64_t resetsBefore = resets_;
            hold.unlock();
            const bool again = onDone_(buffer);
            hold.lock();
            if (again && resets_ == resetsBefore)
                queue_[(first_ + count_++) % kBufferCount] = buffer;
        }
        if (asked && --requested_ == 0) wake_.notify_all();
    }
}

namespace {
// The callback receives just the buffer, so the static countDone finds its object through this
// pointer.
CountingWaveDevice* openCounter = nullptr;
} // namespace

bool CountingWaveDevice::open(const OutputFormat& format, DoneCallback onDone) {
    onDone_ = onDone;
    // Set before the inner device opens, because its thread may call countDone from then on.
    openCounter = this;
    open_ = true;
    if (!inner_.open(format, countDone)) {
        open_ = false;
        return false;
    }
    ++opens;
    return true;
}

void CountingWaveDevice::write(std::span<AudioBuffer> buffers) {
    queued += static_cast<int>(buffers.size());
    inner_.write(buffers);
}

void CountingWaveDevice::reset() {
    ++resets;
    inner_.reset();
}

void CountingWaveDevice::close() {
    inner_.close();
    // Cleared after the inner close, which hands queued buffers back; those callbacks still count
    // as made while open.
    open_ = false;
}

bool CountingWaveDevice::countDone(AudioBuffer* buffer) {
    CountingWaveDevice& self = *openCounter;
    if (!self.open_) ++self.whileClosed;
    ++self.completed;
    const bool again = self.onDone_(buffer);
    if (again) ++self.requeued;
    return again;
}

bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

namespace {

constexpr uint16_t kProgram = 0x0200;
constexpr uint16_t kDirectory = 0x0400;
constexpr uint16_t kSample = 0x0500;
constexpr uint8_t kCounter = 0x10;

// INCW $10 ; BRA back to it: two instructions per count.
constexpr uint8_t kCountingLoop[] = {0x3A, kCounter, 0x2F, 0xFC};

// Counts per buffer: 25 chunks of 20480 instructions.
constexpr uint32_t kCountsPerBuffer =
    kChunksPerBuffer * kTimerStepsPerChunk * kInstructionsPerTimerStep / 2;

} // namespace

namespace {

// RAM with the counting loop and a one-block looping square wave, and the DSP registers to play
// it on voice 0, keyed on when `keyVoice`.
void writeFixtureImage(Player& p, bool keyVoice) {
    Snapshot& s = p.snapshot;
    std::memset(s.ram, 0, sizeof s.ram);
    std::memcpy(s.ram + kProgram, kCountingLoop, sizeof kCountingLoop);
    s.PC = kProgram;
    s.SP = 0xEF;
    s.PSW = 0;
    s.A = s.X = s.Y = 0;
    // Shift 12, loop and end flags: +7 and -7 for eight samples each.
    const uint8_t block[9] = {0xC3, 0x77, 0x77, 0x77, 0x77, 0x99, 0x99, 0x99, 0x99};
    std::memcpy(s.ram + kSample, block, sizeof block);
    // Start and loop address both point at the block, low byte first, so it repeats whole.
    s.ram[kDirectory + 0] = kSample & 0xFF;
    s.ram[kDirectory + 1] = kSample >> 8;
    s.ram[kDirectory + 2] = kSample & 0xFF;
    s.ram[kDirectory + 3] = kSample >> 8;
    s.dspRegisters.fill(0);
    s.dspRegisters[dsp::VOLL] = 0x7F;
    s.dspRegisters[dsp::VOLR] = 0x7F;
    // Pitch 0x1000 plays one source sample per 32 kHz output sample, so the 16-sample wave sounds
    // at 2000 Hz.
    s.dspRegisters[dsp::PH] = 0x10;
    s.dspRegisters[dsp::ADSR1] = 0x8F;
    s.dspRegisters[dsp::ADSR2] = 0xE0;
    s.dspRegisters[dsp::MVOLL] = 0x7F;
    s.dspRegisters[dsp::MVOLR] = 0x7F;
    s.dspRegisters[dsp::DIR] = kDirectory >> 8;
    // Keeps echo writes off, so the DSP does not write into the RAM image.
    s.dspRegisters[dsp::FLG] = 0x20;
    s.dspRegisters[dsp::KON] = keyVoice ? 0x01 : 0x00;
    std::memcpy(s.iplRam, IplRom.data(), kIplSize);
}

} // namespace

void loadCounterFixture(Player& p, bool keyVoice) {
    stopPlayback(p);
    resetSoundModule(p);
    writeFixtureImage(p, keyVoice);
    restartFromSnapshot(p);
    p.playbackMode = PlaybackMode::Spc;
    p.fileLoaded = true;
    p.loadedFileName = "counter.spc";
}

void loadStreamFixture(Player& p) {
    stopPlayback(p);
    resetSoundModule(p);
    writeFixtureImage(p, false);
    DspStream& stream = p.dspStream;
    stream.frames.assign(kStreamFixtureFrames, DspWriteFrame{});
    stream.frames[0] = {1, {dsp::KON, 0x01}};
    // The low byte wraps at 256: frame 17 writes 0x10 and 0x09, pitch 0x0910.
    for (uint32_t i = 1; i < kStreamFixtureFrames; ++i)
        stream.frames[i] = {
            2,
            {dsp::PL, static_cast<uint8_t>(i * 16), dsp::PH, static_cast<uint8_t>(0x08 + i % 8)}};
    stream.frames[kStreamFixtureFrames / 2] = {0, {}};
    restartFromSnapshot(p);
    p.playbackMode = PlaybackMode::DspStream;
    p.fileLoaded = true;
    p.loadedFileName = "glide.dst";
}

int buffersRendered(const Player& p) {
    const uint8_t* ram = p.module.SoundRam;
    const uint16_t counter = static_cast<uint16_t>(ram[kCounter] | ram[kCounter + 1] << 8);
    // The 16-bit counter wraps within a buffer: 256000 counts leave 59392 after one and 53248
    // after two. The remainders differ for 0 to 31 and repeat from 32, hence the limit; a counter
    // between buffer ends gives -1.
    for (int buffers = 0; buffers < 32; ++buffers)
        if (static_cast<uint16_t>(buffers * kCountsPerBuffer) == counter) return buffers;
    return -1;
}

} // namespace tonvex::test
