// SPDX-License-Identifier: MIT
// What tonvex-render writes, as the library and the GStreamer element are compared with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tonvex::test {

// The samples of a WAV file: its data chunk; empty when it has none.
std::vector<uint8_t> wavSamples(const std::vector<uint8_t>& wav);

// The samples tonvex-render (`program`) writes for `args` (input and options; the output is
// added); empty, with a test failure, when it fails.
std::vector<uint8_t> renderedSamples(const std::string& program, std::vector<std::string> args);

} // namespace tonvex::test
