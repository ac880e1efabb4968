// SPDX-License-Identifier: MIT
#include "media/tag_date.h"

#include <cstdio>

namespace tonvex {

namespace {

// Tells a date's form by its length and the places of its digits, reads year, month and day from
// it, then checks them against the calendar and writes them in one form. digitsAt has to pass
// before numberAt runs, since std::stoul throws on text without a number. A year alone returns
// early and skips the calendar checks.
bool digitsAt(const std::string& text, size_t at, size_t count) {
    if (at + count > text.size()) return false;
    for (size_t i = at; i < at + count; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

unsigned numberAt(const std::string& text, size_t at, size_t count) {
    return static_cast<unsigned>(std::stoul(text.substr(at, count)));
}

} // namespace

std::optional<std::string> isoDate(const std::string& text) {
    unsigned year = 0, month = 0, day = 0;
    const size_t n = text.size();
    if (n == 4 && digitsAt(text, 0, 4)) {
        year = numberAt(text, 0, 4);
        if (year < 1900 || year > 2999) return std::nullopt;
        return text;
    }
    if (n == 8 && digitsAt(text, 0, 8)) {
        year = numberAt(text, 0, 4), month = numberAt(text, 4, 2), day = numberAt(text, 6, 2);
    } else if (n == 10 && digitsAt(text, 0, 4) && (text[4] == '-' || text[4] == '/') &&
               text[7] == text[4] && digitsAt(text, 5, 2) && digitsAt(text, 8, 2)) {
        year = numberAt(text, 0, 4), month = numberAt(text, 5, 2), day = numberAt(text, 8, 2);
    } else if (n == 10 && digitsAt(text, 0, 2) && text[2] == '/' && text[5] == '/' &&
               digitsAt(text, 3, 2) && digitsAt(text, 6, 4)) {
        month = numberAt(text, 0, 2), day = numberAt(text, 3, 2), year = numberAt(text, 6, 4);
    } else {
        return std::nullopt;
    }
    static constexpr unsigned kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested before it indexes kDays, so the order matters: 00 or 13 must not reach
    // the table.
    if (year < 1900 || year > 2999 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1])
        return std::nullopt;
    // The table lets February 29 through whatever the year; this refuses it for 1900 and 2007 but
    // keeps it for 2000.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leap) return std::nullopt;
    char iso[32];
    std::snprintf(iso, sizeof iso, "%04u-%02u-%02u", year, month, day);
    return std::string(iso);
}

} // namespace tonvex
