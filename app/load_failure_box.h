// SPDX-License-Identifier: MIT
// The message box of a file that did not load.
#pragma once

#include <QString>

class QWidget;

namespace tonvex {

// "Unable to load SPC file :\n" and the path, with an OK button; the reason, when known, below.
void showLoadFailure(QWidget* parent, const QString& path, const QString& reason = QString());

} // namespace tonvex
