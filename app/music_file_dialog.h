// SPDX-License-Identifier: MIT
// File > Open's file chooser.
#pragma once

#include <string>
#include <vector>

class QWidget;

namespace tonvex {

// Asks for one or more music files, starting in `folder` (bytes); gives the chosen paths as
// the system names them, none when the user cancels.
std::vector<std::string> askForMusicFiles(QWidget* parent, const std::string& folder);

} // namespace tonvex
