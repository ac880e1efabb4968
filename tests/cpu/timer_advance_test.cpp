// SPDX-License-Identifier: MIT
// Many timer steps at once, as the idle-loop fast-forward takes them: exactly what as many
// single steps do, and the step that next changes a counter.
#include <gtest/gtest.h>

#include <cstring>

#include "core/sound_module.h"
#include "cpu/timers.h"
#include "support/module.h"

using namespace tonvex;

namespace {

struct TimerSetup {
    uint8_t enabled[kTimerCount];
    uint16_t period[kTimerCount];
    uint16_t position[kTimerCount];
    uint8_t counter[kTimerCount];
    uint32_t stepCount;
};

// Periods of 1, 256 and odd ones; a position at or beyond a shortened period; a counter byte
// above 15 from a loaded image; step counts on both sides of 8.
const TimerSetup kSetups[] = {
    {{1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, 0},
    {{1, 0, 1}, {7, 3, 200}, {3, 1, 150}, {15, 2, 9}, 5},
    {{0, 1, 0}, {256, 256, 256}, {255, 0, 17}, {0x37, 0xFF, 4}, 7},
    {{1, 1, 1}, {4, 9, 2}, {6, 9, 5}, {1, 14, 0x80}, 8},
    {{1, 1, 0}, {0, 5, 0}, {0, 2, 0}, {0, 0, 0}, 9}, // period 0 before a set-up
    {{0, 0, 0}, {3, 3, 3}, {1, 1, 1}, {5, 5, 5}, 2},
};

void apply(const TimerSetup& s) {
    SoundModule& m = test::livePlayer().module;
    for (int t = 0; t < kTimerCount; ++t) {
        m.timers[t].enabled = s.enabled[t];
        m.timers[t].period = s.period[t];
        m.timers[t].position = s.position[t];
        m.SoundRam[0xFD + t] = s.counter[t];
    }
    m.timerStepCount = s.stepCount;
}

struct TimerOutcome {
    uint16_t position[kTimerCount];
    uint8_t counter[kTimerCount];
    uint32_t stepCount;
    bool operator==(const TimerOutcome&) const = default;
};

TimerOutcome outcome() {
    const SoundModule& m = test::livePlayer().module;
    TimerOutcome o{};
    for (int t = 0; t < kTimerCount; ++t) {
        o.position[t] = m.timers[t].position;
        o.counter[t] = m.SoundRam[0xFD + t];
    }
    o.stepCount = m.timerStepCount;
    return o;
}

} // namespace

TEST(TimerAdvance, IsThatManySingleSteps) {
    for (const TimerSetup& setup : kSetups) {
        for (uint32_t steps : {0u, 1u, 2u, 7u, 8u, 9u, 63u, 64u, 255u, 256u, 257u, 1000u, 4097u}) {
            SCOPED_TRACE(testing::Message() << "setup " << (&setup - kSetups) << ", " << steps);
            apply(setup);
            for (uint32_t i = 0; i < steps; ++i)
                timerTick(test::live());
            const TimerOutcome stepped = outcome();
            apply(setup);
            timerAdvance(test::live(), steps);
            EXPECT_TRUE(outcome() == stepped);
        }
    }
}

// For all counters and for each set of them (bit t for timer t): the steps up to and including
// the first that changes one of them.
TEST(TimerAdvance, KnowsTheStepThatNextChangesACounter) {
    for (const TimerSetup& setup : kSetups) {
        for (uint8_t counters = 0; counters <= 7; ++counters) {
            SCOPED_TRACE(testing::Message()
                         << "setup " << (&setup - kSetups) << ", counters " << int{counters});
            apply(setup);
            const uint32_t predicted = timerStepsUntilCounterChange(test::live(), counters);
            const auto watched = [&] {
                uint32_t bytes = 0;
                for (int t = 0; t < kTimerCount; ++t)
                    if (counters >> t & 1)
                        bytes |= uint32_t{test::livePlayer().module.SoundRam[0xFD + t]} << 8 * t;
                return bytes;
            };
            const uint32_t before = watched();
            uint32_t steps = 0;
            while (steps < 5000 && watched() == before) {
                timerTick(test::live());
                ++steps;
            }
            if (predicted == kNoCounterChange)
                EXPECT_EQ(steps, 5000u);
            else
                EXPECT_EQ(steps, predicted);
        }
    }
}
