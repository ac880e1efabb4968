#include <cstdlib>

#include "dsp/dsp.h"

namespace tonvex {

namespace {

inline int8_t asSigned(uint8_t value) {
    return static_cast<int8_t>(value);
}

inline uint8_t reg(uint8_t index) {
    return player.module.dspRegisters[index];
}

inline int32_t pitchField(uint8_t low, uint8_t high) {
    return ((high << 8 | low) & 0x3FFF) * 8;
}

} // namespace

void applyMonoRule(int16_t& left, int16_t& right) {
    if (player.module.mixer.stereo) return;
    if (std::abs(right) > std::abs(left))
        left = right;
    else
        right = left;
}

void markVoiceEnded(int voice) {
    SoundModule& m = player.module;
    const uint8_t bit = static_cast<uint8_t>(1 << voice);
    m.dspRegisters[dsp::ENDX] |= bit;
    m.dspRegisters[dsp::KON] &= ~bit;
    m.dspRegisters[dsp::KOF] &= ~bit;
    m.mixer.keyedVoices &= ~bit;
}

void markSampleEnd(int voice) {
    player.module.dspRegisters[dsp::ENDX] |= 1 << voice;
}

DspWriteRecorder dspWriteRecorder = nullptr;

void dspWrite(uint8_t value) {
    SoundModule& m = player.module;
    if (dspWriteRecorder) dspWriteRecorder(m.SoundRam[0xF2], value);
    const uint8_t r = m.SoundRam[0xF2] & 0x7F;
    uint8_t& stored = m.dspRegisters[r];
    const int voice = r >> 4;
    const uint8_t base = static_cast<uint8_t>(r & 0xF0);
    const bool changed = stored != value;

    switch (r & 0x0F) {
    case dsp::VOLL:
        if (changed) setVoiceVolume(voice, asSigned(value), asSigned(reg(base | dsp::VOLR)));
        break;
    case dsp::VOLR:
        if (changed) setVoiceVolume(voice, asSigned(reg(base | dsp::VOLL)), asSigned(value));
        break;
    case dsp::PL: setVoicePitch(voice, pitchField(value, reg(base | dsp::PH))); break;
    case dsp::PH: setVoicePitch(voice, pitchField(reg(base | dsp::PL), value)); break;
    case dsp::ADSR1:
        if (changed) setupEnvelope(voice, reg(base | dsp::GAIN), value, reg(base | dsp::ADSR2));
        break;
    case dsp::ADSR2:
        if (changed) setupEnvelope(voice, reg(base | dsp::GAIN), reg(base | dsp::ADSR1), value);
        break;
    case dsp::GAIN:
        if (changed) setupEnvelope(voice, value, reg(base | dsp::ADSR1), reg(base | dsp::ADSR2));
        break;
    case dsp::FIR: setFirCoefficient(voice, asSigned(value)); break;
    case 0x0C:
        switch (r) {
        case dsp::MVOLL:
            if (changed) setMainVolume(asSigned(value), asSigned(reg(dsp::MVOLR)));
            break;
        case dsp::MVOLR:
            if (changed) setMainVolume(asSigned(reg(dsp::MVOLL)), asSigned(value));
            break;
        case dsp::EVOLL:
            if (changed) setEchoVolume(asSigned(value), asSigned(reg(dsp::EVOLR)));
            break;
        case dsp::EVOLR:
            if (changed) setEchoVolume(asSigned(reg(dsp::EVOLL)), asSigned(value));
            break;
        case dsp::KON:
            // KON accumulates the voices keyed on; the written value itself is never stored.
            for (int v = 0; v < kVoiceCount; ++v) {
                if (!(value & (1 << v))) continue;
                m.mixer.keyedVoices |= 1 << v;
                m.dspRegisters[dsp::KON] |= 1 << v;
                keyOnVoice(v);
            }
            return;
        case dsp::KOF:
            for (int v = 0; v < kVoiceCount; ++v) {
                const uint8_t bit = static_cast<uint8_t>(1 << v);
                if (!(value & bit) || !(m.mixer.keyedVoices & bit)) continue;
                m.mixer.keyedVoices &= ~bit;
                m.dspRegisters[dsp::KON] &= ~bit;
                keyOffVoice(v);
            }
            break;
        case dsp::FLG:
            if (value & 0x80) {
                m.dspRegisters[dsp::ENDX] = 0xFF;
                m.dspRegisters[dsp::KOF] = 0;
                m.dspRegisters[dsp::KON] = 0;
                setEchoEnabled(0);
                resetMixer();
                stored = static_cast<uint8_t>((value & 0x1F) | 0x60);
                return;
            }
            setEchoEnabled((value & 0x20) ? 0 : 1);
            setMuted((value & 0x40) ? 1 : 0);
            break;
        case dsp::ENDX: stored = 0; return;
        }
        break;
    case 0x0D:
        switch (r) {
        case dsp::EFB: setEchoFeedback(asSigned(value)); break;
        case dsp::PMON:
            if (changed) setPitchModulation(value);
            break;
        case dsp::NON:
            if (changed)
                for (int v = 0; v < kVoiceCount; ++v)
                    setVoiceNoise(v, (value >> v) & 1);
            break;
        case dsp::EON:
            if (changed) setEchoVoices(value);
            break;
        case dsp::EDL:
            if (changed) setEchoDelay(value & 0x0F);
            break;
        }
        break;
    default: break; // SRCN, ENVX, OUTX, $xA, $xB, $xE: stored only
    }
    stored = value;
}

uint8_t dspRead() {
    SoundModule& m = player.module;
    const uint8_t r = m.SoundRam[0xF2] & 0x7F;
    if ((r & 0x0F) == dsp::ENVX) return readEnvelope(r >> 4);
    if (r == dsp::ENDX) {
        const uint8_t bits = m.dspRegisters[dsp::ENDX];
        m.dspRegisters[dsp::ENDX] = 0;
        return bits;
    }
    return m.dspRegisters[r];
}

void resetMixer() {
    MixerState& mx = player.module.mixer;
    for (VoiceState& v : mx.voices) {
        v.phase = 0;
        v.noise = 0;
        v.volumeLeft = v.volumeRight = 0;
        v.pitch = 0;
        v.fraction = 0;
        v.loopFlag = 0;
        v.envelope = 0;
        v.gainLeft = v.gainRight = 0;
        v.envelopeTarget = 0;
        v.envelopeAccumulator = 0;
        v.envelopeStep = 0;
        v.envelopeDirection = 0;
        v.envelopeSlopeMs = 0;
        v.attackMs = v.decayMs = v.sustainMs = v.releaseMs = 0;
        v.sustainLevel = 0;
        v.envelopeMode = 0;
    }
    mx.echoPosition = 0;
    mx.echoFeedback = 0;
    mx.echoLength = 1;
    mx.muted = 1;
    mx.noiseState = 1;
}

void dspApplyAllRegisters() {
    SoundModule& m = player.module;
    applyEchoRegisters();
    setPitchModulation(reg(dsp::PMON));
    setMainVolume(asSigned(reg(dsp::MVOLL)), asSigned(reg(dsp::MVOLR)));
    setEchoVolume(asSigned(reg(dsp::EVOLL)), asSigned(reg(dsp::EVOLR)));
    for (int v = 0; v < kVoiceCount; ++v) {
        const uint8_t base = static_cast<uint8_t>(v << 4);
        setupEnvelope(v, reg(base | dsp::GAIN), reg(base | dsp::ADSR1), reg(base | dsp::ADSR2));
        setVoiceVolume(v, asSigned(reg(base | dsp::VOLL)), asSigned(reg(base | dsp::VOLR)));
        setVoicePitch(v, pitchField(reg(base | dsp::PL), reg(base | dsp::PH)));
        setVoiceNoise(v, (reg(dsp::NON) >> v) & 1);
        if (reg(dsp::KON) & (1 << v)) {
            m.mixer.keyedVoices |= 1 << v;
            keyOnVoice(v);
        }
    }
}

} // namespace tonvex
