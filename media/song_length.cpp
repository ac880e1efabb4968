// SPDX-License-Identifier: MIT
#include "media/song_length.h"

#include <algorithm>
#include <cmath>

#include "media/loops/loop_finder.h"
#include "media/spc_tag.h"

namespace tonvex {

namespace {

// Tries the length sources in a fixed order, and the first that applies sets both the frame where
// the fade starts and the total. The two are equal when there is no fade. Measured seconds go
// through framesOf, which takes negatives as 0 and rounds to the nearest frame, while tag ticks
// are scaled in integers and lose the fraction.
uint64_t framesOf(double seconds, uint32_t sampleRate) {
    return static_cast<uint64_t>(std::llround(std::max(0.0, seconds) * sampleRate));
}

} // namespace

SongLength songLength(const SpcTag* tag, uint32_t sampleRate, std::optional<double> seconds,
                      const LoopReport* loop, int loops) {
    SongLength length;
    if (seconds) {
        length.frames = framesOf(*seconds, sampleRate);
        length.fadeStart = length.frames;
        return length;
    }
    if (loop && loops > 0 && loop->outcome == LoopReport::Outcome::Ends) {
        length.frames = framesOf(loop->endsSeconds, sampleRate);
        length.fadeStart = length.frames;
        return length;
    }
    if (loop && loops > 0 && loop->outcome == LoopReport::Outcome::Loops) {
        // A tag fade of 0 counts as none here and gives the 10 s default, unlike the tag branch
        // below, where 0 ends the song without a fade.
        const uint64_t fade = tag && tag->fadeLength && *tag->fadeLength
                                  ? *tag->fadeLength * sampleRate / kTagTicksPerSecond
                                  : uint64_t{kLoopFadeSeconds} * sampleRate;
        length.fadeStart = framesOf(loop->introSeconds + loops * loop->lengthSeconds, sampleRate);
        length.frames = length.fadeStart + fade;
        return length;
    }
    if (tag && tag->playLength) {
        const uint64_t fade = tag->fadeLength.value_or(0);
        length.fadeStart = *tag->playLength * sampleRate / kTagTicksPerSecond;
        length.frames = (*tag->playLength + fade) * sampleRate / kTagTicksPerSecond;
        return length;
    }
    length.frames = uint64_t{kDefaultRenderSeconds} * sampleRate;
    length.fadeStart = length.frames;
    return length;
}

} // namespace tonvex
