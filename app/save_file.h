// SPDX-License-Identifier: MIT
// Writing a whole file so that it appears complete or not at all: what was there before stays
// until the new bytes are all on disk.
#pragma once

#include <string>

#include <QString>

namespace tonvex {

// Writes `bytes` to `path` (its folder made when missing); false, with `error`, when it cannot.
bool saveFile(const QString& path, const std::string& bytes, QString& error);

} // namespace tonvex
