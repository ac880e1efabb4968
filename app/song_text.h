// SPDX-License-Identifier: MIT
// How the player writes what it knows of a song for people: tag text and times.
#pragma once

#include <string>

#include <QString>

namespace tonvex {

// A tag's text, trimmed: UTF-8 when it is valid, else Latin-1 (what the ripper's system used).
QString tagText(const std::string& bytes);

// "m:ss", or "h:mm:ss" from an hour on; a negative time reads as 0:00.
QString clockText(qint64 microseconds);

} // namespace tonvex
