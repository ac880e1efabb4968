// Audio > Settings...: sample rate, bit depth, channels and volume multiplier.
#pragma once

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>

#include "core/sound_module.h"

namespace tonvex {

// The rates the list offers, by index.
inline constexpr uint32_t kSettingsRates[] = {4000, 8000, 16000, 23900, 24000, 32000, 44100, 48000};

class SettingsDialog : public QDialog {
public:
    // Shows `format`. A field the dialog cannot show is normalised in `format` at once, and
    // stays so even if the dialog is cancelled: a rate not in the list becomes 8000, a depth
    // other than 8 or 16 becomes 8, channels other than 1 or 2 become 1, a multiplier outside
    // x1..x8 becomes x1.
    SettingsDialog(OutputFormat& format, QWidget* parent = nullptr);

    // Writes the chosen rate, depth, channels and multiplier into `format` (the derived fields
    // are the caller's to complete).
    void applyTo(OutputFormat& format) const;

private:
    QComboBox* rates_;
    QButtonGroup* depths_;
    QButtonGroup* channels_;
    QComboBox* multipliers_;
};

} // namespace tonvex
