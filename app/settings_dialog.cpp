#include "app/settings_dialog.h"

#include <algorithm>
#include <iterator>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "app/dialog_units.h"

namespace tonvex {

namespace {

constexpr int kRateIndexFallback = 1; // 8000 Hz

const char* const kRateNames[] = {"4000 Hz",  "8000 Hz",  "16000 Hz", "23900 Hz (SNES)",
                                  "24000 Hz", "32000 Hz", "44100 Hz", "48000 Hz"};
static_assert(std::size(kRateNames) == std::size(kSettingsRates));

const char* const kMultiplierNames[] = {"x1", "x2", "x4", "x8"};

int rateIndex(uint32_t rate) {
    for (int i = 0; i < static_cast<int>(std::size(kSettingsRates)); ++i)
        if (kSettingsRates[i] == rate) return i;
    return -1;
}

QLabel* addLabel(QWidget* dialog, const DialogUnits& units, const char* text, int top) {
    auto* label = new QLabel(QLatin1String(text), dialog);
    label->setGeometry(units.rect(7, top, 64, 8));
    return label;
}

QButtonGroup* addRadioPair(QWidget* dialog, const DialogUnits& units, int top, const char* firstId,
                           const char* firstText, const char* secondId, const char* secondText) {
    auto* group = new QButtonGroup(dialog);
    const std::pair<const char*, const char*> buttons[] = {{firstId, firstText},
                                                           {secondId, secondText}};
    int left = 72;
    for (const auto& [id, text] : buttons) {
        auto* button = new QRadioButton(QLatin1String(text), dialog);
        button->setObjectName(QLatin1String(id));
        button->setGeometry(units.rect(left, top, 36, 10));
        group->addButton(button, group->buttons().size());
        left += 38;
    }
    return group;
}

} // namespace

SettingsDialog::SettingsDialog(OutputFormat& format, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("129"));
    setWindowTitle(QStringLiteral("Tonvex Settings"));
    const DialogUnits units(font());
    setFixedSize(units.size(151, 93));

    addLabel(this, units, "Sample Rate :", 9);
    rates_ = new QComboBox(this);
    rates_->setObjectName(QStringLiteral("1004"));
    for (const char* name : kRateNames)
        rates_->addItem(QLatin1String(name));
    rates_->setGeometry(units.rect(72, 7, 72, 12));

    addLabel(this, units, "Bit Depth :", 26);
    depths_ = addRadioPair(this, units, 25, "1018", "8 bit", "1019", "16 bit");
    addLabel(this, units, "Channels :", 40);
    channels_ = addRadioPair(this, units, 39, "1020", "Mono", "1021", "Stereo");

    addLabel(this, units, "Volume Multiplier:", 56);
    multipliers_ = new QComboBox(this);
    multipliers_->setObjectName(QStringLiteral("1005"));
    for (const char* name : kMultiplierNames)
        multipliers_->addItem(QLatin1String(name));
    multipliers_->setGeometry(units.rect(72, 54, 40, 12));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setGeometry(units.rect(37, 73, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->setGeometry(units.rect(94, 73, 50, 14));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    int rate = rateIndex(format.sampleRate);
    if (rate < 0) {
        rate = kRateIndexFallback;
        format.sampleRate = kSettingsRates[rate];
    }
    rates_->setCurrentIndex(rate);
    if (format.bitsPerSample != 8 && format.bitsPerSample != 16) format.bitsPerSample = 8;
    depths_->button(format.bitsPerSample == 16 ? 1 : 0)->setChecked(true);
    if (format.channels != 1 && format.channels != 2) format.channels = 1;
    channels_->button(format.channels == 2 ? 1 : 0)->setChecked(true);
    // The list has no "no choice": an exponent it cannot show would otherwise come back as -1.
    if (format.volumeExponent < 0 || format.volumeExponent > 3) format.volumeExponent = 0;
    multipliers_->setCurrentIndex(format.volumeExponent);
}

void SettingsDialog::applyTo(OutputFormat& format) const {
    const int rate = rates_->currentIndex();
    format.sampleRate = kSettingsRates[rate >= 0 ? rate : kRateIndexFallback];
    format.bitsPerSample = depths_->checkedId() == 1 ? 16 : 8;
    format.channels = channels_->checkedId() == 1 ? 2 : 1;
    format.volumeExponent = std::max(multipliers_->currentIndex(), 0);
}

} // namespace tonvex
