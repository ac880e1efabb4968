// SPDX-License-Identifier: MIT
// The player as an MPRIS 2 media player on the session bus, so that media keys, desktop media
// widgets and playerctl drive it: org.mpris.MediaPlayer2.tonvex at /org/mpris/MediaPlayer2.
// It answers from the PlayerController and acts through it, like the window. Everything runs
// on the user-interface thread. Without a session bus there is nothing to do and the player
// runs as it always has.
#pragma once

#include <functional>

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>

class QWidget;

namespace tonvex {

class PlayerController;
class MprisPlayerAdaptor;

inline constexpr char kMprisServiceName[] = "org.mpris.MediaPlayer2.tonvex";
inline constexpr char kMprisObjectPath[] = "/org/mpris/MediaPlayer2";

class MprisService : public QObject {
    Q_OBJECT

  public:
    // Answers for `controller`; Raise and Quit act on `window`. Both outlive the service.
    MprisService(PlayerController& controller, QWidget& window);
    ~MprisService() override;

    // Claims the player's name on `bus` (the name with ".instance<pid>" added when another
    // Tonvex holds it) and exports the object; false, with nothing claimed, when the bus is not
    // connected or refuses.
    bool registerOn(QDBusConnection bus);
    QDBusConnection bus() const { return bus_; }

    // ---- what the adaptors ask and do; times are microseconds ----
    void raise();
    void quit(); // closes the window once the call has been answered

    QString playbackStatus() const; // "Playing", "Paused" or "Stopped" (also: no audio output)
    // The song's track id, title (the tag's, else the file's name), game as album, artist,
    // comment, length when the tag gives one, and URL; empty without a song.
    QVariantMap metadata() const;
    qlonglong position() const;
    bool hasSong() const; // play, pause and seek work
    bool canGoNext() const;
    bool canGoPrevious() const;
    // The volume slider's place, 0..1 (0 while muted); writing it moves the slider, and a
    // volume above 0 unmutes.
    double volume() const;
    void setVolume(double volume);

    void play();
    void pause();
    void playPause();
    void stop();
    void next(); // Next and Previous load once the call has been answered
    void previous();
    // Moves by `offset`, saturating: before the start goes to the start, past the song's end
    // (its known length, else as far as the player seeks) on to the next song, or stops after
    // the last.
    void seekBy(qlonglong offset);
    // Goes to `position` when `trackId` is the current song's and the position lies within it.
    void setPosition(const QDBusObjectPath& trackId, qlonglong position);
    // Makes the file or folder of a file:// URI the queue and plays it. `answer` is called with
    // an empty problem once it plays; otherwise with the error and the reason: InvalidArgs when
    // the URI names nothing to open, Failed when no song of it loads. No window comes up.
    using UriAnswer = std::function<void(QDBusError::ErrorType, const QString&)>;
    void openUri(const QString& uri, UriAnswer answer);
    QString loopStatus() const;
    void setLoopStatus(const QString& status);
    bool shuffle() const;
    void setShuffle(bool shuffle);

  private:
    // Each load is an event of its own, so that a flood of calls cannot starve the window, and
    // Quit, between them.
    void afterReply(std::function<void()> load);
    QDBusObjectPath trackId() const;
    // The player interface's properties that signal their changes (all but Position).
    QVariantMap signalledProperties() const;
    // Sends PropertiesChanged with whatever differs from what clients were last told.
    void publishChanges();

    PlayerController& controller_;
    QWidget& window_;
    MprisPlayerAdaptor* player_;
    QDBusConnection bus_;
    QString serviceName_;
    QVariantMap published_;
    int loads_ = 0; // songs loaded so far: each load is a track of its own
};

} // namespace tonvex
