// SPDX-License-Identifier: MIT
#include "tools/same_file.h"

#include <filesystem>

#include <sys/stat.h>

namespace tonvex {

namespace fs = std::filesystem;

namespace {

fs::path resolved(const std::string& path) {
    std::error_code error;
    // Stands in when the links cannot be followed.
    const fs::path absolute = fs::absolute(path, error).lexically_normal();
    // Accepts a path whose last parts do not exist yet, as with an output still to be made.
    fs::path out = fs::weakly_canonical(absolute, error);
    return error ? absolute : out;
}

} // namespace

bool sameFile(const std::string& a, const std::string& b) {
    struct stat first {
    }, second{};
    // Device and inode also match two hard links, whose resolved paths differ.
    if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return resolved(a) == resolved(b);
}

} // namespace tonvex
