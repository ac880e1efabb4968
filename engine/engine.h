// The one door through which the front ends (the player, the renderer, the benchmarks and the
// fuzz targets) drive the engine. Everything here runs on the user-interface thread; the audio
// callback thread is the engine's own business (playback/audio_output.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/sound_module.h"
#include "playback/fade.h"

namespace tonvex::engine {

// How a path names its loader.
enum class ExtensionRule {
    // After the first "." of the whole argument, folders included; a path without one loads
    // nothing. The command line and a desktop launch.
    FirstDotOfPath,
    // After the last "." of the file's own name. File > Open and the renderer.
    LastDotOfName,
};

// Loads a music file, the loader chosen by `rule`; a name that matches no loader is recognised
// by its content. `path` is the bytes the system gave. On success playback has stopped, the
// module starts from the file, fileLoaded is set and loadedFileName is the file's name. A file
// that cannot be opened changes nothing, fileLoaded included.
bool openMusicFile(const std::string& path, ExtensionRule rule);

// As openMusicFile, for a file already in memory (an archive member): `name` gives the
// extension (last-dot rule) and becomes loadedFileName.
bool openMusicData(std::span<const uint8_t> bytes, const std::string& name);

// Sets the whole engine back to its program-start state (the module, the snapshot, the stream,
// no file loaded), so that what follows depends on nothing done before in this process. The
// output must be closed.
void resetToProgramStart();

// Makes `format` the output format and re-derives everything the engine derives from it. While
// the output is open it is reopened for the new format and, if music was playing, the music
// goes on from where it is. A format the engine cannot render is kept as the setting, the mixer
// stays as it was and the output stays closed.
void applyOutputFormat(const OutputFormat& format);

// Opens the audio output for the current format (closing it first); false when it cannot open.
bool openOutput();
void closeOutput();

// The transport; each does nothing while no file is loaded.
void rewind(); // "<<": back to the start of the file, playing on if it was
void play();   // ">"
void pause();  // "||"
void stop();   // "#": stops and goes back to the start

bool isPlaying();

// ---- muting, position, seeking and the output's state ----

// Voices left out of the mix, bit n for voice n (0..7); their state runs on, so unmuting is
// seamless. Takes effect from the next chunk rendered (up to a second of queued audio later
// while playing); kept until changed (not by loads, nor by resetToProgramStart).
void setMutedVoices(uint8_t mask);
uint8_t mutedVoices();

// Output frames (at the current rate) from the start of the loaded file to what is being heard
// now: up to the end of the last 250 ms buffer played out, kept while paused. Playing again
// goes on from where the emulation stands (the queue that a pause drops, up to a second, is
// skipped), and this jumps there. A seek sets it to the point; a load, "<<", "#" and
// resetToProgramStart set it back to 0; a stream's own restart at its end does not.
uint64_t elapsedFrames();

// Goes to the start of the 10 ms chunk that holds `frame` of the loaded file (at most an hour
// in): forward by emulating ahead without output, backward by starting again from the module
// as the load left it and emulating to the point, so the music from there is what rendering
// from the start gives. Playing goes on from there if it was. Nothing without a loaded file.
void seekTo(uint64_t frame);
inline constexpr uint64_t kSeekLimitSeconds = 3600;

// Where the song ends, in output frames from its start, with the fade before it: the audio
// output fades every buffer by it (the renderer's rule) and plays silence past the end. None,
// the default, plays the music on for ever. Kept until changed; may change while playing.
void setSongEnd(std::optional<SongLength> end);

// What became of the audio output.
enum class OutputState {
    Closed,      // not opened yet, or closed
    Open,        // opened; playing or not
    Unavailable, // the last open failed: no audio output
    Lost,        // the device went away while open (unplugged, sound server restarted)
};
// Polled by the front ends from the user-interface thread. A lost device is noticed here (and
// by isPlaying and the transport): playback has then stopped cleanly and the output is closed;
// the next play() opens the output again, as it does after a failed open.
OutputState outputState();
// Why the output is Unavailable or Lost: the audio system's reason, or that the format cannot
// be rendered; empty otherwise.
std::string outputFailure();

// The player's volume: a gain of 0..1 on the finished PCM, after the output conversion and the
// fade, from the next buffer filled. 1, the default, leaves every byte as it is. Kept until
// changed (not by loads, nor by resetToProgramStart).
void setGain(double gain);
double gain();

} // namespace tonvex::engine
