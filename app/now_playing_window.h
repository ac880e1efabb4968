// SPDX-License-Identifier: MIT
// View > Now Playing: a window of its own beside the classic one, with what the tag says of
// the song, the state, a seek bar with the time, the volume and a status line (why there is no
// audio output, how far a long seek has come).
#pragma once

#include <QWidget>

class QFormLayout;
class QLabel;
class QSlider;
class QStatusBar;
class QToolButton;

namespace tonvex {

class PlayerController;

class NowPlayingWindow : public QWidget {
    Q_OBJECT

  public:
    // A window of its own, owned by `parent` (so that it takes input while `parent` runs
    // modally).
    NowPlayingWindow(PlayerController& controller, QWidget* parent);

    QString status() const;
    // Shows `text` in the status line until the next message.
    void showStatus(const QString& text);

  signals:
    void visibilityChanged(bool visible);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QLabel* addField(QFormLayout* form, const char* name, const QString& label);
    void showSong();
    void showState();
    void showPosition();
    void showVolume();
    // The length the seek bar spans, as the time beside it shows it.
    QString lengthOnBar() const;
    // Seeks to where the slider stands, in milliseconds.
    void seekToSlider();

    PlayerController& controller_;
    QLabel* title_;
    QLabel* game_;
    QLabel* artist_;
    QLabel* dumper_;
    QLabel* comment_;
    QLabel* date_;
    QLabel* soundtrack_;
    QLabel* track_;
    QLabel* publisher_;
    QLabel* loop_;
    QFormLayout* form_;
    QLabel* state_;
    QSlider* seek_;
    QLabel* time_;
    QSlider* volume_;
    QToolButton* mute_;
    QLabel* volumeText_;
    QStatusBar* status_;
};

} // namespace tonvex
