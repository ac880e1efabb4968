#include "dsp/dsp.h"

namespace tonvex {

namespace {

// The published S-DSP rate tables, in milliseconds; -1 means the level never moves.
constexpr int32_t AttackMs[16] = {4100, 2600, 1500, 1000, 640, 380, 260, 160,
                                  96,   64,   40,   24,   16,  10,  6,   0};
constexpr int32_t DecayMs[8] = {1200, 740, 440, 290, 180, 110, 74, 37};
constexpr int32_t SustainMs[32] = {-1,   38000, 28000, 24000, 19000, 14000, 12000, 9400,
                                   7100, 5900,  4700,  3500,  2900,  2400,  1800,  1500,
                                   1200, 880,   740,   590,   440,   370,   290,   220,
                                   180,  150,   110,   92,    74,    55,    37,    18};
constexpr int32_t LinearGainMs[32] = {-1,  4100, 3100, 2600, 2000, 1500, 1300, 1000, 770, 640, 510,
                                      380, 320,  260,  190,  160,  130,  96,   80,   64,  48,  40,
                                      32,  24,   20,   16,   12,   10,   8,    6,    4,   2};
constexpr int32_t ReleaseMs = 8;

inline VoiceState& voiceAt(int voice) {
    return player.module.mixer.voices[voice];
}

inline int32_t sustainTarget(int32_t sustainLevel) {
    return ((sustainLevel + 1) * 127) >> 3;
}

inline void updateGains(VoiceState& v) {
    v.gainLeft = static_cast<int16_t>((v.volumeLeft * v.envelope) >> 7);
    v.gainRight = static_cast<int16_t>((v.volumeRight * v.envelope) >> 7);
}

void stopVoice(VoiceState& v, int voice) {
    v.phase = PhaseSilent;
    markVoiceEnded(voice);
}

} // namespace

int32_t requestEnvelopeMode(int voice, int32_t mode) {
    VoiceState& v = voiceAt(voice);
    bool taken = true;
    if (mode == ModeAdsr) taken = v.envelopeMode == ModeNone;
    if (mode == ModeGainIncrease)
        taken = v.envelopeMode == ModeNone || v.envelopeMode == ModeGainDecrease;
    if (taken) v.envelopeMode = mode;
    return v.envelopeMode;
}

void setEnvelopeTimes(int voice, int32_t attackMs, int32_t decayMs, int32_t sustainMs,
                      int32_t sustainLevel, int32_t releaseMs) {
    VoiceState& v = voiceAt(voice);
    v.attackMs = attackMs;
    v.decayMs = decayMs;
    v.sustainMs = sustainMs;
    v.sustainLevel = sustainLevel;
    v.releaseMs = releaseMs;
}

void setEnvelopeSlope(int voice, int32_t timeMs, int32_t direction, int32_t target) {
    VoiceState& v = voiceAt(voice);
    const int32_t rate = player.module.mixer.outputRate;
    v.envelopeTarget = static_cast<int16_t>(target);
    v.envelopeSlopeMs = timeMs;
    if (timeMs == -1) {
        v.envelopeDirection = 0;
        v.envelopeStep = 0;
        return;
    }
    v.envelopeDirection = direction;
    if (timeMs == 0 || rate <= 0) {
        v.envelopeStep = 0;
        return;
    }
    // In this order, so that the truncated step matches the reference values exactly.
    double d = timeMs * 7.874015748031496e-06;
    d = 1.0 / d;
    d = d * 16384;
    d = d / rate;
    v.envelopeStep = static_cast<int32_t>(d);
}

void setDirectGain(int voice, int32_t level) {
    VoiceState& v = voiceAt(voice);
    setEnvelopeSlope(voice, -1, 0, 0);
    v.envelope = level;
    updateGains(v);
}

void startGainDecrease(int voice) {
    VoiceState& v = voiceAt(voice);
    if (v.phase == PhaseSilent) return;
    setEnvelopeSlope(voice, v.decayMs, -1, 0);
    v.phase = PhaseDecay;
}

void setupEnvelope(int voice, uint8_t gain, uint8_t adsr1, uint8_t adsr2) {
    if (adsr1 & 0x80) {
        if (requestEnvelopeMode(voice, ModeAdsr) != ModeAdsr) return;
        setEnvelopeTimes(voice, AttackMs[adsr1 & 15], DecayMs[(adsr1 >> 4) & 7],
                         SustainMs[adsr2 & 31], adsr2 >> 5, ReleaseMs);
    } else if (!(gain & 0x80)) {
        requestEnvelopeMode(voice, ModeDirectGain);
        setEnvelopeTimes(voice, 0, 0, -1, 7, ReleaseMs);
        setDirectGain(voice, gain & 0x7F);
    } else if (gain & 0x40) {
        // Bit 5 selects the bent line, which this model plays as the straight one.
        if (requestEnvelopeMode(voice, ModeGainIncrease) != ModeGainIncrease) return;
        setEnvelopeTimes(voice, LinearGainMs[gain & 31], -1, -1, 7, ReleaseMs);
    } else {
        if (requestEnvelopeMode(voice, ModeGainDecrease) != ModeGainDecrease) return;
        const int32_t time = (gain & 0x20) ? SustainMs[gain & 31] : LinearGainMs[gain & 31];
        setEnvelopeTimes(voice, 0, time, -1, 7, ReleaseMs);
        startGainDecrease(voice);
    }
}

void startEnvelope(int voice) {
    VoiceState& v = voiceAt(voice);
    if (v.attackMs != 0) {
        v.envelope = 0;
        v.gainLeft = v.gainRight = 0;
        setEnvelopeSlope(voice, v.attackMs, +1, 127);
        v.phase = PhaseAttack;
    } else if (v.decayMs != 0 && v.sustainLevel != 7) {
        v.envelope = 127;
        updateGains(v);
        setEnvelopeSlope(voice, v.decayMs, -1, sustainTarget(v.sustainLevel));
        v.phase = PhaseDecay;
    } else {
        if (v.envelopeMode != ModeDirectGain) v.envelope = sustainTarget(v.sustainLevel);
        updateGains(v);
        setEnvelopeSlope(voice, v.sustainMs, -1, 0);
        v.phase = PhaseSustain;
    }
}

void keyOffVoice(int voice) {
    VoiceState& v = voiceAt(voice);
    if (v.phase == PhaseSilent) return;
    v.phase = PhaseRelease;
    setEnvelopeSlope(voice, v.releaseMs, -1, 0);
    v.envelopeMode = ModeNone;
}

bool applyEnvelopeSteps(VoiceState& v, int voice) {
    const uint32_t k = v.envelopeAccumulator >> 14;
    if (k == 1) {
        v.envelopeAccumulator -= 16384;
    } else {
        const int32_t skip = static_cast<int32_t>(k - 1);
        if (v.envelopeDirection >= 0)
            v.envelope =
                v.envelope + skip < v.envelopeTarget ? v.envelope + skip : v.envelopeTarget;
        else
            v.envelope =
                v.envelope - skip > v.envelopeTarget ? v.envelope - skip : v.envelopeTarget;
        v.envelopeAccumulator &= 16383;
    }

    if (v.envelope != v.envelopeTarget) {
        if (v.envelope < 0) {
            stopVoice(v, voice);
            return true;
        }
        v.envelope += v.envelopeDirection;
    } else {
        if (v.envelope <= 0) {
            stopVoice(v, voice);
            return true;
        }
        ++v.phase;
        switch (v.phase) {
        case PhaseDecay:
            if (v.sustainLevel == 7) {
                v.phase = PhaseSustain;
                setEnvelopeSlope(voice, v.sustainMs, -1, 0);
            } else {
                setEnvelopeSlope(voice, v.decayMs, -1, sustainTarget(v.sustainLevel));
            }
            break;
        case PhaseSustain: setEnvelopeSlope(voice, v.sustainMs, -1, 0); break;
        case PhaseRelease: setEnvelopeSlope(voice, v.releaseMs, -1, 0); break;
        default: stopVoice(v, voice); return true;
        }
    }

    if (player.module.mixer.stereo)
        updateGains(v);
    else
        v.gainLeft = static_cast<int16_t>((v.volumeLeft * v.envelope) >> 7);
    return false;
}

uint8_t readEnvelope(int voice) {
    if (!(player.module.mixer.keyedVoices & (1 << voice))) return 0;
    return static_cast<uint8_t>(voiceAt(voice).envelope);
}

} // namespace tonvex
