#include "dsp/dsp.h"

namespace tonvex {

void setMainVolume(int32_t left, int32_t right) {
    MixerState& mx = player.module.mixer;
    mx.mainVolumeLeft = static_cast<int16_t>(left);
    mx.mainVolumeRight = static_cast<int16_t>(right);
    applyMonoRule(mx.mainVolumeLeft, mx.mainVolumeRight);
}

void setMuted(int32_t flag) { player.module.mixer.muted = static_cast<uint8_t>(flag); }

} // namespace tonvex
