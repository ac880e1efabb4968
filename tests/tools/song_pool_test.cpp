// SPDX-License-Identifier: MIT
// The batch's pool: every song runs once, never more at once than the threads allow, and only
// as many as the memory budget holds (one alone when it exceeds it), so that -j N does not
// multiply a large set's peak by N.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/song_pool.h"

namespace {

struct Observed {
    size_t mostAtOnce = 0;
    uint64_t mostClaimed = 0;
    std::vector<size_t> order;
};

// Each song waits (up to two seconds) until `expected` run at once, so that a pool that allows
// more shows it, however slowly the threads start.
Observed runWith(const std::vector<uint64_t>& costs, int threads, uint64_t budget,
                 size_t expected) {
    Observed seen;
    std::mutex lock;
    std::condition_variable changed;
    size_t running = 0;
    uint64_t claimed = 0;
    const std::atomic<bool> stop{false};
    tonvex::runSongPool(
        costs, {threads, budget},
        [&](size_t i) {
            std::unique_lock<std::mutex> held(lock);
            seen.order.push_back(i);
            seen.mostAtOnce = std::max(seen.mostAtOnce, ++running);
            claimed += costs[i];
            seen.mostClaimed = std::max(seen.mostClaimed, claimed);
            changed.notify_all();
            changed.wait_for(held, std::chrono::seconds(2), [&] {
                return running >= expected || seen.order.size() == costs.size();
            });
            --running;
            claimed -= costs[i];
        },
        [] {}, stop);
    return seen;
}

TEST(SongPool, BoundsSongsAtOnceByThreadsAndMemory) {
    struct Case {
        const char* what;
        std::vector<uint64_t> costs;
        int threads;
        uint64_t budget;
        size_t mostAtOnce;
    };
    const std::vector<Case> cases = {
        {"small songs: as many as the threads", std::vector<uint64_t>(12, 1), 4, 100, 4},
        {"large songs: as many as the budget", std::vector<uint64_t>(12, 30), 8, 100, 3},
        {"each larger than the budget: one at a time", std::vector<uint64_t>(5, 300), 8, 100, 1},
        {"one thread", std::vector<uint64_t>(4, 1), 1, 100, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Observed seen = runWith(c.costs, c.threads, c.budget, c.mostAtOnce);
        EXPECT_EQ(seen.mostAtOnce, c.mostAtOnce);
        if (c.mostAtOnce > 1) {
            EXPECT_LE(seen.mostClaimed, c.budget);
        }
        std::vector<size_t> ran = seen.order, all(c.costs.size());
        std::sort(ran.begin(), ran.end());
        for (size_t i = 0; i < all.size(); ++i)
            all[i] = i;
        EXPECT_EQ(ran, all) << "every song runs once";
    }
}

// Once stopped, no song starts; the running ones finish.
TEST(SongPool, StartsNothingOnceStopped) {
    std::atomic<bool> stop{false};
    std::atomic<size_t> started{0};
    tonvex::runSongPool(
        std::vector<uint64_t>(20, 1), {2, 100},
        [&](size_t) {
            if (++started == 3) stop = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        },
        [] {}, stop);
    EXPECT_LE(started.load(), 4u);
}

} // namespace
