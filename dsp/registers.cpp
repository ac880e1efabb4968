// SPDX-License-Identifier: MIT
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
    // Eight global registers share each of these low nibbles, so the whole number is compared.
    // KON, KOF, FLG, ENDX and EFB are left out and act even when the same byte comes again: a
    // repeated KON of $01 starts voice 0 anew.
    case 0x0C: return r == dsp::MVOLL || r == dsp::MVOLR || r == dsp::EVOLL || r == dsp::EVOLR;
    case 0x0D: return r == dsp::PMON || r == dsp::NON || r == dsp::EON || r == dsp::EDL;
    default: return false;
    }
}

// Registers $x0-$xB, $xE and $xF of voice x; the written value is stored afterwards.
void writeVoiceRegister(Dsp& dsp, int voice, uint8_t reg, uint8_t value) {
    // Reads a stored register of the same voice. dspWrite stores the new byte only after this
    // function returns, so the register being written has to come in as `value`; reading it back
    // here would give the old byte.
    auto other = [&dsp, voice](uint8_t r) { return voiceRegister(dsp, voice, r); };
    switch (reg) {
    case dsp::VOLL:
        setVoiceVolume(dsp, voice, signedByte(value), signedByte(other(dsp::VOLR)));
        break;
    case dsp::VOLR:
        setVoiceVolume(dsp, voice, signedByte(other(dsp::VOLL)), signedByte(value));
        break;
    // Each half takes effect at once together with the stored other half, so going from $0FFF to
    // $1000 with PL written first passes through $0F00.
    case dsp::PL: setVoicePitch(dsp, voice, pitchField(value, other(dsp::PH))); break;
    case dsp::PH: setVoicePitch(dsp, voice, pitchField(other(dsp::PL), value)); break;
    case dsp::ADSR1: setupEnvelope(dsp, voice, other(dsp::GAIN), value, other(dsp::ADSR2)); break;
    case dsp::ADSR2: setupEnvelope(dsp, voice, other(dsp::GAIN), other(dsp::ADSR1), value); break;
    case dsp::GAIN: setupEnvelope(dsp, voice, value, other(dsp::ADSR1), other(dsp::ADSR2)); break;
    case dsp::FIR: setFirCoefficient(dsp, voice, signedByte(value)); break;
    default: break; // SRCN (read at key-on), ENVX, OUTX, $xA, $xB, $xE: stored only
    }
}

// keyedVoices is not checked, so a voice that is already sounding starts again. KON gains a bit
// for each voice started: $01 followed by a write of $04 leaves $05.
void keyOn(Dsp& dsp, uint8_t bits) {
    Dsp& m = dsp;
    for (int v = 0; v < kVoiceCount; ++v) {
        if (!(bits & (1 << v))) continue;
        m.mixer.keyedVoices |= 1 << v;
        m.mixer.keyOnsSeen |= 1 << v;
        m.registers[dsp::KON] |= 1 << v;
        keyOnVoice(dsp, v);
    }
}

void keyOff(Dsp& dsp, uint8_t bits) {
    Dsp& m = dsp;
    for (int v = 0; v < kVoiceCount; ++v) {
        const uint8_t bit = static_cast<uint8_t>(1 << v);
        // Only voices still marked as keyed are released, so a second KOF does not call
        // keyOffVoice again. With bits $06 and keyedVoices $03, just voice 1 is keyed off and $01
        // remains.
        if (!(bits & bit) || !(m.mixer.keyedVoices & bit)) continue;
        m.mixer.keyedVoices &= ~bit;
        m.registers[dsp::KON] &= ~bit;
        keyOffVoice(dsp, v);
    }
}

// Registers $xC and $xD; returns the byte that is stored afterwards.
uint8_t writeGlobalRegister(Dsp& dsp, uint8_t r, uint8_t value) {
    Dsp& m = dsp;
    switch (r) {
    case dsp::MVOLL:
        setMainVolume(dsp, signedByte(value), signedByte(dspRegister(dsp, dsp::MVOLR)));
        break;
    case dsp::MVOLR:
        setMainVolume(dsp, signedByte(dspRegister(dsp, dsp::MVOLL)), signedByte(value));
        break;
    case dsp::EVOLL:
        setEchoVolume(dsp, signedByte(value), signedByte(dspRegister(dsp, dsp::EVOLR)));
        break;
    case dsp::EVOLR:
        setEchoVolume(dsp, signedByte(dspRegister(dsp, dsp::EVOLL)), signedByte(value));
        break;
    case dsp::KON:
        // KON accumulates the voices keyed on; the written value itself is never stored.
        keyOn(dsp, value);
        // dspWrite stores what is returned, so the accumulated bits are handed back; returning
        // `value` would lose the voices keyed on earlier.
        return dspRegister(dsp, dsp::KON);
    case dsp::KOF: keyOff(dsp, value); break;
    case dsp::FLG:
        // Bit 7 resets the DSP. The byte kept has bit 7 clear and bits 5 and 6 set, matching the
        // echo turned off here and the mute that resetMixer sets, with the five low bits as
        // written: $9F is stored as $7F.
        if (value & 0x80) {
            m.registers[dsp::ENDX] = 0xFF;
            m.registers[dsp::KOF] = 0;
            m.registers[dsp::KON] = 0;
            setEchoEnabled(dsp, false);
            resetMixer(dsp);
            return static_cast<uint8_t>((value & 0x1F) | 0x60);
        }
        // Bit 5 is a disable bit, hence the negation: $20 turns the echo off, $00 turns it on.
        setEchoEnabled(dsp, !(value & 0x20));
        setMuted(dsp, value & 0x40);
        break;
    // A write to ENDX clears it, whatever the byte.
    case dsp::ENDX: return 0;
    case dsp::EFB: setEchoFeedback(dsp, signedByte(value)); break;
    case dsp::PMON: setPitchModulation(dsp, value); break;
    case dsp::NON:
        for (int v = 0; v < kVoiceCount; ++v)
            setVoiceNoise(dsp, v, (value >> v) & 1);
        break;
    case dsp::EON: setEchoVoices(dsp, value); break;
    case dsp::EDL: setEchoDelay(dsp, value & 0x0F); break;
    default: break; // DIR (read where used), ESA, $1D: stored only
    }
    return value;
}

} // namespace

// In mono both sides take the volume of larger magnitude, sign kept: 40 and -60 become -60 twice.
// On a tie the left one wins, so 50 and -50 become 50. The arguments are changed in place.
void applyMonoRule(Dsp& dsp, int16_t& left, int16_t& right) {
    if (dsp.mixer.stereo) return;
    if (std::abs(right) > std::abs(left))
        left = right;
    else
        right = left;
}

// Besides raising ENDX this drops the keyed bit, so keyOff passes the voice by until its next
// key-on.
void markVoiceEnded(Dsp& dsp, int voice) {
    Dsp& m = dsp;
    const uint8_t bit = static_cast<uint8_t>(1 << voice);
    m.registers[dsp::ENDX] |= bit;
    m.registers[dsp::KON] &= ~bit;
    m.registers[dsp::KOF] &= ~bit;
    m.mixer.keyedVoices &= ~bit;
}

// Reports the end of the sample and no more: the keyed bit and KON stay, so keyOff can still
// release the voice.
void markSampleEnd(Dsp& dsp, int voice) {
    dsp.registers[dsp::ENDX] |= 1 << voice;
}

void dspWrite(Dsp& dsp, uint8_t value) {
    Dsp& m = dsp;
    // The recorder gets the raw byte at $F2, before the mask and before the early return below, so
    // its stream also holds the writes that change nothing.
    if (m.recorder.record) m.recorder.record(m.recorder.context, m.ram[0xF2], value);
    const uint8_t r = m.ram[0xF2] & 0x7F;
    uint8_t& stored = m.registers[r];
    if (stored == value && actsOnChangeOnly(r)) return;
    const uint8_t reg = r & 0x0F;
    if (reg == 0x0C || reg == 0x0D) {
        // The returned byte goes in last, over anything the handler itself put in this register.
        stored = writeGlobalRegister(dsp, r, value);
    } else {
        writeVoiceRegister(dsp, r >> 4, reg, value);
        stored = value;
    }
}

uint8_t dspRead(Dsp& dsp) {
    Dsp& m = dsp;
    const uint8_t r = m.ram[0xF2] & 0x7F;
    if (readsRegisterFile(r)) return m.registers[r];
    if ((r & 0x0F) == dsp::ENVX) return readEnvelope(dsp, r >> 4);
    const uint8_t bits = m.registers[dsp::ENDX]; // the one left: ENDX, cleared as it is read
    m.registers[dsp::ENDX] = 0;
    return bits;
}

// Puts the voices, the echo and the noise back to rest without touching the stored registers; a
// caller that needs those in step changes them itself, as the FLG reset does.
void resetMixer(Dsp& dsp) {
    MixerState& mx = dsp.mixer;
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
    // Position 0 lies inside a length of 1; it would lie outside a length of 0.
    mx.echoLength = 1;
    mx.muted = true;
    // The seed must not be 0: advanceNoise shifts and flips bits only when a one reaches the top,
    // so a zero state would stay zero.
    mx.noiseState = 1;
}

// Brings the mixer in line with the whole register image without going through dspWrite. That
// function skips a volume or envelope byte equal to the stored one, so a value already in the
// image would not reach the mixer by being written again.
void dspApplyAllRegisters(Dsp& dsp) {
    Dsp& m = dsp;
    applyEchoRegisters(dsp);
    setPitchModulation(dsp, dspRegister(dsp, dsp::PMON));
    setMainVolume(dsp, signedByte(dspRegister(dsp, dsp::MVOLL)),
                  signedByte(dspRegister(dsp, dsp::MVOLR)));
    setEchoVolume(dsp, signedByte(dspRegister(dsp, dsp::EVOLL)),
                  signedByte(dspRegister(dsp, dsp::EVOLR)));
    for (int v = 0; v < kVoiceCount; ++v) {
        setupEnvelope(dsp, v, voiceRegister(dsp, v, dsp::GAIN), voiceRegister(dsp, v, dsp::ADSR1),
                      voiceRegister(dsp, v, dsp::ADSR2));
        setVoiceVolume(dsp, v, signedVoiceRegister(dsp, v, dsp::VOLL),
                       signedVoiceRegister(dsp, v, dsp::VOLR));
        setVoicePitch(dsp, v, voicePitchRegisters(dsp, v));
        setVoiceNoise(dsp, v, (dspRegister(dsp, dsp::NON) >> v) & 1);
        // KON already holds these bits, so the voice is started directly instead of through keyOn,
        // after its own settings are in place.
        if (dspRegister(dsp, dsp::KON) & (1 << v)) {
            m.mixer.keyedVoices |= 1 << v;
            m.mixer.keyOnsSeen |= 1 << v;
            keyOnVoice(dsp, v);
        }
    }
}

} // namespace tonvex
