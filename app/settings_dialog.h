// SPDX-License-Identifier: MIT
// Audio > Settings...: sample rate, bit depth, channels and volume multiplier, and below them
// the sound model.
#pragma once

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>

#include "engine/engine.h"

namespace tonvex {

// The rates the list offers, by index.
inline constexpr uint32_t kSettingsRates[] = {4000, 8000, 16000, 23900, 24000, 32000, 44100, 48000};

class SettingsDialog : public QDialog {
  public:
    // Shows `format` and changes nothing. A rate not among the choices is an extra entry at its
    // place in the list, selected; a multiplier outside x1..x8 shows as the one the mixer
    // applies; a depth or channel count without a button checks none.
    SettingsDialog(const OutputFormat& format, SoundModel model = SoundModel::Design,
                   QWidget* parent = nullptr);

    // Writes what is shown into `format` (the derived fields are the caller's to complete). A
    // value the user left as it was shown stays exactly as it was given, unusual ones included.
    void applyTo(OutputFormat& format) const;
    // The sound model chosen.
    SoundModel soundModel() const;

  private:
    OutputFormat shown_;
    int shownMultiplier_;
    QComboBox* rates_;
    QButtonGroup* depths_;
    QButtonGroup* channels_;
    QComboBox* multipliers_;
    QComboBox* models_;
};

} // namespace tonvex
