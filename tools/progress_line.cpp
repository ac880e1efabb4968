// SPDX-License-Identifier: MIT
#include "tools/progress_line.h"

#include <algorithm>
#include <cstdio>

namespace tonvex {

// Turns a completed fraction into one status line on stderr, remembering the drawn text in last_
// so that an unchanged line is not sent again. At 100 percent update() ends the line itself, and
// finished_ then silences later updates.
ProgressLine::ProgressLine(bool shown) : shown_(shown), start_(std::chrono::steady_clock::now()) {}

void ProgressLine::update(double fraction, size_t songsDone, size_t songs) {
    if (!shown_ || finished_) return;
    fraction = std::min(1.0, std::max(0.0, fraction));
    const int percent = static_cast<int>(fraction * 100);
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    char bar[41];
    // Integer division rounds down: 37 percent fills 37 * 40 / 100 = 14 cells.
    const int filled = percent * 40 / 100;
    std::fill(bar, bar + filled, '#');
    std::fill(bar + filled, bar + 40, '.');
    bar[40] = '\0';
    char line[160];
    int n = std::snprintf(line, sizeof line, "[%s] %3d%%", bar, percent);
    if (songs > 0)
        n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "  %zu/%zu songs",
                           songsDone, songs);
    // An estimate only once there is something to go by.
    if (percent < 100 && fraction >= 0.01 && elapsed >= 1) {
        // Assumes the average pace so far holds: 30 s at a fraction of 0.25 leave 30 * 0.75 / 0.25
        // = 90 s, shown as 1:30.
        const auto left = static_cast<long>(elapsed * (1 - fraction) / fraction + 0.5);
        std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "  %ld:%02ld left", left / 60,
                      left % 60);
    }
    if (line == last_) return;
    last_ = line;
    std::fprintf(stderr, "\r%s\033[K", line);
    if (percent == 100) {
        std::fputc('\n', stderr);
        finished_ = true;
    }
}

void ProgressLine::clear() {
    if (shown_ && !last_.empty() && !finished_) std::fputs("\r\033[K", stderr);
    // Forgetting the text lets the next update draw even an identical line.
    last_.clear();
}

void ProgressLine::finish() {
    if (shown_ && !last_.empty() && !finished_) std::fputc('\n', stderr);
    finished_ = true;
}

} // namespace tonvex
