// SPDX-License-Identifier: MIT
#include "tools/song_pool.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tonvex {

void runSongPool(const std::vector<uint64_t>& costs, const PoolLimits& limits,
                 const std::function<void(size_t)>& task, const std::function<void()>& watch,
                 const std::atomic<bool>& stop) {
    std::mutex lock;
    std::condition_variable changed;
    size_t next = 0, running = 0;
    uint64_t claimed = 0;
    const auto work = [&] {
        std::unique_lock<std::mutex> held(lock);
        for (;;) {
            // Setting `stop` notifies nobody, so the wait wakes every 100 ms to look. The end of
            // the list is tested before costs[next] is read.
            changed.wait_for(held, std::chrono::milliseconds(100), [&] {
                return stop || next == costs.size() || running == 0 ||
                       claimed + costs[next] <= limits.budget;
            });
            if (stop || next == costs.size()) return;
            // The wait can also end by its timeout, with no room yet.
            if (running > 0 && claimed + costs[next] > limits.budget) continue;
            // Claimed under the lock, so each song is taken once and in order; the task itself
            // runs without it.
            const size_t song = next++;
            ++running;
            claimed += costs[song];
            held.unlock();
            task(song);
            held.lock();
            --running;
            claimed -= costs[song];
            changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    const size_t count =
        std::min<size_t>(static_cast<size_t>(std::max(1, limits.threads)), costs.size());
    for (size_t i = 0; i < count; ++i)
        threads.emplace_back(work);
    {
        std::unique_lock<std::mutex> held(lock);
        // Needs `running` at zero even after a stop, so `watch` goes on while the last songs end.
        const auto finished = [&] { return (next == costs.size() || stop) && running == 0; };
        while (!finished()) {
            // Released so that a slow `watch` does not hold up the workers.
            held.unlock();
            watch();
            held.lock();
            changed.wait_for(held, std::chrono::milliseconds(100), finished);
        }
    }
    for (std::thread& t : threads)
        t.join();
    // One last call, after the joins, shows the final state.
    watch();
}

} // namespace tonvex
