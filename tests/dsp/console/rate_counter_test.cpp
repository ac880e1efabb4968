// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "dsp/console/rate_counter.h"

using namespace tonvex::console;

namespace {

// Compares firingRates, which packs the 32 rates into one bit mask, with RateTable at each counter
// value from 0 to kCounterStart, and checks how counterStep counts down and wraps.
TEST(ConsoleRateCounter, FiringRatesFollowTheTableOverAWholeTurn) {
    for (int32_t counter = 0; counter <= kCounterStart; ++counter) {
        const uint32_t firing = firingRates(counter);
        for (int rate = 0; rate < 32; ++rate) {
            const RateEntry& entry = RateTable[rate];
            // A period of 0 marks a rate that does not fire; testing it first also keeps the
            // modulo from dividing by zero.
            const bool expected = entry.period != 0 && (counter + entry.offset) % entry.period == 0;
            ASSERT_EQ(firing >> rate & 1, expected ? 1u : 0u)
                << "counter " << counter << " rate " << rate;
        }
    }
}

TEST(ConsoleRateCounter, CountsDownAndWraps) {
    EXPECT_EQ(counterStep(0), 0x77FF);
    EXPECT_EQ(counterStep(0x77FF), 0x77FE);
    EXPECT_EQ(counterStep(1), 0);
}

} // namespace
