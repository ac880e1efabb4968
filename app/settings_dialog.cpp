// SPDX-License-Identifier: MIT
#include "app/settings_dialog.h"

#include <algorithm>
#include <iterator>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "app/control_ids.h"
#include "app/dialog_units.h"

namespace tonvex {

namespace {

// Lays out the sound settings as a dialog of fixed size and reads the choices back. The
// constructor fills the controls from an OutputFormat and a SoundModel and keeps that format in
// shown_; applyTo later writes the choices into a format, falling back on shown_ where the
// controls could not show a value or were left alone. Positions carry meaning: the multiplier's
// index is the volume exponent, the model's index picks the SoundModel, and the radio ids 0 and 1
// pick depth and channels. Only the rate travels as item data.
const char* const kRateNames[] = {"4000 Hz",  "8000 Hz",  "16000 Hz", "23900 Hz (SNES)",
                                  "24000 Hz", "32000 Hz", "44100 Hz", "48000 Hz"};
// Names and rates are paired by index. This catches a differing count but not a differing order,
// so change both lists together.
static_assert(std::size(kRateNames) == std::size(kSettingsRates));

// The index is the volume exponent applyTo stores: x1 is 0, x2 is 1, x8 is 3.
const char* const kMultiplierNames[] = {"x1", "x2", "x4", "x8"};

// By SoundModel.
const char* const kModelNames[] = {"As designed", "Like the console"};

QLabel* addLabel(QWidget* dialog, const DialogUnits& units, const char* text, int top) {
    auto* label = new QLabel(QLatin1String(text), dialog);
    label->setGeometry(units.rect(7, top, 64, 8));
    return label;
}

struct RadioChoice {
    const char* name;
    int id;
    const char* text;
};

// Puts two radio buttons side by side, at 72 and 110 dialog units, in a group of their own so that
// choosing one clears only the other. Neither starts checked.
QButtonGroup* addRadioPair(QWidget* dialog, const DialogUnits& units, int top,
                           const RadioChoice& first, const RadioChoice& second) {
    auto* group = new QButtonGroup(dialog);
    int left = 72;
    for (const RadioChoice& choice : {first, second}) {
        auto* button = new QRadioButton(QLatin1String(choice.text), dialog);
        nameControl(button, choice.name, choice.id);
        // As wide as the step to the next, so that "Stereo" fits in every font.
        button->setGeometry(units.rect(left, top, 38, 10));
        // The id is the count of buttons already in the group, so `first` gets 0 and `second` 1;
        // the constructor and applyTo rely on this.
        group->addButton(button, group->buttons().size());
        left += 38;
    }
    return group;
}

} // namespace

SettingsDialog::SettingsDialog(const OutputFormat& format, SoundModel model, QWidget* parent)
    : QDialog(parent), shown_(format),
      shownMultiplier_(volumeExponentInEffect(format.volumeExponent)) {
    nameControl(this, "settings-dialog", 129);
    setWindowTitle(QStringLiteral("Tonvex Settings"));
    const DialogUnits units(font());
    setFixedSize(units.size(151, 110));

    addLabel(this, units, "Sample Rate :", 9);
    rates_ = new QComboBox(this);
    nameControl(rates_, "sample-rate", 1004);
    for (size_t i = 0; i < std::size(kRateNames); ++i)
        rates_->addItem(QLatin1String(kRateNames[i]), kSettingsRates[i]);
    // A rate in use that the list lacks joins it at its place, so that OK keeps it.
    if (rates_->findData(format.sampleRate) < 0) {
        // The search needs kSettingsRates in ascending order. With the rates as named above, 29300
        // lands at index 5, just before 32000; a rate above them all goes to the end.
        const auto* place = std::lower_bound(std::begin(kSettingsRates), std::end(kSettingsRates),
                                             format.sampleRate);
        rates_->insertItem(static_cast<int>(place - std::begin(kSettingsRates)),
                           QStringLiteral("%1 Hz").arg(format.sampleRate), format.sampleRate);
    }
    // Looked up again by value, since an inserted rate has moved those after it; by now the rate
    // is surely in the list.
    rates_->setCurrentIndex(rates_->findData(format.sampleRate));
    rates_->setToolTip(QStringLiteral(
        "The rate the music is played at. The player starts at 29300 Hz, the design's own\n"
        "choice, which stays until another rate is chosen here; the console's DSP makes\n"
        "32000 Hz, which the renderer takes by default. Higher rates cost more work, not\n"
        "more detail than the music has."));
    // Found by value as well, because its index is one higher when a lower rate was inserted
    // before it.
    const int snes = rates_->findData(23900u);
    if (snes >= 0)
        rates_->setItemData(snes,
                            QStringLiteral("23900 Hz, the design's name for it; the console's "
                                           "DSP itself makes 32000 Hz"),
                            Qt::ToolTipRole);
    rates_->setGeometry(units.rect(72, 7, 72, 12));

    addLabel(this, units, "Bit Depth :", 26);
    depths_ = addRadioPair(this, units, 25, {"8-bit", 1018, "8 bit"}, {"16-bit", 1019, "16 bit"});
    addLabel(this, units, "Channels :", 40);
    channels_ = addRadioPair(this, units, 39, {"mono", 1020, "Mono"}, {"stereo", 1021, "Stereo"});

    addLabel(this, units, "Volume Multiplier:", 56);
    multipliers_ = new QComboBox(this);
    nameControl(multipliers_, "volume-multiplier", 1005);
    for (const char* name : kMultiplierNames)
        multipliers_->addItem(QLatin1String(name));
    multipliers_->setGeometry(units.rect(72, 54, 40, 12));
    multipliers_->setToolTip(QStringLiteral(
        "x2 plays at the console's own level in both sound models; each step up doubles it"));

    addLabel(this, units, "Sound :", 73);
    models_ = new QComboBox(this);
    nameControl(models_, "sound-model", 1006);
    for (const char* name : kModelNames)
        models_->addItem(QLatin1String(name));
    models_->setCurrentIndex(model == SoundModel::Console ? 1 : 0);
    const char* const kModelTips[] = {
        "The design's sound: the processor counted by instructions, the voices mixed per 10 ms "
        "at the output rate. The default; light on the machine.",
        "The console's sound: the processor counted by cycles, the DSP at its own 32000 Hz, "
        "then resampled to the output rate. Closer to the hardware; more work."};
    for (int i = 0; i < 2; ++i)
        models_->setItemData(i, QLatin1String(kModelTips[i]), Qt::ToolTipRole);
    models_->setToolTip(QStringLiteral("How the music is made: \"As designed\" (the default) "
                                       "or \"Like the console\"; point at a choice for more"));
    models_->setGeometry(units.rect(72, 71, 72, 12));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    nameControl(ok, "ok", 1);
    ok->setGeometry(units.rect(37, 90, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    nameControl(cancel, "cancel", 2);
    cancel->setGeometry(units.rect(94, 90, 50, 14));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Any other depth, like any other channel count below, leaves both buttons unchecked;
    // checkedId then gives -1, which applyTo takes as "keep what was there".
    if (format.bitsPerSample == 8 || format.bitsPerSample == 16)
        depths_->button(format.bitsPerSample == 16 ? 1 : 0)->setChecked(true);
    if (format.channels == 1 || format.channels == 2)
        channels_->button(format.channels == 2 ? 1 : 0)->setChecked(true);
    multipliers_->setCurrentIndex(shownMultiplier_);
}

void SettingsDialog::applyTo(OutputFormat& format) const {
    // Read from the item's data, not from its index, because an inserted rate makes the list
    // differ from kSettingsRates.
    format.sampleRate = rates_->currentData().toUInt();
    const int depth = depths_->checkedId();
    // Id 1 is the 16 bit button and id 0 the 8 bit one; -1 means none was chosen, so the depth
    // given to the constructor is returned.
    format.bitsPerSample = depth < 0 ? shown_.bitsPerSample : (depth == 1 ? 16 : 8);
    const int channels = channels_->checkedId();
    format.channels = channels < 0 ? shown_.channels : (channels == 1 ? 2 : 1);
    const int multiplier = multipliers_->currentIndex();
    // The list shows the exponent in effect, which may differ from the one stored. If the choice
    // has not moved, the stored value goes back as it was; otherwise the new index becomes the
    // exponent.
    format.volumeExponent = multiplier == shownMultiplier_ ? shown_.volumeExponent : multiplier;
}

SoundModel SettingsDialog::soundModel() const {
    // Index 1 is the console's model, as in kModelNames; any other index gives Design.
    return models_->currentIndex() == 1 ? SoundModel::Console : SoundModel::Design;
}

} // namespace tonvex
