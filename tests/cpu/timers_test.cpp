// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "core/sound_module.h"
#include "cpu/timers.h"
#include "machine/machine.h"
#include "support/module.h"

using namespace tonvex;
using tonvex::test::live;
using tonvex::test::tickTimers;

namespace {

// Power-on state, then timer `t` started with `target`; the step count as restore leaves it.
void startTimer(int t, uint8_t target) {
    // The step count decides which calls reach timers 0 and 1, so it is zeroed to make their first
    // step fall on the eighth call.
    resetSoundModule(test::livePlayer());
    test::live().timerStepCount = 0;
    // The target goes in first because a start takes its period from the stored target byte. The
    // control value 1 << t, $04 for timer 2, leaves the other two stopped.
    writeTimerTarget(test::live(), t, target);
    writeControlRegister(test::live(), static_cast<uint8_t>(1 << t));
}

// Looks at the RAM byte itself, so checking a counter does not clear it as a processor read would.
uint8_t counter(int t) {
    return test::live().SoundRam[0xFD + t];
}

} // namespace

TEST(Timers, CounterAdvancesOncePerPeriodOfItsTimer) {
    // Timers 0 and 1 step on every eighth call, timer 2 on each call: timer 0 with target 2 first
    // advances at call 2 * 8 = 16, timer 1 with target 0 at call 256 * 8 = 2048.
    const struct {
        int timer;
        uint8_t target;
        int calls;
        uint8_t counter;
    } cases[] = {
        {2, 1, 1, 1},   {2, 1, 5, 5},  {2, 1, 15, 15}, {2, 1, 16, 0},  // wraps 15 -> 0
        {2, 1, 17, 1},  {2, 4, 3, 0},  {2, 4, 4, 1},   {2, 0, 255, 0}, // 0 means 256
        {2, 0, 256, 1}, {0, 1, 7, 0},  {0, 1, 8, 1},   {1, 1, 8, 1},    {0, 2, 15, 0},
        {0, 2, 16, 1},  {0, 2, 31, 1}, {0, 2, 32, 2},  {1, 0, 2047, 0}, {1, 0, 2048, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "timer " << c.timer << " target " << int(c.target)
                                        << " after " << c.calls << " calls");
        startTimer(c.timer, c.target);
        tickTimers(c.calls);
        EXPECT_EQ(counter(c.timer), c.counter);
        for (int other = 0; other < 3; ++other)
            if (other != c.timer) {
                // $FF is the value a reset leaves; a start would have set the byte to 0.
                EXPECT_EQ(counter(other), 0xFF) << "stopped timer " << other;
            }
    }
}

TEST(Timers, EighthCallStepsAllThree) {
    resetSoundModule(test::livePlayer());
    test::live().timerStepCount = 0;
    for (int t = 0; t < 3; ++t)
        writeTimerTarget(test::live(), t, 1);
    writeControlRegister(test::live(), 0x07);
    tickTimers(7);
    EXPECT_EQ(counter(0), 0);
    EXPECT_EQ(counter(1), 0);
    EXPECT_EQ(counter(2), 7);
    tickTimers(1);
    EXPECT_EQ(counter(0), 1);
    EXPECT_EQ(counter(1), 1);
    EXPECT_EQ(counter(2), 8);
    // The count is back at 0 after eight calls, so timers 0 and 1 step again eight calls later.
    EXPECT_EQ(test::live().timerStepCount, 0u);
}

TEST(Timers, NewTargetAppliesAtTheNextStepWithoutClearingPosition) {
    startTimer(2, 10);
    tickTimers(6);
    writeTimerTarget(test::live(), 2, 4);
    EXPECT_EQ(test::live().timers[2].position, 6);
    EXPECT_EQ(test::live().timers[2].period, 4);
    EXPECT_EQ(test::live().SoundRam[0xFC], 4);
    tickTimers(1); // position 7 is beyond the new period: advance now
    EXPECT_EQ(counter(2), 1);
    // Four steps are one full period of the new target, so exactly one more advance is due.
    tickTimers(4);
    EXPECT_EQ(counter(2), 2);

    writeControlRegister(test::live(), 0x00);
    writeTimerTarget(test::live(), 2, 0); // a stopped timer takes the period too
    EXPECT_EQ(test::live().timers[2].period, 256);
}

TEST(Timers, ControlRegisterStartsOnlyStoppedTimers) {
    startTimer(2, 10);
    tickTimers(13); // counter 1, position 3
    writeControlRegister(test::live(), 0x04);
    EXPECT_EQ(test::live().timers[2].position, 3) << "a second start changes nothing";
    EXPECT_EQ(counter(2), 1);

    writeControlRegister(test::live(), 0x00);
    tickTimers(50);
    EXPECT_EQ(test::live().timers[2].enabled, 0);
    EXPECT_EQ(test::live().timers[2].position, 3) << "a stopped timer freezes";
    EXPECT_EQ(test::live().timers[2].period, 10);
    EXPECT_EQ(counter(2), 1);

    // A store straight into $FC bypasses writeTimerTarget, so the period stays 10 until the start
    // below reads the byte.
    test::live().SoundRam[0xFC] = 6; // the target as stored, period not yet taken
    writeControlRegister(test::live(), 0x04);
    EXPECT_EQ(test::live().timers[2].position, 0) << "stop then start clears position and counter";
    EXPECT_EQ(counter(2), 0);
    EXPECT_EQ(test::live().timers[2].period, 6);
}

TEST(Timers, ControlRegisterClearsInputPortsAndSwitchesBootRom) {
    const struct {
        uint8_t value;
        uint8_t ports[4];
        uint8_t bootRom;
    } cases[] = {
        {0x10, {0, 0, 0x33, 0x44}, 0},
        {0x20, {0x11, 0x22, 0, 0}, 0},
        {0x30, {0, 0, 0, 0}, 0},
        {0x80, {0x11, 0x22, 0x33, 0x44}, 1},
        {0x00, {0x11, 0x22, 0x33, 0x44}, 0},
        {0xC8, {0x11, 0x22, 0x33, 0x44}, 1}, // bits 3 and 6: stored only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.value));
        resetSoundModule(test::livePlayer());
        SoundModule& m = test::live();
        const uint8_t input[4] = {0x11, 0x22, 0x33, 0x44};
        for (int p = 0; p < 4; ++p) {
            m.SoundRam[0xF4 + p] = input[p];
            m.outputPorts[p] = 0xA0 + p;
        }
        // Starts all three timers so that the second write has something to stop: each value in
        // the table has its low three bits clear. $07 has bits 4 and 5 clear, so the input ports
        // keep their bytes here.
        writeControlRegister(test::live(), 0x07);
        writeControlRegister(test::live(), c.value);
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(m.SoundRam[0xF4 + p], c.ports[p]) << "input port " << p;
            EXPECT_EQ(m.outputPorts[p], 0xA0 + p) << "output port " << p;
        }
        for (const TimerState& t : m.timers)
            EXPECT_EQ(t.enabled, 0);
        EXPECT_EQ(m.bootRomEnabled, c.bootRom);
        EXPECT_EQ(m.SoundRam[0xF1], c.value);
    }
}

TEST(Timers, CounterFromAnImageFallsIntoFourBitsAtItsFirstAdvance) {
    // One is added, then the low four bits are kept: $37 + 1 = $38 gives 8, and $FF + 1 gives 0.
    const struct {
        uint8_t before;
        uint8_t after;
    } cases[] = {{15, 0}, {0x37, 8}, {0xFF, 0}};
    for (const auto& c : cases) {
        startTimer(2, 1);
        // The image byte is put in after the start, which would have cleared it.
        test::live().SoundRam[0xFF] = c.before;
        tickTimers(1);
        EXPECT_EQ(counter(2), c.after) << int(c.before);
    }
}

TEST(Timers, NothingRunsAfterReset) {
    resetSoundModule(test::livePlayer());
    test::live().timerStepCount = 0;
    // 4096 calls are 512 steps for timers 0 and 1, twice the longest period of 256, so a running
    // timer would have advanced.
    tickTimers(4096);
    for (int t = 0; t < 3; ++t) {
        EXPECT_EQ(counter(t), 0xFF);
        EXPECT_EQ(test::live().timers[t].position, 0);
    }
}
