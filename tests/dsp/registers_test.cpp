// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <functional>

#include "dsp_fixture.h"
#include "support/module.h"

using namespace tonvex;
using namespace tonvex::test;

namespace {

// Checks what register writes and reads do to the live player's mixer state, through the
// writeDsp/readDsp pair and dspApplyAllRegisters. Tests share that one player, so each calls
// powerOn before touching registers; power-on leaves all ENDX bits set. Expectations compare two
// views: the byte a register reads back and the state derived from it in the mixer. Where sound
// has to run for a state to change, mix renders a stretch in between.
MixerState& mixer() {
    return test::livePlayer().module.dsp.mixer;
}

// The block carries both END and LOOP and its directory entry loops to its own start, so a voice
// playing it stops only through its envelope or a key-off. The final false leaves the voices
// unkeyed, and tests start them through KON.
void setUpLoopingVoices(uint8_t voices) {
    putBlock(0x1000, header(8, 0, true, true), filled(1));
    putDirectoryEntry(0, 0x1000, 0x1000);
    for (int v = 0; v < kVoiceCount; ++v)
        if (voices & (1 << v)) setUpVoice(v, 0, 0x1000, 0x7F, false);
}

} // namespace

TEST(DspRegisters, KeyOnAccumulatesAndStoppedVoicesLeaveKon) {
    powerOn();
    setUpLoopingVoices(0x07);
    // Reading clears the flags left by power-on, so the 0x07 expected at the end can only come
    // from voices that played here.
    readDsp(dsp::ENDX);
    writeDsp(dsp::KON, 0x00);
    EXPECT_EQ(mixer().keyedVoices, 0);
    EXPECT_EQ(readDsp(dsp::KON), 0x00);
    writeDsp(dsp::KON, 0x05);
    EXPECT_EQ(readDsp(dsp::KON), 0x05);
    EXPECT_NE(mixer().voices[0].phase, EnvelopePhase::Silent);
    EXPECT_EQ(mixer().voices[1].phase, EnvelopePhase::Silent);
    EXPECT_NE(mixer().voices[2].phase, EnvelopePhase::Silent);
    // Key-on bits are ORed into those still sounding: 0x05 | 0x02 reads back as 0x07.
    writeDsp(dsp::KON, 0x02);
    EXPECT_EQ(readDsp(dsp::KON), 0x07);

    // Voice 2 ends through its envelope: a GAIN decrease of 2 ms.
    writeDsp(voiceReg(2, dsp::GAIN), 0x9F);
    // 640 stereo values are 320 frames, 10 ms at 32000 Hz, well past the 2 ms fall of voice 2.
    mix(640);
    EXPECT_EQ(mixer().voices[2].phase, EnvelopePhase::Silent);
    EXPECT_EQ(readDsp(dsp::KON), 0x03);
    EXPECT_EQ(mixer().keyedVoices, 0x03);
    EXPECT_EQ(readDsp(dsp::ENDX), 0x07); // voices 0 and 1 played their looping END block
}

TEST(DspRegisters, KeyOffReleasesOnlyKeyedVoices) {
    powerOn();
    setUpLoopingVoices(0xFF);
    writeDsp(dsp::KON, 0x08);
    // KOF reads back as written, 0xFF, yet only voice 3 has something to release; its KON bit
    // drops at once, while the release is still under way.
    writeDsp(dsp::KOF, 0xFF);
    for (int v = 0; v < kVoiceCount; ++v)
        EXPECT_EQ(mixer().voices[v].phase, v == 3 ? EnvelopePhase::Release : EnvelopePhase::Silent)
            << v;
    EXPECT_EQ(readDsp(dsp::KOF), 0xFF);
    EXPECT_EQ(readDsp(dsp::KON), 0x00);
    EXPECT_EQ(mixer().keyedVoices, 0);
}

TEST(DspRegisters, EndxIsSeenOnceAndAnyWriteClearsIt) {
    powerOn();
    EXPECT_EQ(readDsp(dsp::ENDX), 0xFF);
    EXPECT_EQ(readDsp(dsp::ENDX), 0x00);
    // Sets a flag again after the reads emptied ENDX, so the write has something to clear. The
    // written 0x55 is discarded, not stored.
    markSampleEnd(test::liveDsp(), 6);
    writeDsp(dsp::ENDX, 0x55);
    EXPECT_EQ(readDsp(dsp::ENDX), 0x00);
}

TEST(DspRegisters, SoftResetSilencesMutesAndDisablesEcho) {
    powerOn();
    setUpLoopingVoices(0xFF);
    writeDsp(dsp::FLG, 0x00);
    writeDsp(dsp::EON, 0x0F);
    writeDsp(dsp::KON, 0xFF);
    // Empties ENDX so that the 0xFF read later must come from the reset.
    readDsp(dsp::ENDX);
    // 0xE5 has bits 7, 6 and 5 set: reset, mute and echo off. The reset bit does not stay, so FLG
    // reads back as 0xE5 & 0x7F = 0x65.
    writeDsp(dsp::FLG, 0xE5);
    for (const VoiceState& v : mixer().voices)
        EXPECT_EQ(v.phase, EnvelopePhase::Silent);
    EXPECT_EQ(mixer().muted, 1);
    EXPECT_EQ(mixer().echoVoices, 0);
    EXPECT_EQ(readDsp(dsp::FLG), 0x65);
    EXPECT_EQ(readDsp(dsp::ENDX), 0xFF);
    EXPECT_EQ(readDsp(voiceReg(0, dsp::ENVX)), 0);
    // Unmuted again, the output is silence.
    writeDsp(dsp::FLG, 0x00);
    writeDsp(dsp::MVOLL, 127);
    const std::vector<uint8_t> pcm = mix(640);
    for (uint32_t i = 0; i < 640; ++i)
        ASSERT_EQ(value16(pcm, i), 0);
}

TEST(DspRegisters, IndexBit7IsIgnored) {
    powerOn();
    // Both directions mask the index with 0x7F: 0x85 lands in register 0x05, and 0x80 reaches
    // voice 0's left volume at 0x00.
    writeDsp(0x85, 0x8F);
    EXPECT_EQ(test::livePlayer().module.dsp.registers[0x05], 0x8F);
    EXPECT_EQ(readDsp(0x05), 0x8F);
    writeDsp(0x80, 0x30);
    EXPECT_EQ(mixer().voices[0].volumeLeft, 0x30);
    EXPECT_EQ(readDsp(0x80), 0x30);
}

TEST(DspRegisters, OnChangeRegistersIgnoreTheStoredValue) {
    struct ChangeCase {
        const char* name;
        uint8_t reg, value;
        // The explicit reference return type matters: the loop overwrites the live field through
        // it, which a returned copy would not allow.
        std::function<int32_t&()> field; // derived state that a rerun effect would set again
        bool always;
    };
    // Taken once, before the powerOn calls below, so it relies on the player being reset in place.
    VoiceState& v0 = mixer().voices[0];
    const ChangeCase cases[] = {
        {"GAIN", voiceReg(0, dsp::GAIN), 0x30, [&]() -> int32_t& { return v0.envelope; }, false},
        {"ADSR2", voiceReg(0, dsp::ADSR2), 0x1F, [&]() -> int32_t& { return v0.sustainMs; }, false},
        {"PMON", dsp::PMON, 0x06, [&]() -> int32_t& { return mixer().pitchModVoices; }, false},
        {"EON", dsp::EON, 0x03, [&]() -> int32_t& { return mixer().echoVoiceBits; }, false},
        {"EDL", dsp::EDL, 0x02, [&]() -> int32_t& { return mixer().echoLength; }, false},
        {"P(L)", voiceReg(0, dsp::PL), 0x10, [&]() -> int32_t& { return v0.pitch; }, true},
        {"EFB", dsp::EFB, 0x40, [&]() -> int32_t& { return mixer().echoFeedback; }, true},
        {"FIR", voiceReg(0, dsp::FIR), 0x20,
         [&]() -> int32_t& { return mixer().firCoefficients[0]; }, true},
    };
    for (const ChangeCase& c : cases) {
        powerOn();
        writeDsp(voiceReg(0, dsp::ADSR1), 0x00);
        writeDsp(c.reg, c.value);
        const int32_t applied = c.field();
        // 99 marks the derived field. After the same byte is written again, a surviving 99 shows
        // the effect was skipped; the earlier value shows it ran again.
        c.field() = 99;
        writeDsp(c.reg, c.value);
        EXPECT_EQ(c.field(), c.always ? applied : 99) << c.name;
    }
    // NON and VOL: the noise flag and the volume pair are untouched by rewriting the stored byte.
    powerOn();
    writeDsp(dsp::NON, 0x01);
    v0.noise = false;
    writeDsp(dsp::NON, 0x01);
    EXPECT_FALSE(v0.noise);
    writeDsp(voiceReg(0, dsp::VOLL), 50);
    v0.volumeLeft = 7;
    writeDsp(voiceReg(0, dsp::VOLL), 50);
    EXPECT_EQ(v0.volumeLeft, 7);
    writeDsp(dsp::MVOLL, 20);
    mixer().mainVolumeLeft = 7;
    writeDsp(dsp::MVOLL, 20);
    EXPECT_EQ(mixer().mainVolumeLeft, 7);
    writeDsp(dsp::EVOLL, 20);
    mixer().echoVolumeLeft = 7;
    writeDsp(dsp::EVOLL, 20);
    EXPECT_EQ(mixer().echoVolumeLeft, 7);
}

TEST(DspRegisters, ApplyAllRegistersTakesSignedVolumes) {
    powerOn(32000, true);
    // Storing straight into the register file bypasses writeDsp, so the mixer volumes can only
    // come from dspApplyAllRegisters. As signed bytes, 0xF0 is 240 - 256 = -16 and 0x80 is -128.
    test::livePlayer().module.dsp.registers[dsp::MVOLL] = 0xF0;
    test::livePlayer().module.dsp.registers[dsp::EVOLR] = 0x80;
    dspApplyAllRegisters(test::liveDsp());
    EXPECT_EQ(mixer().mainVolumeLeft, -16);
    EXPECT_EQ(mixer().echoVolumeRight, -128);
}

TEST(DspRegisters, MonoRuleKeepsTheLargerMagnitude) {
    struct MonoCase {
        uint8_t left, right;
        // The winner keeps its sign: 10 against 0x9C (-100) gives -100 in either order, and -128
        // beats 127. In the tie of 50 and 0xCE (-50), the left value 50 stays.
        int16_t both;
    } const cases[] = {{10, 0x9C, -100}, {0x9C, 10, -100}, {0x80, 127, -128}, {50, 0xCE, 50}};
    for (const MonoCase& c : cases) {
        powerOn(32000, false);
        writeDsp(voiceReg(0, dsp::VOLL), c.left);
        writeDsp(voiceReg(0, dsp::VOLR), c.right);
        EXPECT_EQ(mixer().voices[0].volumeLeft, c.both);
        EXPECT_EQ(mixer().voices[0].volumeRight, c.both);
        writeDsp(dsp::MVOLL, c.left);
        writeDsp(dsp::MVOLR, c.right);
        EXPECT_EQ(mixer().mainVolumeLeft, c.both);
        EXPECT_EQ(mixer().mainVolumeRight, c.both);
    }
}
