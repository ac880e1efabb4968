// SPDX-License-Identifier: MIT
// View > Voices: a window of its own with a level meter for each of the eight voices, in time
// with what is heard, a mark when a voice is keyed on, its source number and whether it is an
// echo, noise or pitch-modulated voice, and the mix's left and right peaks. Clicking a meter
// mutes or unmutes its voice, as Audio > Voices and the keys 1 to 8 do. The engine measures
// only while the window is shown.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include "engine/engine.h"

class QProgressBar;

namespace tonvex {

class PlayerController;

// One voice's meter: a bar on a decibel scale, the key-on mark, what the voice plays.
class VoiceMeterWidget : public QWidget {
    Q_OBJECT

  public:
    VoiceMeterWidget(int voice, QWidget* parent);

    // What it shows, 0..1 on its scale; decays when the level drops.
    double shownLevel() const { return shown_; }
    bool keyMarkShown() const { return keyMark_.isValid() && keyMark_.elapsed() < kKeyMarkMs; }
    const VoiceMeter& meter() const { return meter_; }
    bool muted() const { return muted_; }

    void showMeter(const VoiceMeter& meter, bool heard);
    void setMuted(bool muted);
    QSize sizeHint() const override { return QSize(34, 150); }

  signals:
    void clicked(int voice);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    static constexpr qint64 kKeyMarkMs = 150;

    int voice_;
    VoiceMeter meter_;
    double shown_ = 0;
    bool muted_ = false;
    QElapsedTimer keyMark_;
};

class VoicesWindow : public QWidget {
    Q_OBJECT

  public:
    VoicesWindow(PlayerController& controller, QWidget* parent);

    VoiceMeterWidget* meter(int voice) const { return meters_[voice]; }
    // Reads the meters of what is heard now; the window's timer calls it 30 times a second.
    void refresh();

  signals:
    void visibilityChanged(bool visible);

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void showMuted(uint8_t mask);

    PlayerController& controller_;
    VoiceMeterWidget* meters_[kVoiceCount];
    QProgressBar* left_;
    QProgressBar* right_;
    QTimer timer_;
    // When the chunk heard from last changed: the time since says how far into its buffer
    // the output is.
    uint64_t heard_ = UINT64_MAX;
    QElapsedTimer heardSince_;
    uint64_t shownUpTo_ = 0; // the chunks before it have been shown
};

// A level 0..65535 on the meters' scale: 48 dB down to full scale, as 0..1.
double meterScale(uint16_t level);

} // namespace tonvex
