// How the player writes what it knows of a song for people: tag text and times.
#pragma once

#include <string>

#include <QString>

namespace tonvex {

// A tag's text, which media/ has read by the tag text rule.
QString tagText(const std::string& utf8);

// "m:ss", or "h:mm:ss" from an hour on; a negative time reads as 0:00.
QString clockText(qint64 microseconds);

} // namespace tonvex
