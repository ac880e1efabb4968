// The one door through which the front ends (the player, the renderer, the benchmarks and the
// fuzz targets) drive the engine. Everything here runs on the user-interface thread; the audio
// callback thread is the engine's own business (playback/audio_output.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/sound_module.h"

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

// ---- being built: the contract the front ends code against ----

// Voices left out of the mix, bit n for voice n (0..7); their state runs on, so unmuting is
// seamless. Takes effect from the next chunk rendered; kept until changed (not by loads).
void setMutedVoices(uint8_t mask);
uint8_t mutedVoices();

// Output frames (at the current rate) from the start of the loaded file to what is being heard
// now; a load, "<<" and "#" set it back to 0.
uint64_t elapsedFrames();

// Goes to `frame` of the loaded file: forward by emulating ahead without output, backward by
// restarting the file and emulating to the point. Playing goes on from there if it was.
void seekTo(uint64_t frame);

// What became of the audio output.
enum class OutputState {
    Closed,      // not opened yet, or closed
    Open,        // opened; playing or not
    Unavailable, // the last open failed: no audio output
    Lost,        // the device went away while open (unplugged, sound server restarted)
};
// Polled by the front ends from their own thread; a lost device has stopped playback cleanly
// and the next play() opens the output again.
OutputState outputState();

} // namespace tonvex::engine
