// SPDX-License-Identifier: MIT
// The program's About box.
#pragma once

class QWidget;

namespace tonvex {

// Its icon, its name and version and a word of thanks, run modally.
void showAboutBox(QWidget* parent);

} // namespace tonvex
