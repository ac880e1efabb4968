// SPDX-License-Identifier: MIT
#include "media/song_length.h"

#include <cmath>

#include "media/spc_tag.h"

namespace tonvex {

SongLength songLength(const SpcTag* tag, uint32_t sampleRate, std::optional<double> seconds) {
    SongLength length;
    if (seconds) {
        length.frames = static_cast<uint64_t>(std::llround(*seconds * sampleRate));
        length.fadeStart = length.frames;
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
