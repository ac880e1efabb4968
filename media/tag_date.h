// SPDX-License-Identifier: MIT
// A tag's date read as a date.
#pragma once

#include <optional>
#include <string>

namespace tonvex {

// The date in ISO 8601 ("2007-09-22", or "2007" for a year alone) when it reads as a real
// date: YYYY-MM-DD, YYYY/MM/DD, YYYYMMDD, MM/DD/YYYY or the year.
std::optional<std::string> isoDate(const std::string& text);

} // namespace tonvex
