#include "dsp/console/stages.h"
#include "dsp/dsp_registers.h"

namespace tonvex::console {

namespace {

// The key-on timeline in samples after the key-on: the start address is read in the first, a
// group is decoded in each of the next three, the envelope starts in the fifth and the pitch
// counter and the output in the sixth.
constexpr uint8_t kKeyOnSamples = 5;
constexpr uint8_t kReadStartAddress = 5;
constexpr uint8_t kLastTimelineDecode = 2;
constexpr uint8_t kEnvelopeStarts = 1;

constexpr int32_t kPositionLimit = 0x7FFF;
constexpr int32_t kGroupSpan = 0x4000; // four source samples
constexpr uint8_t kBlockBytes = 9;

inline uint16_t directoryEntry(const ConsoleDsp& dsp, int v, const uint8_t* ram, int word) {
    const uint16_t entry = static_cast<uint16_t>(dsp.registers[dsp::DIR] * 0x100 +
                                                 dsp.registers[v << 4 | dsp::SRCN] * 4 + word * 2);
    return ramWord(ram, entry);
}

// Decodes the next group and moves on; after a block's fourth group, to the next block or, past
// an end flag, to the loop address with the voice's ENDX bit set.
void decodeNextGroup(ConsoleDsp& dsp, int v, const uint8_t* ram) {
    ConsoleVoice& voice = dsp.voices[v];
    brrDecodeGroup(voice, ram);
    voice.groupByte = static_cast<uint8_t>(voice.groupByte + 2);
    if (voice.groupByte < kBlockBytes) return;
    voice.groupByte = 1;
    if (ram[voice.blockAddress] & 1) {
        voice.blockAddress = directoryEntry(dsp, v, ram, 1);
        dsp.registers[dsp::ENDX] |= static_cast<uint8_t>(1 << v);
    } else {
        voice.blockAddress = static_cast<uint16_t>(voice.blockAddress + kBlockBytes);
    }
}

} // namespace

void voiceRun(ConsoleDsp& dsp, int v, const uint8_t* ram, int32_t modulator) {
    ConsoleVoice& voice = dsp.voices[v];
    uint8_t* registers = &dsp.registers[v << 4];
    const uint8_t bit = static_cast<uint8_t>(1 << v);
    const uint8_t flags = dsp.registers[dsp::FLG];
    const bool noise = dsp.registers[dsp::NON] & bit;

    if (voice.keyOnDelay == kReadStartAddress) {
        voice.blockAddress = directoryEntry(dsp, v, ram, 0);
        voice.groupByte = 1;
    }

    int32_t step = (registers[dsp::PH] & 0x3F) << 8 | registers[dsp::PL];
    // Voice 0 has no voice before it; a noise voice is not modulated.
    if ((dsp.registers[dsp::PMON] & bit & 0xFE) && !noise)
        step = (step * ((modulator >> 4) + 0x400)) >> 10;

    const int32_t sample =
        noise ? noiseSample(dsp.noise)
              : interpolate(&voice.ring[voice.ringGroup + (voice.position >> 12 & 7)],
                            voice.position >> 4 & 0xFF);
    voice.output = (sample * voice.envelope) >> 11;
    registers[dsp::OUTX] = static_cast<uint8_t>(voice.output >> 7);

    // A block flagged end without loop silences the voice as soon as it is the one decoded.
    if ((ram[voice.blockAddress] & 3) == 1) {
        voice.phase = ConsoleEnvelopePhase::Release;
        voice.envelope = 0;
    }
    if ((flags & 0x80) || (dsp.keyOffPolled & bit)) {
        voice.phase = ConsoleEnvelopePhase::Release;
        if (flags & 0x80) voice.envelope = 0;
    }
    if (voice.keyOnDelay <= kEnvelopeStarts)
        envelopeRun(voice, &registers[dsp::ADSR1], dsp.counter);
    registers[dsp::ENVX] = static_cast<uint8_t>(voice.envelope >> 4);

    if (voice.keyOnDelay == 0) {
        if (voice.position >= kGroupSpan) {
            decodeNextGroup(dsp, v, ram);
            voice.position -= kGroupSpan;
        }
        voice.position = std::min(voice.position + step, kPositionLimit);
    } else {
        if (voice.keyOnDelay < kReadStartAddress && voice.keyOnDelay >= kLastTimelineDecode)
            decodeNextGroup(dsp, v, ram);
        --voice.keyOnDelay;
    }

    if (dsp.keyOnVoices & bit) voiceKeyOn(dsp, v);
}

void voiceKeyOn(ConsoleDsp& dsp, int v) {
    ConsoleVoice& voice = dsp.voices[v];
    const uint8_t bit = static_cast<uint8_t>(1 << v);
    voice.keyOnDelay = kKeyOnSamples;
    voice.envelope = 0;
    voice.bentLevel = 0;
    voice.phase = ConsoleEnvelopePhase::Attack;
    voice.position = 0;
    voice.ringGroup = 0;
    dsp.registers[dsp::ENDX] &= static_cast<uint8_t>(~bit);
    dsp.keyOnVoices &= static_cast<uint8_t>(~bit);
}

} // namespace tonvex::console
