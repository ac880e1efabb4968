// SPDX-License-Identifier: MIT
// File > Open's and Add Files' file chooser, and Open Folder's.
#pragma once

#include <string>
#include <vector>

class QWidget;

namespace tonvex {

// Asks for one or more music files, starting in `folder` (bytes); gives the chosen paths as
// the system names them, none when the user cancels.
std::vector<std::string> askForMusicFiles(QWidget* parent, const std::string& folder);
// Asks for a folder, starting in `folder`; empty when the user cancels.
std::string askForMusicFolder(QWidget* parent, const std::string& folder);

} // namespace tonvex
