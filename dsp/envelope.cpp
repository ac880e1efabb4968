// SPDX-License-Identifier: MIT
#include <algorithm>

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

inline VoiceState& voiceAt(Dsp& dsp, int voice) {
    return dsp.mixer.voices[voice];
}

// Maps the 3-bit sustain level onto the 0 to 127 envelope scale: 0 gives 127 >> 3 = 15, 3 gives
// 508 >> 3 = 63 and 7 gives 127, which is why level 7 needs no decay.
inline int32_t sustainTarget(int32_t sustainLevel) {
    return ((sustainLevel + 1) * 127) >> 3;
}

void stopVoice(Dsp& dsp, VoiceState& v, int voice) {
    v.phase = EnvelopePhase::Silent;
    markVoiceEnded(dsp, voice);
}

} // namespace

// Returns the mode in force after the request, so a caller learns of a refusal by comparing it
// with what it asked for. Direct gain and gain decrease are taken from any mode.
EnvelopeMode requestEnvelopeMode(Dsp& dsp, int voice, EnvelopeMode mode) {
    VoiceState& v = voiceAt(dsp, voice);
    bool taken = true;
    // A repeated ADSR request changes nothing here but still returns Adsr, so setupEnvelope goes
    // on to refresh the times.
    if (mode == EnvelopeMode::Adsr) taken = v.envelopeMode == EnvelopeMode::None;
    if (mode == EnvelopeMode::GainIncrease)
        taken =
            v.envelopeMode == EnvelopeMode::None || v.envelopeMode == EnvelopeMode::GainDecrease;
    if (taken) v.envelopeMode = mode;
    return v.envelopeMode;
}

// Only stores the times. A slope already running keeps its step until startEnvelope or the next
// phase change reads them.
void setEnvelopeTimes(Dsp& dsp, int voice, int32_t attackMs, int32_t decayMs, int32_t sustainMs,
                      int32_t sustainLevel, int32_t releaseMs) {
    VoiceState& v = voiceAt(dsp, voice);
    v.attackMs = attackMs;
    v.decayMs = decayMs;
    v.sustainMs = sustainMs;
    v.sustainLevel = sustainLevel;
    v.releaseMs = releaseMs;
}

// Sets how far the level moves per frame, in 1/16384 of a level. The accumulator is left alone, so
// progress towards the next level survives a rate change.
void setEnvelopeSlope(Dsp& dsp, int voice, int32_t timeMs, int32_t direction, int32_t target) {
    VoiceState& v = voiceAt(dsp, voice);
    const int32_t rate = dsp.mixer.outputRate;
    v.envelopeTarget = static_cast<int16_t>(target);
    // Kept so that setMixerFormat can work out the step again for a new output rate.
    v.envelopeSlopeMs = timeMs;
    // A time of -1 holds the level: with a step of 0 the accumulator never gains another level.
    if (timeMs == -1) {
        v.envelopeDirection = 0;
        v.envelopeStep = 0;
        return;
    }
    v.envelopeDirection = direction;
    // Guards the divisions below. The direction is already stored, so a later valid rate can
    // restore the slope.
    if (timeMs == 0 || rate <= 0) {
        v.envelopeStep = 0;
        return;
    }
    // In this order, so that the truncated step matches the reference values exactly.
    double d = timeMs * 7.874015748031496e-06;
    d = 1.0 / d;
    d = d * 16384;
    d = d / rate;
    // For 10 ms at 44100 Hz this is 12700 levels a second, or 4718 after truncation: about 3.5
    // frames per level and 441 frames for all 127.
    v.envelopeStep = static_cast<int32_t>(d);
}

void setDirectGain(Dsp& dsp, int voice, int32_t level) {
    VoiceState& v = voiceAt(dsp, voice);
    setEnvelopeSlope(dsp, voice, -1, 0, 0);
    v.envelope = level;
    updateGains(v);
}

// Falls from the current level, not from full. A silent voice must return early, or setting the
// phase would wake it.
void startGainDecrease(Dsp& dsp, int voice) {
    VoiceState& v = voiceAt(dsp, voice);
    if (v.phase == EnvelopePhase::Silent) return;
    setEnvelopeSlope(dsp, voice, v.decayMs, -1, 0);
    v.phase = EnvelopePhase::Decay;
}

void setupEnvelope(Dsp& dsp, int voice, uint8_t gain, uint8_t adsr1, uint8_t adsr2) {
    if (adsr1 & 0x80) {
        if (requestEnvelopeMode(dsp, voice, EnvelopeMode::Adsr) != EnvelopeMode::Adsr) return;
        // With adsr1 0xAE and adsr2 0x6A: attack entry 14 is 6 ms, decay entry 2 is 440 ms,
        // sustain entry 10 is 4700 ms and the sustain level is 3.
        setEnvelopeTimes(dsp, voice, AttackMs[adsr1 & 15], DecayMs[(adsr1 >> 4) & 7],
                         SustainMs[adsr2 & 31], adsr2 >> 5, ReleaseMs);
    } else if (!(gain & 0x80)) {
        requestEnvelopeMode(dsp, voice, EnvelopeMode::DirectGain);
        setEnvelopeTimes(dsp, voice, 0, 0, -1, 7, ReleaseMs);
        setDirectGain(dsp, voice, gain & 0x7F);
    } else if (gain & 0x40) {
        // Bit 5 selects the bent line, which this model plays as the straight one.
        if (requestEnvelopeMode(dsp, voice, EnvelopeMode::GainIncrease) !=
            EnvelopeMode::GainIncrease)
            return;
        // Sustain level 7 with a sustain time of -1 makes the rise end in a hold at 127.
        setEnvelopeTimes(dsp, voice, LinearGainMs[gain & 31], -1, -1, 7, ReleaseMs);
    } else {
        if (requestEnvelopeMode(dsp, voice, EnvelopeMode::GainDecrease) !=
            EnvelopeMode::GainDecrease)
            return;
        // Bit 5 changes only the table, not the shape: 0x9F falls in 2 ms, 0xBF in 18 ms.
        const int32_t time = (gain & 0x20) ? SustainMs[gain & 31] : LinearGainMs[gain & 31];
        setEnvelopeTimes(dsp, voice, 0, time, -1, 7, ReleaseMs);
        startGainDecrease(dsp, voice);
    }
}

void startEnvelope(Dsp& dsp, int voice) {
    VoiceState& v = voiceAt(dsp, voice);
    if (v.attackMs != 0) {
        v.envelope = 0;
        v.gainLeft = v.gainRight = 0;
        setEnvelopeSlope(dsp, voice, v.attackMs, +1, 127);
        v.phase = EnvelopePhase::Attack;
    } else if (v.decayMs != 0 && v.sustainLevel != 7) {
        v.envelope = 127;
        updateGains(v);
        setEnvelopeSlope(dsp, voice, v.decayMs, -1, sustainTarget(v.sustainLevel));
        v.phase = EnvelopePhase::Decay;
    } else {
        // Direct gain keeps the level setDirectGain has already written.
        if (v.envelopeMode != EnvelopeMode::DirectGain) v.envelope = sustainTarget(v.sustainLevel);
        updateGains(v);
        setEnvelopeSlope(dsp, voice, v.sustainMs, -1, 0);
        v.phase = EnvelopePhase::Sustain;
    }
}

void keyOffVoice(Dsp& dsp, int voice) {
    VoiceState& v = voiceAt(dsp, voice);
    if (v.phase == EnvelopePhase::Silent) return;
    v.phase = EnvelopePhase::Release;
    setEnvelopeSlope(dsp, voice, v.releaseMs, -1, 0);
    // Clearing the mode lets the next setupEnvelope take any mode, ADSR included.
    v.envelopeMode = EnvelopeMode::None;
}

// Expects at least 16384 in the accumulator; with less, k - 1 would wrap. True means the voice has
// ended and runVoice must stop adding it.
bool applyEnvelopeSteps(Dsp& dsp, VoiceState& v, int voice) {
    // An accumulator of 40000 gives k = 2: one level is skipped at once, 7232 stays for later
    // frames, and the last level goes through the check below.
    const uint32_t k = v.envelopeAccumulator >> 14;
    if (k == 1) {
        v.envelopeAccumulator -= 16384;
    } else {
        // Several levels in one frame: all but the last at once, never past the target.
        const int32_t skip = static_cast<int32_t>(k - 1);
        v.envelope = v.envelopeDirection >= 0
                         ? std::min<int32_t>(v.envelope + skip, v.envelopeTarget)
                         : std::max<int32_t>(v.envelope - skip, v.envelopeTarget);
        v.envelopeAccumulator &= 16383;
    }

    // The target is tested before the move, so an attack stepping from 126 to 127 changes phase
    // only when the next level falls due.
    if (v.envelope != v.envelopeTarget) {
        if (v.envelope < 0) {
            stopVoice(dsp, v, voice);
            return true;
        }
        v.envelope += v.envelopeDirection;
    } else {
        // Reaching a target of 0 ends the voice in any phase, before the switch can start another
        // slope.
        if (v.envelope <= 0) {
            stopVoice(dsp, v, voice);
            return true;
        }
        // The slope reached its target: on to the next phase, the level holds for this frame.
        switch (v.phase) {
        case EnvelopePhase::Attack:
            if (v.sustainLevel == 7) {
                v.phase = EnvelopePhase::Sustain;
                setEnvelopeSlope(dsp, voice, v.sustainMs, -1, 0);
            } else {
                v.phase = EnvelopePhase::Decay;
                setEnvelopeSlope(dsp, voice, v.decayMs, -1, sustainTarget(v.sustainLevel));
            }
            break;
        case EnvelopePhase::Decay:
            v.phase = EnvelopePhase::Sustain;
            setEnvelopeSlope(dsp, voice, v.sustainMs, -1, 0);
            break;
        case EnvelopePhase::Sustain:
            v.phase = EnvelopePhase::Release;
            setEnvelopeSlope(dsp, voice, v.releaseMs, -1, 0);
            break;
        default: stopVoice(dsp, v, voice); return true;
        }
    }
    updateGains(v);
    return false;
}

uint8_t readEnvelope(Dsp& dsp, int voice) {
    // A voice whose keyed bit is clear reads as 0, whatever level it still holds.
    if (!(dsp.mixer.keyedVoices & (1 << voice))) return 0;
    return static_cast<uint8_t>(voiceAt(dsp, voice).envelope);
}

} // namespace tonvex
