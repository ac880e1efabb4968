#include <cstring>

#include "dsp/dsp.h"

namespace tonvex {

void setEchoVoices(int32_t mask) {
    MixerState& mx = player.module.mixer;
    mx.echoVoiceBits = mask & 0xFF;
    const int32_t effective = mx.echoEnabled == 1 ? (mask & 0xFF) : 0;
    // The echo starts from silence each time it is switched on.
    if (effective != 0 && mx.echoVoices == 0) std::memset(mx.echoBuffer, 0, sizeof mx.echoBuffer);
    mx.echoVoices = effective;
    for (int v = 0; v < kVoiceCount; ++v)
        mx.voices[v].echoTarget = (effective & (1 << v)) ? mx.echoInput : mx.scratchBuffer;
}

void setEchoEnabled(int32_t flag) {
    MixerState& mx = player.module.mixer;
    mx.echoEnabled = flag;
    setEchoVoices(mx.echoVoiceBits);
}

void setEchoDelay(int32_t units) {
    MixerState& mx = player.module.mixer;
    mx.echoLength = units * (mx.stereo ? 1024 : 512);
    mx.echoPosition = mx.echoLength != 0 ? mx.echoPosition % mx.echoLength : 0;
    setEchoVoices(mx.echoVoiceBits);
}

void setEchoFeedback(int32_t value) {
    player.module.mixer.echoFeedback = value < -127 ? -127 : (value > 127 ? 127 : value);
}

void setEchoVolume(int32_t left, int32_t right) {
    MixerState& mx = player.module.mixer;
    mx.echoVolumeLeft = static_cast<int16_t>(left);
    mx.echoVolumeRight = static_cast<int16_t>(right);
    applyMonoRule(mx.echoVolumeLeft, mx.echoVolumeRight);
}

void setFirCoefficient(int32_t index, int32_t value) {
    player.module.mixer.firCoefficients[index & 7] = value;
}

void applyEchoRegisters() {
    SoundModule& m = player.module;
    const DspRegisterFile& r = m.dspRegisters;
    m.mixer.echoEnabled = (r[dsp::FLG] & 0x20) ? 0 : 1;
    m.mixer.echoVoiceBits = r[dsp::EON];
    setEchoDelay(r[dsp::EDL] & 0x0F);
    setEchoFeedback(static_cast<int8_t>(r[dsp::EFB]));
    for (int k = 0; k < 8; ++k) setFirCoefficient(k, static_cast<int8_t>(r[k << 4 | dsp::FIR]));
    for (VoiceState& v : m.mixer.voices) v.needDecode = 1;
}

} // namespace tonvex
