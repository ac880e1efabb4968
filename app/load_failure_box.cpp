// SPDX-License-Identifier: MIT
#include "app/load_failure_box.h"

#include <QMessageBox>

namespace tonvex {

// Warns in a modal box that a file could not be loaded and returns once the user closes it; an
// empty reason adds no second text.
void showLoadFailure(QWidget* parent, const QString& path, const QString& reason) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Tonvex"),
                    QStringLiteral("Unable to load SPC file :\n") + path, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("load-failure-box"));
    if (!reason.isEmpty()) box.setInformativeText(reason);
    box.exec();
}

} // namespace tonvex
