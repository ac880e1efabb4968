// SPDX-License-Identifier: MIT
#include "app/options_dialog.h"

#include <iterator>

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "app/control_ids.h"
#include "app/dialog_units.h"
#include "app/resources.h"

namespace tonvex {

namespace {

// Builds a fixed-size dialog of three check boxes and a column of icon radio buttons, and hands
// back what is set in them as a FileTypeChoice. The constructor makes, names and places the
// controls; choice() only reads them, so it is of use once the dialog has been accepted. A radio
// button's id in its group is its index in the table below, and that index leaves the dialog as
// the chosen icon.
struct IconChoice {
    const char* name;
    int id;
    const char* text;
};

// Radio button k shows, and registers, file icon k + 1.
constexpr IconChoice kIconChoices[] = {
    {"icon-1", 1015, "Super Nintend Icon"},
    {"icon-2", 1016, "Supa Famicom Icon"},
    {"icon-3", 1017, "Zendry's Icon"},
};

QCheckBox* addCheckBox(QWidget* dialog, const DialogUnits& units, const char* name, int id,
                       const char* text, int top) {
    auto* box = new QCheckBox(QLatin1String(text), dialog);
    nameControl(box, name, id);
    box->setGeometry(units.rect(14, top, 100, 10));
    box->setChecked(true);
    return box;
}

} // namespace

OptionsDialog::OptionsDialog(QWidget* parent) : QDialog(parent) {
    nameControl(this, "options-dialog", 132);
    setWindowTitle(QStringLiteral("Options"));
    const DialogUnits units(font());
    setFixedSize(units.size(146, 149));

    auto* label = new QLabel(QStringLiteral("Associate File Types :"), this);
    label->setGeometry(units.rect(7, 7, 132, 8));
    spcFiles_ = addCheckBox(this, units, "spc-files", 1013, "SPC files", 18);
    dstFiles_ = addCheckBox(this, units, "dst-files", 1014, "DST files", 30);
    rsnFiles_ = addCheckBox(this, units, "rsn-files", 1018, "RSN sets", 42);

    auto* frame = new QGroupBox(QStringLiteral("SPC Icon :"), this);
    frame->setGeometry(units.rect(7, 56, 132, 70));
    icons_ = new QButtonGroup(this);
    for (int k = 0; k < static_cast<int>(std::size(kIconChoices)); ++k) {
        const int top = 68 + 19 * k;
        // A child of the dialog, not of the frame, so that its place counts from the dialog's
        // corner like that of the other controls.
        auto* button = new QRadioButton(QLatin1String(kIconChoices[k].text), this);
        nameControl(button, kIconChoices[k].name, kIconChoices[k].id);
        // 4 units down centres a button 10 high beside its picture 18 high: 4 + 10 + 4 = 18.
        button->setGeometry(units.rect(14, top + 4, 96, 10));
        // The id is given here because the group would otherwise hand out negative ones, and
        // checkedId() would no longer be an index.
        icons_->addButton(button, k);
        auto* picture = new QLabel(this);
        picture->setGeometry(units.rect(112, top, 20, 18));
        picture->setAlignment(Qt::AlignCenter);
        picture->setPixmap(resourceIcon(fileIconName(k)).pixmap(32, 32));
    }
    // An exclusive group with one button checked keeps one checked, so choice() does not meet the
    // -1 that stands for none.
    icons_->button(0)->setChecked(true);

    auto* registerButton = new QPushButton(QStringLiteral("Register"), this);
    nameControl(registerButton, "register", 1);
    registerButton->setGeometry(units.rect(20, 130, 50, 14));
    registerButton->setDefault(true);
    connect(registerButton, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    nameControl(cancel, "cancel", 2);
    cancel->setGeometry(units.rect(76, 130, 50, 14));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

FileTypeChoice OptionsDialog::choice() const {
    return FileTypeChoice{spcFiles_->isChecked(), dstFiles_->isChecked(), icons_->checkedId(),
                          rsnFiles_->isChecked()};
}

} // namespace tonvex
