// SPDX-License-Identifier: MIT
// Paths are kept as the bytes the system gave (the command line, a drop, a desktop launch):
// names in an old 8-bit encoding such as Shift-JIS are no valid UTF-8, and text decoded from
// them cannot be turned back into the same bytes. Text is only for what a person reads.
#pragma once

#include <string>

#include <QString>

namespace tonvex {

// The path for captions and messages.
QString displayPath(const std::string& path);

// The file a Qt dialog chose, as the system names it. Qt hands back decoded text; where that
// text no longer names an existing file, the folder is searched for the name that decodes to
// it. Text that matches nothing comes back encoded as it is.
std::string systemPath(const QString& chosen);

} // namespace tonvex
