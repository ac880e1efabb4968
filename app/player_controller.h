// SPDX-License-Identifier: MIT
// What is playing: the play queue, the current song and its tag, the transport state, the
// position, the play mode, repeat and shuffle. The main window, the playlist window and any
// other front end of the running player (a desktop media-player service) drive the player
// through this one object and follow its signals; it alone calls the engine's transport.
// Everything runs on the user-interface thread, but for finding the songs of what is opened.
//
// Times are microseconds from the start of the current song. Rows are indices in queue().
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "app/loop_store.h"
#include "app/settings_store.h"
#include "app/song_text.h"
#include "engine/engine.h"
#include "media/music_set.h"
#include "media/song_length.h"
#include "media/spc_tag.h"

namespace tonvex {

class PlayerController : public QObject {
    Q_OBJECT

  public:
    enum class State {
        Stopped, // nothing loaded, or at rest ("#", the end of the queue)
        Playing,
        Paused,   // "||": stays where it is
        NoOutput, // a song is loaded but the audio output could not be opened or went away
    };
    Q_ENUM(State)

    explicit PlayerController(QObject* parent = nullptr);

    // The engine the player plays on; the window and the settings reach it here.
    Engine& engine() { return engine_; }
    const Engine& engine() const { return engine_; }

    // ---- the queue ----

    std::vector<MusicItem> queue() const;
    int queueSize() const { return int(entries_.size()); }
    const MusicItem& itemAt(int row) const { return entries_[size_t(row)].item; }
    // Why the song at `row` did not load when it was last tried; empty when it did or was not
    // tried.
    const QString& failureAt(int row) const { return entries_[size_t(row)].failure; }
    // The row of the song loaded from the queue; -1 when none is (none has loaded yet, or it
    // was removed from the queue while it played).
    int currentIndex() const;
    // The song loaded (from the queue, or removed from it since), or null.
    const MusicItem* currentItem() const;
    // Next and Previous go on from the song last tried, loaded or not, in play order (the
    // queue's, or the shuffled one); with Repeat Queue they go round.
    bool hasNext() const;
    bool hasPrevious() const;

    // Replaces the queue with the songs of `inputs` (files, folders, archives and playlists as
    // the system names them; a folder gives its music files in name order), each to be loaded
    // by `rule`, and loads the first that loads (loadFailed for each that does not). With
    // `openOutput` the output is opened for it, and with `play` as well it plays. False when
    // none loads: the queue, the song and its music then stay as they were.
    bool openInputs(const std::vector<std::string>& inputs, ExtensionRule rule, bool openOutput,
                    bool play);
    // Puts the songs of `inputs` before `row` (-1 or queueSize(): at the end). When nothing
    // was loaded before, the first of them is loaded, waiting for play. The rows they took.
    std::vector<int> insertInputs(const std::vector<std::string>& inputs, int row = -1);
    void appendInputs(const std::vector<std::string>& inputs) { insertInputs(inputs); }
    // Takes `rows` out of the queue. A song playing among them plays on; Next then goes to
    // what followed it.
    void removeRows(std::vector<int> rows);
    // Moves `rows` to stand, in their order, before what is at `row` now (queueSize(): at the
    // end). The rows they took.
    std::vector<int> moveRows(std::vector<int> rows, int row);
    // Puts the queue in the order `less` gives, keeping the order of equal songs; the song
    // playing plays on.
    void sortQueue(const std::function<bool(const MusicItem&, const MusicItem&)>& less);
    // A queue saved earlier, `index` loaded and gone to `position`, waiting (paused) for play.
    void restoreQueue(const std::vector<MusicItem>& items, int index, qint64 position);
    // Loads queue()[row] and opens the output for it; it plays if something was playing (or
    // `play`), otherwise it waits at its start. False, with loadFailed and the row marked, when
    // it cannot be loaded: what was playing goes on.
    bool openAt(int row, bool play = false);
    // The next or previous song in play order that loads, passing over those that do not.
    bool next();
    bool previous();

    // ---- the transport (the four buttons) ----

    void play();
    void pause();
    void playPause();
    void stop();   // back to the start of the song
    void rewind(); // back to the start, playing on if it was
    State state() const { return state_; }
    bool canPlay() const; // a song is loaded

    // ---- the current song ----

    const SpcTag& tag() const { return song_.tag; }
    // What the load of the current song gave: its kind, tag, whether it has the SPC header.
    const LoadedSong& song() const { return song_; }
    // The tag's song and game; the title falls back to the file's name, the game to empty.
    QString title() const;
    QString game() const;
    QString artist() const;
    QString comment() const;
    qint64 position() const;
    // The tag's play length plus its fade, when the tag gives one.
    std::optional<qint64> length() const;
    // The length shown beside the time (lengthText: its fade, or "?" when no tag gives it);
    // empty when the song has no end to show.
    QString lengthShown() const;
    // Goes to `position`, clamped at 0, and emits seeked once there. Within a few seconds
    // ahead or of the start it is there at return; farther, the emulation runs in slices from
    // the event loop (seekProgress), the music paused meanwhile and playing on after if it
    // played. The transport keeps working: play and pause choose what follows, stop, "<<" and a
    // load abandon the seek.
    void seek(qint64 position);
    bool seeking() const { return seekTarget_ != 0; }
    void seekBy(qint64 offset);

    // ---- play mode, repeat, shuffle and muting ----

    PlayMode playMode() const { return playMode_; }
    void setPlayMode(PlayMode mode);
    // How tag text that is not UTF-8 reads; a change reads the current song's tag again.
    TagEncoding tagEncoding() const { return tagEncoding_; }
    void setTagEncoding(TagEncoding encoding);
    // Reads the current song's tag again from its file (after File > Properties wrote it); the
    // song plays on, to the new length where it ends by its tag.
    void rereadTag();
    // Whether songs end at their tag's length and fade: in the tag-length mode, and in "Loop
    // for ever" for a queue of several songs unless Repeat One keeps the song looping.
    bool songsEnd() const;
    // How long a song that ends plays: as tagged (0, the default), or its intro and this many
    // loops (1 to 9) as measured, then a fade; until a song is measured, and where the finder
    // cannot tell, as tagged. Songs of the queue are measured in the background while it is on.
    int lengthLoops() const { return lengthLoops_; }
    void setLengthLoops(int loops);
    // The measurements, for the playlist.
    const LoopStore& loops() const { return loops_; }
    // Measures what the current sound model has not measured yet; after a change of model.
    void measureLoops();
    Repeat repeat() const { return repeat_; }
    void setRepeat(Repeat repeat);
    bool shuffle() const { return shuffle_; }
    // On: a new play order with the song loaded first; off: the queue's order.
    void setShuffle(bool shuffle);
    // Bit n for voice n (0..7), left out of the mix; kept across songs, not stored.
    uint8_t mutedVoices() const;
    void setVoiceMuted(int voice, bool muted);
    void unmuteAll();

    // "Playing  1:23 / 2:45  Song - Game": the state, the position and length, and what plays.
    QString summary() const;

    // The same, most useful part first, for a narrow line: the state as a symbol, the times,
    // then the song ("▶ 1:23 / 2:45 Song - Game").
    QString shortSummary() const;

    // ---- the rest of the tag, the song's end and the output ----

    QString dumper() const;
    QString date() const;
    // Where the song ends for the seek bar: the tag's length with its fade (180 s without one,
    // the renderer's rule); while songs do not end, the music plays on past it.
    qint64 songLength() const;
    // Why there is no audio output (State::NoOutput), as the audio system said; else empty.
    QString outputFailure() const;

    // ---- volume ----

    // 0..100 on the slider's scale, heard through volumeGain; muting keeps the volume.
    int volume() const { return volume_; }
    bool volumeMuted() const { return volumeMuted_; }
    void setVolume(int percent);
    void setVolumeMuted(bool muted);

    // The most songs a queue holds: what a playlist or folder has beyond is left out, and said.
    static constexpr int kMaxQueueSongs = 100000;

    // How often the position and the play mode's end are checked.
    static constexpr int kPollMilliseconds = 100;

  signals:
    // Rows came, went or moved.
    void queueChanged();
    // Another queue is on its way to take the place of this one (File > Open, a playlist, a
    // restored queue): what was told of the songs added so far is old news.
    void queueReplacing();
    // The mark of one row changed (it failed, or loaded).
    void rowChanged(int row);
    // Another song was loaded: tag, title, length and position are new.
    void currentChanged();
    void stateChanged(tonvex::PlayerController::State state);
    // The position jumped (a seek, "<<", "#", a load) rather than ran on.
    void seeked(qint64 position);
    void playModeChanged(tonvex::PlayMode mode);
    void lengthLoopsChanged(int loops);
    // A song of the queue was measured.
    void loopsMeasured();
    void tagEncodingChanged(tonvex::TagEncoding encoding);
    // The tag of `item` was read again: what was told of it is old news.
    void tagRead(const tonvex::MusicItem& item);
    void repeatChanged(tonvex::Repeat repeat);
    void shuffleChanged(bool shuffle);
    void mutedVoicesChanged(uint8_t mask);
    void volumeChanged(int percent, bool muted);
    // The summary may read differently (the position runs on at least once a second).
    void summaryChanged();
    // `path` (decoded for people) could not be loaded, for `reason`.
    void loadFailed(const QString& path, const QString& reason);
    // Files, lines of playlists or members of archives left out of what was added, each
    // "where: reason", told once per addition.
    void inputsLeftOut(const QStringList& problems);
    // A long seek has come `percent` (0..99) of its way to `target`.
    void seekProgress(qint64 target, int percent);

  private:
    struct Entry {
        MusicItem item;
        ExtensionRule rule;
        QString failure;
        uint64_t id; // stays with the song while rows move
    };

    // The entries of `inputs`, at most `room` of them (the rest told as left out); none while
    // another expansion runs (each input told as failed).
    std::vector<Entry> entriesOf(const std::vector<std::string>& inputs, ExtensionRule rule,
                                 int room);
    std::vector<MusicItem> expandOffThread(const std::vector<std::string>& inputs,
                                           std::vector<std::string>& problems,
                                           std::vector<bool>& listed);
    int rowOf(uint64_t id) const;
    int orderPositionOf(uint64_t id) const;
    // The play order again after the rows changed: the queue's, or the shuffled one with new
    // rows placed at random after the song last tried.
    void rebuildOrder();
    bool walk(int step, bool play);
    void publishPlace();
    bool load(int row, bool openOutput, bool play);
    void markRow(int row, const QString& failure);
    void poll();
    void refreshState();
    uint64_t framesOf(qint64 position) const;
    // Where the play mode ends the song: the tag's length and fade, or the renderer's default.
    SongLength songEnd() const;
    // Gives the engine the current song's end in the tag-length mode, none otherwise.
    void applySongEnd();
    void seekSlice();
    void abandonSeek();
    // "Song - Game", and a mark for an SPC file without the header text.
    QString songText() const;

    Engine engine_;
    std::vector<Entry> entries_;
    std::vector<uint64_t> order_; // entry ids in play order
    uint64_t nextId_ = 1;
    uint64_t currentId_ = 0; // the song loaded from the queue; 0 for none
    uint64_t cursorId_ = 0;  // the song last tried: Next and Previous go on from it
    std::optional<MusicItem> loaded_;
    LoadedSong song_;
    bool paused_ = false;
    State state_ = State::Stopped;
    PlayMode playMode_ = PlayMode::LoopForever;
    int lengthLoops_ = 0;
    LoopStore loops_;
    TagEncoding tagEncoding_ = TagEncoding::Auto;
    Repeat repeat_ = Repeat::Off;
    bool shuffle_ = false;
    bool replacing_ = false; // the rows of a queue not yet announced
    bool expanding_ = false; // songs being found on a worker thread
    std::mt19937 random_{std::random_device{}()};
    qint64 lastSecond_ = -1;
    // A seek in slices: where to (frames, 0 for none), the step reached, from where, and
    // whether the music plays on after it.
    uint64_t seekTarget_ = 0;
    uint64_t seekReached_ = 0;
    uint64_t seekFrom_ = 0;
    bool resumeAfterSeek_ = false;
    QTimer seekSlices_;
    int volume_ = 100;
    bool volumeMuted_ = false;
    QTimer poll_;
};

// How the messages name `item`: its path decoded for people, an archive's member after a "/".
QString itemPath(const MusicItem& item);

// The gain heard at `percent` (0..100) of the volume slider: a cubic curve, so that equal steps
// sound about equally loud; 100 is 1 exactly.
double volumeGain(int percent);

} // namespace tonvex
