// SPDX-License-Identifier: MIT
#include "core/file_names.h"

namespace tonvex {

std::string fileNameOf(const std::string& path) {
    const size_t cut = path.find_last_of("\\/:");
    // A path ending in a separator gives an empty name.
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string lowercaseAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string lowercaseExtension(const std::string& path) {
    // Cutting to the name first keeps a folder's dot out: "v1.2/song" has no extension, while
    // "v1.2/Song.SPC" gives "spc".
    const std::string name = fileNameOf(path);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : lowercaseAscii(name.substr(dot + 1));
}

} // namespace tonvex
