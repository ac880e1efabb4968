// SPDX-License-Identifier: MIT
// Reading the text/uri-list that a drag and drop carries.
#pragma once

#include <string>
#include <vector>

#include <QByteArray>

namespace tonvex {

// The local files of a drop's text/uri-list, as the bytes the URIs carry (file:// URIs only).
std::vector<std::string> droppedPaths(const QByteArray& uriList);

} // namespace tonvex
