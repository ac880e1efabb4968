// SPDX-License-Identifier: MIT
// Songs of a batch on threads: up to N at once, and only as many as a memory budget holds, so
// that a set of large songs is not N times as hungry as one of them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tonvex {

struct PoolLimits {
    int threads = 1;
    uint64_t budget = 0; // bytes all running songs may claim together
};

// Runs task(i) for every i of `costs` in order, on up to `limits.threads` threads, starting one
// only while its cost fits the budget beside those running (a song that alone exceeds it runs
// alone). Calls `watch` on the calling thread about ten times a second until all have ended.
// Once `stop` is set no task starts; the running ones are left to see it themselves.
void runSongPool(const std::vector<uint64_t>& costs, const PoolLimits& limits,
                 const std::function<void(size_t)>& task, const std::function<void()>& watch,
                 const std::atomic<bool>& stop);

} // namespace tonvex
