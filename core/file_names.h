// SPDX-License-Identifier: MIT
// Names of files as the system gives them: bytes, with ASCII letters folded where a name is
// compared.
#pragma once

#include <string>

namespace tonvex {

// The part of `path` after its last "\", "/" or ":".
std::string fileNameOf(const std::string& path);

// `text` with its ASCII letters in lower case; other bytes stay as they are.
std::string lowercaseAscii(std::string text);

// What follows the last "." of the file's own name (fileNameOf), in lower case; empty without
// one.
std::string lowercaseExtension(const std::string& path);

} // namespace tonvex
