// SPDX-License-Identifier: MIT
// The player's settings in the per-user store (Tonvex/<program name>, section "Settings"): one
// table of keys, read once at start and written back at exit. The defaults are the initial
// values of Settings (and of OutputFormat).
#pragma once

#include <cstdint>
#include <string>

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

#include "engine/engine.h"
#include "media/song_length.h"
#include "media/tag_text.h"

namespace tonvex {

// How a song ends: never (the music loops as its driver loops it), or after the tag's length
// and fade, when the queue goes on to the next song.
enum class PlayMode : uint8_t { LoopForever = 0, TagLength = 1 };

// What the queue does at its ends: stops, starts again, or plays the same song again (songs
// end in the tag-length mode and in a queue of several; Next and Previous still walk the queue).
enum class Repeat : uint8_t { Off = 0, Queue = 1, One = 2 };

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
    // Each number as the store had it and what it gave: written back as it was while the
    // setting keeps that value, however far out of range the user put it.
    QMap<QString, std::pair<QString, QVariant>> asStored;
    bool showVoices = false;     // "VoicesWindow": 0 or 1, View > Voices
    QByteArray voicesGeometry;   // "VoicesGeometry"
    Repeat repeat = Repeat::Off; // "Repeat": 0, 1 or 2
    bool shuffle = false;        // "Shuffle": 0 or 1
    // The queue (kept as a playlist of its own, queueFile()) and where it stood, taken up at
    // the next start that names no file.
    bool restoreQueue = true; // "RestoreQueue": 0 or 1, the off switch
    int32_t queueIndex = -1;  // "QueueIndex": the song loaded, -1 for none
    std::string queueSong;    // "QueueSong" and "QueueMember": which song that was, as bytes,
    std::string queueMember;  // in case songs of the queue have gone since
    qint64 queuePosition = 0; // "QueuePosition": microseconds into it
    // View > Playlist: shown or not, and where (QWidget::saveGeometry's bytes).
    bool showPlaylist = false;   // "PlaylistWindow": 0 or 1
    QByteArray playlistGeometry; // "PlaylistGeometry"
    // View > Single Window: on or off, where and how large, and where its panels are
    // (QMainWindow::saveState's bytes).
    std::string outputDevice;  // "OutputDevice": SDL's name of the output, empty for the system's
    bool singleWindow = false; // "SingleWindow": 0 or 1
    QByteArray singleWindowGeometry; // "SingleWindowGeometry"
    QByteArray singleWindowPanels;   // "SingleWindowPanels"
    // How tag text that is not UTF-8 reads: View > Tag Text.
    TagEncoding tagEncoding = TagEncoding::Auto; // "TagEncoding": 0 auto, 1 UTF-8, 2 Shift-JIS,
                                                 // 3 Windows-1252
    // Audio > Song Length: 0 as tagged, 1 to 9 the intro and that many loops, then a fade.
    int lengthLoops = 0; // "LengthLoops"
};

// The settings group of the program at `executablePath`: its file name without the extension,
// so that a renamed copy such as tonvex.bin shares the settings of tonvex.
QString settingsGroupFor(const QString& executablePath);
// The group of the running program.
QString settingsGroup();

// Where the queue is kept between runs: queue.m3u8 in the user's data folder for Tonvex.
QString queueFile();

// What the store holds, each value absent or unusable replaced by its default. Integers are
// read wide: one its field cannot hold (a rate past 32 bits, a negative rate) leaves the
// default; depth and channels are cut to 16 bits as they always were; a play mode other than 1
// loops, a sound model other than 1 is as designed.
Settings readSettings(const QString& group = settingsGroup());
// Writes every value of the table; other keys of the store stay. A store that cannot be
// written is left as it was, and the answer says why: "<file>: <reason>"; empty when written.
QString writeSettings(const Settings& settings, const QString& group = settingsGroup());

} // namespace tonvex
