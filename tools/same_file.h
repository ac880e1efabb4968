// SPDX-License-Identifier: MIT
// Whether two paths name one file, however they are written: an output must never replace an
// input, nor the audio file the DSP stream beside it.
#pragma once

#include <string>

namespace tonvex {

// The same device and inode when both exist; otherwise the same path once resolved (the
// existing part's links followed, "." and ".." taken away).
bool sameFile(const std::string& a, const std::string& b);

} // namespace tonvex
