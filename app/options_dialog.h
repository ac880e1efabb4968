// SPDX-License-Identifier: MIT
// File > Options...: which music files to associate with the player, and their icon.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>

#include "app/file_types.h"

namespace tonvex {

class OptionsDialog : public QDialog {
  public:
    // Opens with both kinds ticked and the first icon chosen, whatever was registered before.
    explicit OptionsDialog(QWidget* parent = nullptr);

    FileTypeChoice choice() const;

  private:
    QCheckBox* spcFiles_;
    QCheckBox* dstFiles_;
    QCheckBox* rsnFiles_;
    QButtonGroup* icons_;
};

} // namespace tonvex
