// SPDX-License-Identifier: MIT
// How long a song plays: --seconds, the intro and loops measured, the tag, 180 s.
#include <gtest/gtest.h>

#include "media/loops/loop_finder.h"
#include "media/song_length.h"
#include "media/spc_tag.h"

namespace tonvex {
namespace {

// Runs songLength over a table of tags, --seconds values, loop reports and loop counts, and
// compares the frame where the fade starts and the total. Seconds beat everything; a measured loop
// or end beats the tag, but with a loop count of 0 the tag decides despite the report.
TEST(SongLength, ChoosesBySecondsLoopsTagAndDefault) {
    // One frame is a millisecond, so the expected counts read as times.
    constexpr uint32_t kRate = 1000;
    SpcTag tagged;
    tagged.playLength = 60 * kTagTicksPerSecond;
    tagged.fadeLength = 5 * kTagTicksPerSecond;
    LoopReport loops;
    loops.outcome = LoopReport::Outcome::Loops;
    loops.introSeconds = 6.25;
    // The odd half millisecond tests rounding: one loop gives 6.25 + 76.0005 = 82.2505 s, or
    // 82250.5 frames, expected as 82251.
    loops.lengthSeconds = 76.0005;
    LoopReport ends;
    ends.outcome = LoopReport::Outcome::Ends;
    ends.endsSeconds = 123.4;
    const LoopReport unknown;
    struct Case {
        const char* name;
        const SpcTag* tag;
        std::optional<double> seconds;
        const LoopReport* loop;
        int loops;
        // Equal values mean that the song stops without a fade.
        uint64_t fadeStart, frames;
    };
    const Case cases[] = {
        {"seconds win", &tagged, 12.5, &loops, 2, 12500, 12500},
        {"the tag", &tagged, {}, &loops, 0, 60000, 65000},
        {"no tag", nullptr, {}, nullptr, 0, 180000, 180000},
        {"two loops, the tag's fade", &tagged, {}, &loops, 2, 158251, 163251},
        {"one loop, no tag: 10 s fade", nullptr, {}, &loops, 1, 82251, 92251},
        {"nine loops", nullptr, {}, &loops, 9, 690255, 700255},
        {"an end plays to it, unfaded", &tagged, {}, &ends, 2, 123400, 123400},
        {"unknown: the tag", &tagged, {}, &unknown, 2, 60000, 65000},
        {"unknown, no tag: 180 s", nullptr, {}, &unknown, 2, 180000, 180000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SongLength length = songLength(c.tag, kRate, c.seconds, c.loop, c.loops);
        EXPECT_EQ(length.fadeStart, c.fadeStart);
        EXPECT_EQ(length.frames, c.frames);
    }
}

} // namespace
} // namespace tonvex
