// SPDX-License-Identifier: MIT
// How the player writes what it knows of a song for people: tag text and times.
#pragma once

#include <string>

#include <QString>

namespace tonvex {

struct SpcTag;

// A tag's text, which media/ has read by the tag text rule.
QString tagText(const std::string& utf8);

// "m:ss", or "h:mm:ss" from an hour on; a negative time reads as 0:00.
QString clockText(qint64 microseconds);

// The soundtrack's track and disc as xid6 gives them, "3b, disc 2"; empty without.
QString trackText(const SpcTag& tag);
// xid6's parts of the length, "intro 0:20 + loop 0:10 x 2 + end 0:05"; empty without.
QString loopText(const SpcTag& tag);
// The publisher and the copyright year, "Tonvex Records, © 1995"; empty without.
QString publisherText(const SpcTag& tag);

// A song's length with its fade beside it, "2:35 + 10 s fade" (the play time, then the fade;
// `length` holds both), and marked "3:00?" when no tag gives it.
QString lengthText(qint64 length, qint64 fade, bool guessed);
// Put before a length that the loop finder measured.
inline constexpr char16_t kMeasuredMark[] = u"\u21BB ";

} // namespace tonvex
