// Helpers shared by the core tests: temporary files and whole-state comparison.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/sound_module.h"

namespace tonvex::test {

// A private directory under the system's temporary directory, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readFile(const std::string& path);

// Bytes that differ from one offset to the next and between seeds at every offset.
std::vector<uint8_t> patternBytes(size_t size, uint8_t seed);

template <typename T> std::vector<uint8_t> bytesOf(const T& value) {
    std::vector<uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// Offset of the first byte that differs, or -1 when equal (sizes must match).
long firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// Everything a load may change.
struct PlayerState {
    std::vector<uint8_t> module;
    std::vector<uint8_t> snapshot;
    PlaybackMode playbackMode;
    std::string loadedFileName;
    uint32_t streamPosition;

    static PlayerState capture();
    bool operator==(const PlayerState&) const = default;
};

// What the playback driver does between instruction groups.
void tickTimers(int steps);

} // namespace tonvex::test
