// SPDX-License-Identifier: MIT
// Scratch files for tests: a private directory per test under the system's temporary
// directory, removed with everything in it, and whole-file reads and writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tonvex::test {

class TempDir {
  public:
    TempDir(); // throws when no directory can be made
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes); // throws on failure
std::vector<uint8_t> readFile(const std::string& path);                     // empty when unreadable

} // namespace tonvex::test
