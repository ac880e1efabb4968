// The player's settings in the per-user store (Tonvex/<program name>, section "Settings"): one
// table of keys, read once at start and written back at exit. The defaults are the initial
// values of Settings (and of OutputFormat).
#pragma once

#include <cstdint>
#include <string>

#include <QByteArray>
#include <QString>

#include "engine/engine.h"

namespace tonvex {

// How a song ends: never (the music loops as its driver loops it), or after the tag's length
// and fade, when the queue goes on to the next song.
enum class PlayMode : uint8_t { LoopForever = 0, TagLength = 1 };

struct Settings {
    OutputFormat format;                        // "Frequency", "BitDepth", "Channels", "VM"
    PlayMode playMode = PlayMode::LoopForever;  // "PlayMode": 0 or 1
    bool showDetails = false;                   // "Details": 0 or 1, View > Details
    std::string lastFolder;                     // "LastFolder": where File > Open starts, as bytes
    SoundModel soundModel = SoundModel::Design; // "SoundModel": 0 as designed, 1 like the console
    int volume = 100;                           // "Volume": 0..100, the volume slider
    bool volumeMuted = false;                   // "Muted": 0 or 1
    bool showNowPlaying = false;                // "NowPlayingWindow": 0 or 1, View > Now Playing
    QByteArray nowPlayingGeometry;              // "NowPlayingGeometry": where it was, how large
};

// The settings group of the program at `executablePath`: its file name without the extension,
// so that a renamed copy such as tonvex.bin shares the settings of tonvex.
QString settingsGroupFor(const QString& executablePath);
// The group of the running program.
QString settingsGroup();

// What the store holds, each value absent or unusable replaced by its default. Integers are
// taken as 32-bit values and cut to their field's width, as they always were; a play mode
// other than 1 loops, a sound model other than 1 is as designed.
Settings readSettings(const QString& group = settingsGroup());
// Writes every value of the table; other keys of the store stay. A store that cannot be
// written is left as it was.
void writeSettings(const Settings& settings, const QString& group = settingsGroup());

} // namespace tonvex
