/*
 * Gives the tests temporary directories, raw byte files, repeatable byte patterns and state
 * captures to compare. PlayerState::capture copies the module and the snapshot out as bytes, so
 * later changes to the global player leave a capture untouched.
 */
#include "core_test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "cpu/timers.h"

namespace tonvex::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tonvex-test-XXXXXX").string();
    // mkdtemp rewrites the X characters in place, so it gets the string's own buffer, and path_ is
    // set afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> patternBytes(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    // The (i >> 8) term keeps the pattern from repeating after 256 bytes: with seed 0, offset 0
    // holds 0 and offset 256 holds 7.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 8) * 7 + seed);
    return bytes;
}

long firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Unequal sizes give 0, never the -1 that means equal.
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return static_cast<long>(i);
    return -1;
}

PlayerState PlayerState::capture() {
    return {bytesOf(player.module), bytesOf(player.snapshot), player.playbackMode,
            player.loadedFileName, player.streamPosition};
}

void tickTimers(int steps) {
    for (int i = 0; i < steps; ++i) {
        timerTick();
    }
}

} // namespace tonvex::test
