#include <cstdlib>

#include "dsp/dsp.h"

namespace tonvex {

namespace {

// Registers whose effect runs only when the written value differs from the stored one; the
// others act on every write.
constexpr bool actsOnChangeOnly(uint8_t r) {
    switch (r & 0x0F) {
    case dsp::VOLL:
    case dsp::VOLR:
    case dsp::ADSR1:
    case dsp::ADSR2:
    case dsp::GAIN: return true;
    case 0x0C: return r == dsp::MVOLL || r == dsp::MVOLR || r == dsp::EVOLL || r == dsp::EVOLR;
    case 0x0D: return r == dsp::PMON || r == dsp::NON || r == dsp::EON || r == dsp::EDL;
    default: return false;
    }
}

// Registers $x0-$xB, $xE and $xF of voice x; the written value is stored afterwards.
void writeVoiceRegister(int voice, uint8_t reg, uint8_t value) {
    auto other = [voice](uint8_t r) { return voiceRegister(voice, r); };
    switch (reg) {
    case dsp::VOLL: setVoiceVolume(voice, signedByte(value), signedByte(other(dsp::VOLR))); break;
    case dsp::VOLR: setVoiceVolume(voice, signedByte(other(dsp::VOLL)), signedByte(value)); break;
    case dsp::PL: setVoicePitch(voice, pitchField(value, other(dsp::PH))); break;
    case dsp::PH: setVoicePitch(voice, pitchField(other(dsp::PL), value)); break;
    case dsp::ADSR1: setupEnvelope(voice, other(dsp::GAIN), value, other(dsp::ADSR2)); break;
    case dsp::ADSR2: setupEnvelope(voice, other(dsp::GAIN), other(dsp::ADSR1), value); break;
    case dsp::GAIN: setupEnvelope(voice, value, other(dsp::ADSR1), other(dsp::ADSR2)); break;
    case dsp::FIR: setFirCoefficient(voice, signedByte(value)); break;
    default: break; // SRCN (read at key-on), ENVX, OUTX, $xA, $xB, $xE: stored only
    }
}

void keyOn(uint8_t bits) {
    SoundModule& m = player.module;
    for (int v = 0; v < kVoiceCount; ++v) {
        if (!(bits & (1 << v))) continue;
        m.mixer.keyedVoices |= 1 << v;
        m.mixer.keyOnsSeen |= 1 << v;
        m.dspRegisters[dsp::KON] |= 1 << v;
        keyOnVoice(v);
    }
}

void keyOff(uint8_t bits) {
    SoundModule& m = player.module;
    for (int v = 0; v < kVoiceCount; ++v) {
        const uint8_t bit = static_cast<uint8_t>(1 << v);
        if (!(bits & bit) || !(m.mixer.keyedVoices & bit)) continue;
        m.mixer.keyedVoices &= ~bit;
        m.dspRegisters[dsp::KON] &= ~bit;
        keyOffVoice(v);
    }
}

// Registers $xC and $xD; returns the byte that is stored afterwards.
uint8_t writeGlobalRegister(uint8_t r, uint8_t value) {
    SoundModule& m = player.module;
    switch (r) {
    case dsp::MVOLL: setMainVolume(signedByte(value), signedByte(dspRegister(dsp::MVOLR))); break;
    case dsp::MVOLR: setMainVolume(signedByte(dspRegister(dsp::MVOLL)), signedByte(value)); break;
    case dsp::EVOLL: setEchoVolume(signedByte(value), signedByte(dspRegister(dsp::EVOLR))); break;
    case dsp::EVOLR: setEchoVolume(signedByte(dspRegister(dsp::EVOLL)), signedByte(value)); break;
    case dsp::KON:
        // KON accumulates the voices keyed on; the written value itself is never stored.
        keyOn(value);
        return dspRegister(dsp::KON);
    case dsp::KOF: keyOff(value); break;
    case dsp::FLG:
        if (value & 0x80) {
            m.dspRegisters[dsp::ENDX] = 0xFF;
            m.dspRegisters[dsp::KOF] = 0;
            m.dspRegisters[dsp::KON] = 0;
            setEchoEnabled(false);
            resetMixer();
            return static_cast<uint8_t>((value & 0x1F) | 0x60);
        }
        setEchoEnabled(!(value & 0x20));
        setMuted(value & 0x40);
        break;
    case dsp::ENDX: return 0;
    case dsp::EFB: setEchoFeedback(signedByte(value)); break;
    case dsp::PMON: setPitchModulation(value); break;
    case dsp::NON:
        for (int v = 0; v < kVoiceCount; ++v)
            setVoiceNoise(v, (value >> v) & 1);
        break;
    case dsp::EON: setEchoVoices(value); break;
    case dsp::EDL: setEchoDelay(value & 0x0F); break;
    default: break; // DIR (read where used), ESA, $1D: stored only
    }
    return value;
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

DspWriteRecorder dspWriteRecorder;

void dspWrite(uint8_t value) {
    SoundModule& m = player.module;
    if (dspWriteRecorder.record)
        dspWriteRecorder.record(dspWriteRecorder.context, m.SoundRam[0xF2], value);
    const uint8_t r = m.SoundRam[0xF2] & 0x7F;
    uint8_t& stored = m.dspRegisters[r];
    if (stored == value && actsOnChangeOnly(r)) return;
    const uint8_t reg = r & 0x0F;
    if (reg == 0x0C || reg == 0x0D) {
        stored = writeGlobalRegister(r, value);
    } else {
        writeVoiceRegister(r >> 4, reg, value);
        stored = value;
    }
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
        v.phase = EnvelopePhase::Silent;
        v.noise = false;
        v.volumeLeft = v.volumeRight = 0;
        v.pitch = 0;
        v.fraction = 0;
        v.loopFlag = false;
        v.envelope = 0;
        v.gainLeft = v.gainRight = 0;
        v.envelopeTarget = 0;
        v.envelopeAccumulator = 0;
        v.envelopeStep = 0;
        v.envelopeDirection = 0;
        v.envelopeSlopeMs = 0;
        v.attackMs = v.decayMs = v.sustainMs = v.releaseMs = 0;
        v.sustainLevel = 0;
        v.envelopeMode = EnvelopeMode::None;
    }
    mx.echoPosition = 0;
    mx.echoFeedback = 0;
    mx.echoLength = 1;
    mx.muted = true;
    mx.noiseState = 1;
}

void dspApplyAllRegisters() {
    SoundModule& m = player.module;
    applyEchoRegisters();
    setPitchModulation(dspRegister(dsp::PMON));
    setMainVolume(signedByte(dspRegister(dsp::MVOLL)), signedByte(dspRegister(dsp::MVOLR)));
    setEchoVolume(signedByte(dspRegister(dsp::EVOLL)), signedByte(dspRegister(dsp::EVOLR)));
    for (int v = 0; v < kVoiceCount; ++v) {
        setupEnvelope(v, voiceRegister(v, dsp::GAIN), voiceRegister(v, dsp::ADSR1),
                      voiceRegister(v, dsp::ADSR2));
        setVoiceVolume(v, signedVoiceRegister(v, dsp::VOLL), signedVoiceRegister(v, dsp::VOLR));
        setVoicePitch(v, voicePitchRegisters(v));
        setVoiceNoise(v, (dspRegister(dsp::NON) >> v) & 1);
        if (dspRegister(dsp::KON) & (1 << v)) {
            m.mixer.keyedVoices |= 1 << v;
            m.mixer.keyOnsSeen |= 1 << v;
            keyOnVoice(v);
        }
    }
}

} // namespace tonvex
