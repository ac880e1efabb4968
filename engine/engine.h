// SPDX-License-Identifier: MIT
// The one door through which the front ends (the player, the renderer, the benchmarks and the
// fuzz targets) drive the engine: a tonvex::Engine. Everything here runs on the user-interface
// thread (or the one thread that owns the engine); the audio callback thread is the engine's
// own business (playback/audio_output.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/file_names.h"
#include "core/sound_module.h"
#include "playback/fade.h"
#include "playback/meters.h"

namespace tonvex {

class DspStreamRecorder;
class FileReader;
class WaveDevice;
struct Player;
struct SoundModule;

// How a path names its loader.
enum class ExtensionRule {
    // After the first "." of the whole argument, folders included; a path without one loads
    // nothing. The command line and a desktop launch.
    FirstDotOfPath,
    // After the last "." of the file's own name. File > Open and the renderer.
    LastDotOfName,
};

// The extension that picks the loader of `path` under `rule`, in lower case and without the
// dot: "spc" and "dst" name their loader, anything else (empty included) loads by content.
// None when the rule gives no loader at all (FirstDotOfPath on a path without a ".").
std::optional<std::string> loaderExtension(const std::string& path, ExtensionRule rule);

// What became of the audio output.
enum class OutputState {
    Closed,      // not opened yet, or closed
    Open,        // opened; playing or not
    Unavailable, // the last open failed: no audio output
    Lost,        // the device went away while open (unplugged, sound server restarted)
};

// A sound module and everything played from it: the loaded file, the output format, the audio
// output, the idle-loop pacing, the mute mask. Engines are independent of one another: several
// can live in one process, each driven from one thread at a time.
class Engine {
  public:
    Engine();
    ~Engine(); // closes the output
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Loads a music file, the loader chosen by `rule`; a name that matches no loader is recognised
    // by its content. `path` is the bytes the system gave. On success playback has stopped, the
    // module starts from the file, fileLoaded is set and loadedFileName is the file's name. A file
    // that cannot be opened, or holds no music file (empty, a short file without the SPC header,
    // a stream cut short: see notMusicReason), changes nothing, fileLoaded included. Returns the
    // kind loaded, none when nothing was, with `problem` (when given) set to why.
    std::optional<PlaybackMode> openMusicFile(const std::string& path, ExtensionRule rule,
                                              std::string* problem = nullptr);

    // As openMusicFile, for a file already in memory (an archive member): `name` gives the
    // extension (last-dot rule) and becomes loadedFileName.
    std::optional<PlaybackMode> openMusicData(std::span<const uint8_t> bytes,
                                              const std::string& name,
                                              std::string* problem = nullptr);

    // As openMusicFile, for the file's bytes read by the caller: the loader chosen by `rule` on
    // `path`, loadedFileName the file's name.
    std::optional<PlaybackMode> openMusicFileData(std::span<const uint8_t> bytes,
                                                  const std::string& path, ExtensionRule rule,
                                                  std::string* problem = nullptr);

    // Sets the whole engine back to its program-start state (the module, the snapshot, the stream,
    // no file loaded), so that what follows depends on nothing done before in this process. The
    // output must be closed.
    void resetToProgramStart();

    // Makes `format` the output format and re-derives everything the engine derives from it. While
    // the output is open it is reopened for the new format and, if music was playing, the music
    // goes on from where it is. A format the engine cannot render is kept as the setting, the mixer
    // stays as it was and the output stays closed.
    void applyOutputFormat(const OutputFormat& format);
    // Whether the engine can render `format` (the rate, depth and channel count it takes).
    static bool canRender(const OutputFormat& format);

    // Opens the audio output for the current format (closing it first); false when it cannot open.
    bool openOutput();
    void closeOutput();

    // The transport; each does nothing while no file is loaded.
    void rewind(); // "<<": back to the start of the file, playing on if it was
    void play();   // ">"
    void pause();  // "||"
    void stop();   // "#": stops and goes back to the start

    bool isPlaying() const;

    // ---- muting, position, seeking and the output's state ----

    // Voices left out of the mix, bit n for voice n (0..7); their state runs on, so unmuting is
    // seamless. While playing, what is queued is rendered again from where the device has come
    // (a few ms of music are skipped there), so the change is heard at once; kept until changed
    // (not by loads, nor by resetToProgramStart).
    void setMutedVoices(uint8_t mask);
    uint8_t mutedVoices() const;

    // Output frames (at the current rate) from the start of the loaded file to what is being heard
    // now: up to the end of the last 250 ms buffer played out, kept while paused. Playing again
    // goes on from where the emulation stands (the queue that a pause drops, up to a second, is
    // skipped), and this jumps there. A seek sets it to the point; a load, "<<", "#" and
    // resetToProgramStart set it back to 0; a stream's own restart at its end does not.
    uint64_t elapsedFrames() const;

    // Goes to the start of the 10 ms chunk that holds `frame` of the loaded file (at most an hour
    // in): from a checkpoint of the render (seekStartFrame), or backward by starting again from
    // the module as the load left it, or forward from where it stands, emulating to the point
    // without output, so the music from there is what rendering from the start gives. Playing
    // goes on from there if it was. Nothing without a loaded file.
    void seekTo(uint64_t frame);
    static constexpr uint64_t kSeekLimitSeconds = 3600;
    // Where seekTo(frame) would start rendering on from: the latest checkpoint of the render
    // before the point that holds (the state is kept every 10 s of music played or rendered,
    // under either model, while the voice mute stays), the file's start, or where the
    // music stands. Only while not playing (0 otherwise); a caller that seeks in slices goes
    // there first.
    uint64_t seekStartFrame(uint64_t frame) const;

    // Where the song ends, in output frames from its start, with the fade before it: the audio
    // output fades every buffer by it (the renderer's rule) and plays silence past the end. None,
    // the default, plays the music on for ever. Kept until changed; may change while playing.
    void setSongEnd(std::optional<SongLength> end);

    // The sound model the music is made with: SoundModel::Design, the default, or Console. Kept
    // until changed (not by loads, nor by resetToProgramStart). A change starts the loaded file
    // again from its beginning under the new model, playing on if it was.
    void setSoundModel(SoundModel model);
    SoundModel soundModel() const;

    // Polled by the front ends from the user-interface thread. A lost device is noticed here (and
    // by isPlaying and the transport): playback has then stopped cleanly and the output is closed;
    // the next play() opens the output again, as it does after a failed open.
    OutputState outputState() const;
    // Why the output is Unavailable or Lost: the audio system's reason, or that the format
    // cannot be rendered; empty otherwise.
    std::string outputFailure() const;

    // The player's volume: a gain of 0..1 on the finished PCM, after the output conversion and
    // the fade, applied as the device takes the PCM from the buffers, so heard from its next
    // period on. 1, the default, leaves every byte as it is; render() does not apply it. Kept until
    // changed (not by loads, nor by resetToProgramStart).
    void setGain(double gain);
    double gain() const;

    // ---- the voice meters ----

    // While on, the audio output measures every chunk it renders (voice levels, key-ons, the
    // mix's peaks) and keeps the figures with the buffer; off, the default, measures nothing.
    void setMeterCapture(bool on);
    // The song's chunk (10 ms, from the file's start) the output plays from now: the first of
    // the buffer after the last one played out. A reader adds the time since it last changed.
    uint64_t heardChunk() const;
    // The meters of chunks [from, to) combined: the highest levels, every key-on among them.
    // False when no buffer holds them (not playing, capture off, or played out long ago).
    bool metersOf(uint64_t from, uint64_t to, ChunkMeters& out) const;

    // ---- what the front ends read ----

    bool fileLoaded() const;
    // The loaded file's name as the load gave it (the path, or the archive member's name).
    const std::string& loadedFileName() const;
    PlaybackMode playbackMode() const;
    const OutputFormat& outputFormat() const;

    // The wave device openOutput opens; none (the default) opens nothing. Only while the output
    // is closed.
    void useWaveDevice(WaveDevice* device);

    // ---- rendering without a device ----

    // Fills `out` with what the audio output would play next from the start of the loaded file,
    // 250 ms buffer after 250 ms buffer (the first four as its pre-fill, the rest as its
    // callback), faded and cut by the song's end. Returns the bytes written: fewer than asked
    // only at the song's end, 0 past it, and 0 without a loaded file or for a format the engine
    // cannot render. A load starts it again from the file's start, a seek from the chunk it
    // lands on, as rendering from the start gives it there (the player plays the same bytes
    // from there); applyOutputFormat drops what was rendered and not handed out. Not while the
    // output is open.
    size_t render(std::span<uint8_t> out);

    // Each voice's level in the last chunk rendered, by render() or the audio output: the peak
    // of what it plays at its volume and envelope, 65535 full scale, a muted voice's as it
    // would sound. Any thread.
    void voiceLevels(uint16_t levels[kVoiceCount]) const;

    // The recorder that catches the processor's DSP writes while render() runs, one frame per
    // 10 ms chunk; none (the default) records nothing. The recorder must outlive its use.
    void recordDspStream(DspStreamRecorder* recorder);

    // The state it drives, for the engine's own layers and their tests (the front ends cannot
    // include playback/).
    Player& player() { return *player_; }
    const Player& player() const { return *player_; }

  private:
    // Every door's load: the file parsed into the module, then marked loaded.
    std::optional<PlaybackMode> load(FileReader& file, const std::string& name,
                                     const std::string& extension, std::string* problem);
    void markLoaded();

    std::unique_ptr<Player> player_;
    SoundModel soundModel_ = SoundModel::Design;
    DspStreamRecorder* recorder_ = nullptr;
};

} // namespace tonvex
