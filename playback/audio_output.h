// SPDX-License-Identifier: MIT
// Audio output, the ring of four buffers and the transport. All functions run on the
// user-interface thread except onBufferDone, which the device calls on its own thread.
//
// Three threads meet here without a lock on the module. The device's thread only copies
// finished PCM: when a buffer has played, onBufferDone marks it busy, hands it to the refill
// thread and has the device queue it again at once; the device plays a queued buffer only once
// its busy mark is clear. The refill thread (ours, started with the device) renders each
// buffer handed to it, in the order they come, and clears the mark. So a refill has the three
// other buffers (750 ms) as its deadline, not one period of the device.
//
// The completion marks the buffer busy before it tests `playing`, so that a stop cannot fall
// between the two; stopping clears `playing`, resets the device and waits until no buffer is
// busy (a refill handed over before the stop is finished, not skipped); the pre-fill runs
// before `playing` is set. Nothing waits for the device's thread, which may be gone.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <semaphore>
#include <thread>
#include <vector>

#include "core/sound_module.h"
#include "playback/driver.h"
#include "playback/fade.h"
#include "playback/gain.h"
#include "playback/meters.h"
#include "playback/render_checkpoint.h"
#include "playback/wave_device.h"

namespace tonvex {

inline constexpr int kBufferCount = 4;

struct Player;

struct AudioBuffer {
    Player* owner = nullptr;   // whose output it belongs to, for the completion callback
    std::vector<uint8_t> data; // bufferBytes, obtained at open, released at close
    uint32_t length = 0;       // bytes to play, set before every queueing
    // 1 from its completion until the refill thread has filled it: not to be played.
    std::atomic<uint32_t> busy{0};
    // The meters of its chunks while they are being captured, and the song's chunk they start
    // at (kNoMeters while none are there or they are being written).
    ChunkMeterSlot meters[kChunksPerBuffer];
    std::atomic<uint64_t> metersFrom{kNoMeters};
    static constexpr uint64_t kNoMeters = UINT64_MAX;
};

// Completed buffers on their way from the device's thread to the refill thread, in completion
// order. One producer (whichever thread completes buffers while playing), one consumer.
struct RefillQueue {
    AudioBuffer* completed[kBufferCount] = {};
    std::atomic<uint32_t> pushed{0};
    uint32_t taken = 0; // refill thread only
    std::counting_semaphore<2 * kBufferCount> ready{0};
    std::atomic<bool> quit{false};
};

enum class DeviceStatus : uint8_t {
    Closed,
    Open,
    OpenFailed, // the last open failed
    Lost,       // the device went away while open; closed since
};

struct AudioOutput {
    WaveDevice* backend = nullptr;              // what openAudioOutput opens (useWaveDevice)
    WaveDevice* device = nullptr;               // the open device, or none
    DeviceStatus status = DeviceStatus::Closed; // user-interface thread
    AudioBuffer buffers[kBufferCount];
    ChunkLayout layout; // of the open device's format
    std::atomic<uint32_t> playing{0};
    RefillQueue refills;
    std::thread refiller; // runs from open to close
    // What has been heard, in chunks from the start of the loaded file, up to the end of the
    // last buffer played out (kept while stopped; a start moves it up to the renderer's).
    std::atomic<uint64_t> heardChunks{0};
    // Where the song ends (setOutputSongEnd): odd `songEndVersion` while a change is written.
    std::atomic<uint32_t> songEndVersion{0};
    std::atomic<bool> songEnds{false};
    std::atomic<uint64_t> songEndFrame{0};
    std::atomic<uint64_t> songFadeStart{0};
    // The player's volume (playback/gain.h), read by the device's thread at each take.
    std::atomic<uint32_t> gain{kUnityGain};
    // Whether buffers are filled with their meters (setMeterCapture).
    std::atomic<bool> captureMeters{false};
    // The emulation before each buffer's first chunk, by ring index; written by whichever
    // thread fills the buffer (the refill thread, never the device's), read while stopped.
    RenderCheckpoint checkpoints[kBufferCount];
    // When the device last completed a buffer (steady clock, nanoseconds): how far it has come
    // into the next.
    std::atomic<int64_t> lastCompletion{0};
};

// Closes the output and makes `device` the one openAudioOutput opens (the SDL device in the
// player, a test device in tests). None: every open fails.
void useWaveDevice(Player& p, WaveDevice* device);

// Closes, configures the mixer for the player's outputFormat and opens the device for it. False,
// with no device open, when the device cannot open or the engine cannot render the format
// (computeChunkLayout); a refused format leaves the mixer as it was.
bool openAudioOutput(Player& p);
void closeAudioOutput(Player& p);
// Pre-fills the four buffers from the current state and queues them. Nothing without a device
// or while playing.
void startPlayback(Player& p);
// Returns once no buffer is being filled. Does nothing while nothing plays.
void stopPlayback(Player& p);
// While playing: drops what is queued and renders it again, from the buffer's checkpoint, as
// from a little past where the device has come, so that a change of the mix (a mute) is heard
// at once instead of after the second of music queued. Nothing while nothing plays.
void renderQueuedAgain(Player& p);
bool isPlaying(const Player& p);

// When the open device reports that it went away: stops and closes the output as
// closeAudioOutput does (waiting for nothing from the device) and marks it Lost. True then.
bool closeIfDeviceLost(Player& p);

// Where the song ends, for a player that ends songs (none: the music plays on): every buffer
// is faded by it as it is filled. Set on the user-interface thread at any time; the thread
// filling a buffer sees the old end or the new one, never a mix of the two. Allocates nothing.
void setOutputSongEnd(Player& p, std::optional<SongLength> end);
std::optional<SongLength> outputSongEnd(const Player& p);

// While on, every buffer filled carries the meters of its chunks (the voice meters' window is
// open); off, the default, measures nothing. Any thread, any time.
void setMeterCapture(Player& p, bool on);
// The meters of the song's chunks [from, to) combined (combineMeters), from the buffers that
// hold them; false when none does (nothing playing, capture off, or long played out).
bool metersOf(const Player& p, uint64_t from, uint64_t to, ChunkMeters& out);

// What the device plays of `buffer`: `bytes` bytes from `offset` into `out`, at the player's
// volume of this moment, so that a change of the volume is heard from the device's next period
// on rather than after the second of music queued. On the device's thread; allocates nothing.
void takeFromBuffer(const AudioBuffer& buffer, uint32_t offset, uint8_t* out, uint32_t bytes);

// The completion callback, on the device's thread: while playing, marks `buffer` busy, hands
// it to the refill thread and asks for it to be queued again (true). Renders nothing; never
// waits. A buffer handed back while its refill is still due is left to the refill thread.
bool onBufferDone(AudioBuffer* buffer);

// Transport: each does nothing while no file is loaded.
void onRewind(Player& p); // "<<"
void onPlay(Player& p);   // ">"
void onPause(Player& p);  // "||"
void onStop(Player& p);   // "#"

} // namespace tonvex
