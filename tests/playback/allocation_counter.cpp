// SPDX-License-Identifier: MIT
#include "allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Replaces the global operator new and delete so that every request through them passes
// countedAllocation, which updates two atomics shared by all threads. Callers reset the figures,
// run the code under test, then read them.
std::atomic<uint64_t> allocations{0};
std::atomic<size_t> largestAllocation{0};

void* countedAllocation(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    size_t seen = largestAllocation.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once another thread has stored something at
    // least as large.
    while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
    }
    // malloc(0) may return null, which would look like exhausted memory.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) {
    return countedAllocation(size);
}
void* operator new[](std::size_t size) {
    return countedAllocation(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace tonvex::test {

void resetAllocationStats() {
    allocations = 0;
    largestAllocation = 0;
}

AllocationStats allocationStats() {
    return {allocations.load(), largestAllocation.load()};
}

} // namespace tonvex::test
