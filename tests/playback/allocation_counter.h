// SPDX-License-Identifier: MIT
// Heap use seen by this test binary, which replaces the global operator new to count it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tonvex::test {

struct AllocationStats {
    uint64_t count = 0; // calls of operator new since the last reset
    size_t largest = 0; // largest single request since the last reset
};

void resetAllocationStats();
AllocationStats allocationStats();

} // namespace tonvex::test
