// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "console_fixture.h"
#include "dsp/console/interpolation.h"

using namespace tonvex;
using namespace tonvex::console;

namespace {

struct ImpulseCase {
    int fraction;
    int weights[4]; // oldest tap first, as the table gives them
};

// An impulse of 2048 at one tap returns that tap's table entry unchanged.
const ImpulseCase kImpulseCases[] = {
    {0, {370, 1305, 374, 0}},
    {1, {366, 1305, 378, 0}},
    {128, {56, 965, 969, 58}},
    {255, {0, 374, 1305, 370}},
};

TEST(ConsoleInterpolation, ImpulseAtEachTapGivesTheTable) {
    for (const ImpulseCase& c : kImpulseCases) {
        for (int tap = 0; tap < 4; ++tap) {
            int16_t taps[4] = {0, 0, 0, 0};
            taps[tap] = 2048;
            EXPECT_EQ(interpolate(taps, c.fraction), c.weights[tap])
                << "fraction " << c.fraction << " tap " << tap;
        }
    }
}

TEST(ConsoleInterpolation, ThreeFullScaleNegativeTapsWrapToPositive) {
    const int16_t taps[4] = {-16384, -16384, -16384, -16384};
    for (int fraction : {0, 1, 9})
        EXPECT_EQ(interpolate(taps, fraction), 16376) << fraction;
    // With less weight on the first three taps there is no wrap; the sum saturates.
    EXPECT_EQ(interpolate(taps, 128), -16384);
}

TEST(ConsoleInterpolation, FullScaleInputsStayIn15Bits) {
    for (int fraction = 0; fraction < 256; ++fraction) {
        for (int16_t level : {int16_t{16383}, int16_t{-16384}}) {
            const int16_t taps[4] = {level, level, level, level};
            const int32_t value = interpolate(taps, fraction);
            EXPECT_GE(value, -16384);
            EXPECT_LE(value, 16383);
        }
    }
}

} // namespace
