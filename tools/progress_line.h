// SPDX-License-Identifier: MIT
// The progress of a render on stderr: one line redrawn in place with a bar, the percentage, the
// songs done of a batch and the time left. Shown only on a terminal.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace tonvex {

class ProgressLine {
  public:
    explicit ProgressLine(bool shown);
    // `fraction` of the whole done, 0..1; `songs` 0 for a single song.
    void update(double fraction, size_t songsDone = 0, size_t songs = 0);
    // Clears the line for a message; the next update draws it again.
    void clear();
    void finish();

  private:
    bool shown_;
    std::string last_; // as drawn
    bool finished_ = false;
    std::chrono::steady_clock::time_point start_;
};

} // namespace tonvex
