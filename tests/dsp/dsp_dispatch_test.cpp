// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>

#include "core/sound_module.h"
#include "dsp/dsp.h"
#include "machine/machine.h"
#include "support/module.h"

using namespace tonvex;
using tonvex::test::bytesOf;
using tonvex::test::firstDifference;
using tonvex::test::live;

namespace {

// Drives the player's DSP through its register port and checks both sides of each write: the raw
// byte in the register file and the state the mixer derives from it. Registers fall into groups:
// some act on a new value only, some on every write, and KON, KOF, ENDX and FLG have rules of
// their own. The tests share one live player, so each starts from freshDsp, and some poke the
// register file or mixer directly to set up a state without a write's effects.
MixerState& mixer() {
    return test::livePlayer().module.dsp.mixer;
}

void dspStore(uint8_t index, uint8_t value) {
    // dspWrite takes only the value and finds the register through the index at 0xF2, so the index
    // has to be stored first.
    test::live().SoundRam[0xF2] = index;
    dspWrite(test::liveDsp(), value);
}

// A load is not always passive: reading ENDX also clears it, so tests that must not disturb a
// register look in the register file instead.
uint8_t dspLoad(uint8_t index) {
    test::live().SoundRam[0xF2] = index;
    return dspRead(test::liveDsp());
}

uint8_t voiceReg(int voice, uint8_t reg) {
    // The voice is the high nibble and the register the low one: voice 3, register 2 is 0x32.
    return static_cast<uint8_t>(voice << 4 | reg);
}

// The power-on state with a stereo 32 kHz output, as the audio output would configure it.
void freshDsp() {
    // The reset comes first so that nothing it writes can replace the output settings and
    // sentinels below.
    resetSoundModule(test::livePlayer());
    mixer().stereo = 1;
    mixer().outputRate = 32000;
    // Sentinels that only a key-on overwrites (it captures SRCN).
    for (VoiceState& v : mixer().voices)
        v.sourceNumber = 0xEEEE;
}

} // namespace

TEST(DspDispatch, KeyOnAccumulatesAndReadsBack) {
    freshDsp();
    // Each voice gets its own source number, 0x10 to 0x17, stored straight into the file, so a
    // captured number shows which voice was keyed.
    for (int v = 0; v < kVoiceCount; ++v)
        test::live().dsp.registers[voiceReg(v, dsp::SRCN)] = 0x10 + v;

    dspStore(dsp::KON, 0x05);
    EXPECT_EQ(mixer().keyedVoices, 0x05);
    EXPECT_EQ(dspLoad(dsp::KON), 0x05);
    for (int v = 0; v < kVoiceCount; ++v)
        EXPECT_EQ(mixer().voices[v].sourceNumber, (v == 0 || v == 2) ? 0x10 + v : 0xEEEE) << v;

    // KON gathers bits instead of replacing them: 0x05 then 0x02 reads back as 0x07, and only
    // voice 1 is started by the second write.
    dspStore(dsp::KON, 0x02);
    EXPECT_EQ(dspLoad(dsp::KON), 0x07) << "earlier keyed voices stay";
    EXPECT_EQ(mixer().voices[1].sourceNumber, 0x11);

    // Putting the sentinel back shows whether the next writes capture SRCN again: 0 must not,
    // while 0x01 must, although voice 0 is already keyed.
    mixer().voices[0].sourceNumber = 0xEEEE;
    dspStore(dsp::KON, 0x00);
    EXPECT_EQ(dspLoad(dsp::KON), 0x07) << "0 is not stored";
    EXPECT_EQ(mixer().voices[0].sourceNumber, 0xEEEE) << "and keys nothing";

    dspStore(dsp::KON, 0x01);
    EXPECT_EQ(mixer().voices[0].sourceNumber, 0x10) << "a keyed voice is keyed on again";

    markVoiceEnded(test::liveDsp(), 2);
    EXPECT_EQ(dspLoad(dsp::KON), 0x03) << "a voice that stops clears its bit";
    EXPECT_EQ(mixer().keyedVoices, 0x03);
    EXPECT_EQ(test::live().dsp.registers[dsp::ENDX] & 0x04, 0x04);
}

TEST(DspDispatch, KeyOffReleasesOnlyKeyedVoices) {
    freshDsp();
    dspStore(dsp::KON, 0x08);
    // Setting the phase by hand leaves voice 5's bit in keyedVoices clear, so a key-off of all
    // eight voices must pass it by.
    mixer().voices[5].phase = EnvelopePhase::Sustain; // sounding, but not keyed
    ASSERT_NE(mixer().voices[3].phase, EnvelopePhase::Silent);

    dspStore(dsp::KOF, 0xFF);
    EXPECT_EQ(mixer().voices[3].phase, EnvelopePhase::Release);
    EXPECT_EQ(mixer().voices[5].phase, EnvelopePhase::Sustain);
    EXPECT_EQ(mixer().keyedVoices, 0);
    EXPECT_EQ(dspLoad(dsp::KON), 0);
    // KOF keeps the whole byte written, even the bits of voices that were not keyed.
    EXPECT_EQ(dspLoad(dsp::KOF), 0xFF);
}

TEST(DspDispatch, SoftResetSilencesMutesAndReadsBackMasked) {
    freshDsp();
    dspStore(dsp::FLG, 0x00); // echo on, unmuted
    dspStore(voiceReg(0, dsp::GAIN), 0x40);
    dspStore(dsp::KON, 0x03);
    // Voice 1 is keyed off, which leaves keyedVoices at 0x01 and KOF non-zero, so the checks after
    // the reset can tell cleared from untouched.
    dspStore(dsp::KOF, 0x02);
    // Reading ENDX empties it, so the 0xFF found later can only come from the soft reset.
    dspLoad(dsp::ENDX);
    ASSERT_EQ(mixer().echoEnabled, 1);
    ASSERT_NE(dspLoad(voiceReg(0, dsp::ENVX)), 0);

    // 0xE5 sets bits 7, 6 and 5: reset, mute and echo off. Bit 7 is not kept, so FLG reads back as
    // 0x65.
    dspStore(dsp::FLG, 0xE5);
    for (const VoiceState& v : mixer().voices)
        EXPECT_EQ(v.phase, EnvelopePhase::Silent);
    EXPECT_EQ(mixer().muted, 1);
    EXPECT_EQ(mixer().echoEnabled, 0);
    EXPECT_EQ(dspLoad(dsp::FLG), 0x65);
    EXPECT_EQ(dspLoad(dsp::ENDX), 0xFF);
    EXPECT_EQ(dspLoad(dsp::KON), 0);
    EXPECT_EQ(dspLoad(dsp::KOF), 0);
    EXPECT_EQ(mixer().keyedVoices, 0x01) << "the soft reset leaves keyedVoices";
    // Voice 0 still has its keyed bit here, yet ENVX reads 0 because the voice is silent.
    EXPECT_EQ(dspLoad(voiceReg(0, dsp::ENVX)), 0);
}

TEST(DspDispatch, FlagsWithoutResetSetEchoAndMute) {
    const struct {
        uint8_t value;
        int32_t echoEnabled;
        uint8_t muted;
    } cases[] = {{0x00, 1, 0}, {0x20, 0, 0}, {0x40, 1, 1}, {0x7F, 0, 1}, {0x1F, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.value));
        freshDsp();
        // A keyed voice shows that, with bit 7 clear, a FLG write does not silence anything.
        dspStore(dsp::KON, 0x01);
        dspStore(dsp::FLG, c.value);
        EXPECT_EQ(mixer().echoEnabled, c.echoEnabled);
        EXPECT_EQ(mixer().muted, c.muted);
        EXPECT_EQ(dspLoad(dsp::FLG), c.value);
        EXPECT_NE(mixer().voices[0].phase, EnvelopePhase::Silent);
    }
}

TEST(DspDispatch, EndxIsSeenByOneReadAndClearedByAnyWrite) {
    freshDsp();
    // All eight end flags are set after the reset, so the first read returns 0xFF and clears them.
    EXPECT_EQ(dspLoad(dsp::ENDX), 0xFF);
    EXPECT_EQ(dspLoad(dsp::ENDX), 0x00);
    // Flags gather until they are read: voices 3 and 6 give 0x08 | 0x40 = 0x48.
    markSampleEnd(test::liveDsp(), 3);
    markSampleEnd(test::liveDsp(), 6);
    EXPECT_EQ(dspLoad(dsp::ENDX), 0x48);
    EXPECT_EQ(dspLoad(dsp::ENDX), 0x00);
    markSampleEnd(test::liveDsp(), 1);
    // The value written does not matter: even 0xFF leaves ENDX at 0.
    dspStore(dsp::ENDX, 0xFF);
    EXPECT_EQ(test::live().dsp.registers[dsp::ENDX], 0);
}

// Only the low seven bits of the index count, for reads, writes and their side effects alike: 0xFC
// clears ENDX at 0x7C, and 0xCC keys on through KON at 0x4C.
TEST(DspDispatch, IndexesFrom80SelectTheLowRegisters) {
    freshDsp();
    dspStore(0x85, 0x9A);
    EXPECT_EQ(test::live().dsp.registers[0x05], 0x9A);
    EXPECT_EQ(dspLoad(0x85), 0x9A);
    EXPECT_EQ(dspLoad(0xFC), 0xFF) << "ENDX through $FC";
    EXPECT_EQ(test::live().dsp.registers[dsp::ENDX], 0);
    test::live().dsp.registers[0x14] = 0x22;
    dspStore(0xCC, 0x02); // KON
    EXPECT_EQ(mixer().keyedVoices, 0x02);
    EXPECT_EQ(mixer().voices[1].sourceNumber, 0x22);
}

// ENVX is worked out at the read from the voice's keyed bit and level, so the stored 0x77 is never
// returned; OUTX simply returns the byte in the file.
TEST(DspDispatch, EnvxReadsTheLevelOfKeyedVoicesAndOutxTheStoredByte) {
    freshDsp();
    dspStore(voiceReg(2, dsp::GAIN), 0x30); // direct level $30
    dspStore(voiceReg(2, dsp::ENVX), 0x77);
    EXPECT_EQ(test::live().dsp.registers[voiceReg(2, dsp::ENVX)], 0x77)
        << "a written value is stored";
    EXPECT_EQ(dspLoad(voiceReg(2, dsp::ENVX)), 0) << "not keyed";
    dspStore(dsp::KON, 0x04);
    EXPECT_EQ(dspLoad(voiceReg(2, dsp::ENVX)), 0x30);
    dspStore(dsp::KOF, 0x04);
    EXPECT_EQ(dspLoad(voiceReg(2, dsp::ENVX)), 0) << "key-off clears the keyed bit";
    dspStore(voiceReg(2, dsp::OUTX), 0x5D);
    EXPECT_EQ(dspLoad(voiceReg(2, dsp::OUTX)), 0x5D);
}

// An on-change register written with the value it holds is stored again and nothing else; with
// a new value its effect runs.
TEST(DspDispatch, OnChangeRegistersActOnlyOnANewValue) {
    // A new row needs a first value and a second one that lead to different mixer state, or the
    // last comparison finds no effect.
    const struct {
        uint8_t reg;
        uint8_t held;
        uint8_t other;
    } cases[] = {
        {0x10, 0x40, 0x41},       {0x11, 0x40, 0xC0},       {0x25, 0x80, 0x8F},
        {0x26, 0xE0, 0x1F},       {0x37, 0x30, 0x31},       {dsp::MVOLL, 0x20, 0x21},
        {dsp::MVOLR, 0x20, 0x7F}, {dsp::EVOLL, 0x20, 0xE0}, {dsp::EVOLR, 0x20, 0x10},
        {dsp::PMON, 0x06, 0x02},  {dsp::NON, 0x03, 0x01},   {dsp::EON, 0x0F, 0x0E},
        {dsp::EDL, 0x03, 0x04},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "register $" << std::hex << int(c.reg));
        freshDsp();
        test::live().dsp.registers[0x25] = 0x80; // ADSR on for voice 2, so ADSR2 matters
        dspStore(c.reg, c.held);
        // The snapshot follows the first write, so the second write of the same value must leave
        // every mixer byte alone; firstDifference gives -1 for equal bytes.
        const auto derived = bytesOf(mixer());
        dspStore(c.reg, c.held);
        EXPECT_EQ(firstDifference(derived, bytesOf(mixer())), -1) << "same value: no effect";
        EXPECT_EQ(test::live().dsp.registers[c.reg], c.held);
        dspStore(c.reg, c.other);
        EXPECT_NE(firstDifference(derived, bytesOf(mixer())), -1) << "new value: effect";
        EXPECT_EQ(test::live().dsp.registers[c.reg], c.other);
    }
}

// An always register re-applies the value it already holds: the derived field, made stale on
// purpose, is set again.
TEST(DspDispatch, AlwaysRegistersReapplyTheHeldValue) {
    struct Case {
        uint8_t reg;
        uint8_t value;
        // Called after the store, so it reads the field as the write left it.
        int32_t (*derived)();
        int32_t expected;
    };
    const Case cases[] = {
        {0x32, 0x34, [] { return mixer().voices[3].pitch; }, 0x1234 * 8}, // P(H) held $12
        {0x33, 0xD2, [] { return mixer().voices[3].pitch; }, 0x1256 * 8}, // 14 bits: $D2 -> $12
        {dsp::EFB, 0x80, [] { return mixer().echoFeedback; }, -127},      // clamped
        {dsp::EFB, 0x7F, [] { return mixer().echoFeedback; }, 127},
        {0x5F, 0xF0, [] { return mixer().firCoefficients[5]; }, -16},
        {dsp::FLG, 0x40, [] { return int32_t{mixer().muted}; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "register $" << std::hex << int(c.reg));
        freshDsp();
        test::live().dsp.registers[0x32] = 0x56;
        test::live().dsp.registers[0x33] = 0x12;
        // Goes in after the two pitch bytes, since a row may replace one of them. Writing 0x34 to
        // 0x32 pairs with the held 0x12 and gives 0x1234, kept times 8.
        test::live().dsp.registers[c.reg] = c.value;
        // 12345 matches none of the expected results, so a field the write failed to set again
        // would show.
        mixer().voices[3].pitch = 12345;
        mixer().echoFeedback = 12345;
        mixer().firCoefficients[5] = 12345;
        mixer().muted = 0;
        dspStore(c.reg, c.value);
        EXPECT_EQ(c.derived(), c.expected);
    }
}

// With mono output both sides take the volume of larger magnitude, sign included: 10 and -20 give
// -20 on both.
TEST(DspDispatch, MonoOutputGivesBothSidesTheLargerVolume) {
    freshDsp();
    mixer().stereo = 0;
    dspStore(voiceReg(1, dsp::VOLL), 10);
    dspStore(voiceReg(1, dsp::VOLR), 0xEC); // -20
    EXPECT_EQ(mixer().voices[1].volumeLeft, -20);
    EXPECT_EQ(mixer().voices[1].volumeRight, -20);
    dspStore(voiceReg(1, dsp::VOLL), 0x80); // -128
    EXPECT_EQ(mixer().voices[1].volumeLeft, -128);
    EXPECT_EQ(mixer().voices[1].volumeRight, -128);

    dspStore(dsp::MVOLL, 0x40);
    dspStore(dsp::MVOLR, 0xC0); // equal magnitudes: left wins
    EXPECT_EQ(mixer().mainVolumeLeft, 64);
    EXPECT_EQ(mixer().mainVolumeRight, 64);
    dspStore(dsp::EVOLL, 0x05);
    dspStore(dsp::EVOLR, 0xF0);
    EXPECT_EQ(mixer().echoVolumeLeft, -16);
    EXPECT_EQ(mixer().echoVolumeRight, -16);

    mixer().stereo = 1;
    // Writing one side derives both again, so the left returns to its own 5. The value has to
    // differ from the held 0xF0, because EVOLR acts only on a change.
    dspStore(dsp::EVOLR, 0xF1);
    EXPECT_EQ(mixer().echoVolumeLeft, 5);
    EXPECT_EQ(mixer().echoVolumeRight, -15);
}

TEST(DspDispatch, ApplyAllDerivesFromTheFileAndKeysOnWithoutResettingTheMixer) {
    freshDsp();
    // Voice 6 is not among the KON bits set below (0x21 is voices 0 and 5), so it stands for a
    // voice already playing that must go on undisturbed.
    VoiceState& sounding = mixer().voices[6];
    sounding.phase = EnvelopePhase::Sustain;
    sounding.blockAddress = 0x4321;
    // These stores bypass dspWrite, so the mixer learns nothing of them until dspApplyAllRegisters
    // runs.
    DspRegisterFile& r = test::live().dsp.registers;
    r[dsp::MVOLL] = 0xF0;
    r[dsp::MVOLR] = 0x30;
    r[dsp::EVOLL] = 0x81;
    r[dsp::EVOLR] = 0x7F;
    r[dsp::PMON] = 0x0C;
    r[dsp::NON] = 0x02;
    r[voiceReg(4, dsp::VOLL)] = 0xFF;
    r[voiceReg(4, dsp::VOLR)] = 0x22;
    r[voiceReg(4, dsp::PL)] = 0xFF;
    r[voiceReg(4, dsp::PH)] = 0xFF;
    r[voiceReg(5, dsp::SRCN)] = 0x09;
    r[dsp::KON] = 0x21;

    dspApplyAllRegisters(test::liveDsp());
    EXPECT_EQ(mixer().mainVolumeLeft, -16);
    EXPECT_EQ(mixer().mainVolumeRight, 48);
    EXPECT_EQ(mixer().echoVolumeLeft, -127);
    EXPECT_EQ(mixer().echoVolumeRight, 127);
    EXPECT_EQ(mixer().pitchModVoices, 0x0C);
    EXPECT_EQ(mixer().voices[1].noise, 1);
    EXPECT_EQ(mixer().voices[2].noise, 0);
    EXPECT_EQ(mixer().voices[4].volumeLeft, -1);
    EXPECT_EQ(mixer().voices[4].volumeRight, 0x22);
    // Only 14 bits of pitch count: 0xFFFF becomes 0x3FFF before the scaling by 8.
    EXPECT_EQ(mixer().voices[4].pitch, 0x3FFF * 8);
    EXPECT_EQ(mixer().keyedVoices, 0x21);
    EXPECT_EQ(mixer().voices[5].sourceNumber, 0x09);
    EXPECT_EQ(mixer().voices[0].sourceNumber, 0);
    EXPECT_EQ(sounding.phase, EnvelopePhase::Sustain) << "not keyed on again: keeps playing";
    EXPECT_EQ(sounding.blockAddress, 0x4321u);
    EXPECT_EQ(sounding.sourceNumber, 0xEEEE);
    // All voices are marked for decoding, including voice 6, which was not keyed on again.
    for (const VoiceState& v : mixer().voices)
        EXPECT_EQ(v.needDecode, 1);
    EXPECT_EQ(r[dsp::KON], 0x21);
}

TEST(DspDispatch, ResetMixerRestsVoicesAndEchoButKeepsSampleData) {
    freshDsp();
    MixerState& mx = mixer();
    // Filling every byte with 0x11 lets the checks tell a field that was reset from one left
    // alone, which still reads 0x1111 or 0x11111111. This needs VoiceState to stay a plain struct
    // that memset may fill.
    std::memset(mx.voices, 0x11, sizeof mx.voices);
    mx.echoPosition = 9;
    mx.echoFeedback = 9;
    mx.echoLength = 9;
    mx.muted = 0;
    mx.noiseState = 9;
    mx.echoBuffer[3] = 9;
    mx.firIndex = 9;
    mx.firHistory[2] = 9;

    resetMixer(test::liveDsp());
    for (const VoiceState& v : mx.voices) {
        EXPECT_EQ(v.phase, EnvelopePhase::Silent);
        EXPECT_FALSE(v.noise);
        // The OR is 0 only if every field in it is 0.
        EXPECT_EQ(v.volumeLeft | v.volumeRight | v.gainLeft | v.gainRight | v.envelopeTarget, 0);
        EXPECT_EQ(v.pitch | v.fraction | v.envelope | v.envelopeStep | v.envelopeDirection, 0);
        EXPECT_EQ(v.envelopeAccumulator, 0u);
        EXPECT_EQ(v.attackMs | v.decayMs | v.sustainMs | v.releaseMs | v.sustainLevel, 0);
        EXPECT_FALSE(v.loopFlag);
        EXPECT_EQ(v.envelopeMode, EnvelopeMode::None);
        EXPECT_EQ(v.blockAddress, 0x11111111u);
        EXPECT_EQ(v.sourceNumber, 0x1111);
        EXPECT_EQ(v.decoded[15], 0x1111);
        EXPECT_EQ(v.history1, 0x1111);
    }
    EXPECT_EQ(mx.echoPosition, 0);
    EXPECT_EQ(mx.echoFeedback, 0);
    // The echo length rests at 1, not 0, as do muted and noiseState.
    EXPECT_EQ(mx.echoLength, 1);
    EXPECT_EQ(mx.muted, 1);
    EXPECT_EQ(mx.noiseState, 1);
    // The echo buffer, FIR index and FIR history are outside the reset and keep their 9s.
    EXPECT_EQ(mx.echoBuffer[3], 9);
    EXPECT_EQ(mx.firIndex, 9);
    EXPECT_EQ(mx.firHistory[2], 9);
}
