// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>

#include "core/sound_module.h"
#include "cpu/cpu.h"
#include "cpu/memory.h"
#include "dsp/dsp.h"
#include "machine/machine.h"
#include "support/module.h"

using namespace tonvex;
using tonvex::test::live;
using tonvex::test::tickTimers;

namespace {

// A Snapshot of zeros with the given control byte, as a loader would leave it.
Snapshot& clearSnapshot(uint8_t control) {
    // The reference is to the live player's own snapshot, so whatever a test writes through it
    // afterwards is what the next load() restores.
    Snapshot& s = test::livePlayer().snapshot;
    std::memset(&s, 0, sizeof s);
    // $F1 has to be set after the memset, which would otherwise wipe it.
    s.ram[0xF1] = control;
    return s;
}

// Timer targets 256, 3 and 5, and counters a load must clear.
void setTimerImage() {
    // The first three bytes are targets, where 0 stands for 256. The last three are counters,
    // nonzero and all different so that a kept counter can be told from a cleared one.
    const uint8_t image[6] = {0, 3, 5, 0x0B, 0x0C, 0x0D}; // $FA-$FF
    std::memcpy(test::livePlayer().snapshot.ram + 0xFA, image, sizeof image);
}

// The reset comes first because it stops every timer, so the restart then finds each enabled timer
// stopped and starts it afresh. Calling restartFromSnapshot alone keeps the timers that are
// running.
void load() {
    resetSoundModule(test::livePlayer());
    restartFromSnapshot(test::livePlayer());
}

} // namespace

TEST(Reset, PowerOnState) {
    // Start from garbage so that every value below must have been written by the reset.
    std::memset(&test::livePlayer().module, 0x5A, sizeof test::livePlayer().module);
    // Flags can hold only their two values; muted starts clear so that the reset must set it.
    MixerState& mixer = test::live().dsp.mixer;
    mixer.muted = false;
    mixer.stereo = mixer.sixteenBit = mixer.echoEnabled = true;
    for (VoiceState& v : mixer.voices)
        v.noise = v.loopFlag = v.endFlag = v.needDecode = true;
    // An arbitrary nonzero count: finding it again after the reset shows that the reset did not
    // touch it.
    test::live().timerStepCount = 1234;
    resetSoundModule(test::livePlayer());
    const SoundModule& m = test::live();

    EXPECT_EQ(m.cpu.PC, 0xFFC0);
    EXPECT_EQ(m.cpu.SP, 0xFF);
    EXPECT_EQ(m.cpu.A, 0);
    EXPECT_EQ(m.cpu.X, 0);
    EXPECT_EQ(m.cpu.Y, 0);
    EXPECT_EQ(m.cpu.status, 0);
    // N and Z are derived from this value. 1 is neither zero nor negative, so both flags read
    // clear and packPsw gives 0x00 below.
    EXPECT_EQ(m.cpu.nzResult, 1);
    EXPECT_EQ(m.cpu.C, 0);
    EXPECT_EQ(m.cpu.V, 0);
    EXPECT_EQ(m.cpu.directPage, 0x0000);
    EXPECT_EQ(packPsw(test::live().cpu), 0x00);

    int wrongRam = 0;
    for (uint32_t a = 0; a < kSoundRamSize; ++a) {
        const uint8_t expected = a == 0xF1 ? 0x80 : a >= kIplBase ? IplRom[a - kIplBase] : 0xFF;
        // The increment runs only on a mismatch, so wrongRam counts every wrong byte while just
        // the first five addresses are printed.
        if (m.SoundRam[a] != expected && wrongRam++ < 5)
            ADD_FAILURE() << "SoundRam $" << std::hex << a;
    }
    EXPECT_EQ(wrongRam, 0);
    EXPECT_EQ(0, std::memcmp(m.IplRam, IplRom.data(), kIplSize));
    EXPECT_EQ(m.bootRomEnabled, 1);
    EXPECT_EQ(readMemory(test::livePlayer(), 0xFFC0), 0xCD);
    for (uint8_t port : m.outputPorts)
        EXPECT_EQ(port, 0);
    for (const TimerState& t : m.timers) {
        EXPECT_EQ(t.enabled, 0);
        EXPECT_EQ(t.position, 0);
        EXPECT_EQ(t.period, 0);
    }
    EXPECT_EQ(m.timerStepCount, 1234u) << "the reset leaves the step count to restoreSnapshot";

    for (int r = 0; r < kDspRegisterCount; ++r) {
        // $6C is FLG, which starts with its mute bit set, and $7C is ENDX, which starts with the
        // end flag of all eight voices set.
        const uint8_t expected = r == 0x6C ? 0x60 : r == 0x7C ? 0xFF : 0x00;
        EXPECT_EQ(m.dsp.registers[r], expected) << "DSP register " << r;
    }
    EXPECT_EQ(m.dsp.mixer.keyedVoices, 0);
    EXPECT_EQ(m.dsp.mixer.muted, 1);
    EXPECT_EQ(m.dsp.mixer.echoVoices, 0);
    EXPECT_EQ(m.dsp.mixer.echoLength, 1);
    for (const VoiceState& v : m.dsp.mixer.voices) {
        EXPECT_EQ(v.phase, EnvelopePhase::Silent);
        EXPECT_FALSE(v.echoes);
    }
}

// PSW 0x82 has N and Z both set, but one result cannot be negative and zero at once, so it packs
// back as 0x80. 0xFD has every flag but Z and survives unchanged. Bit 0x20 moves the direct page
// to 0x0100.
TEST(Restore, TakesRegistersAndUnpacksPsw) {
    const struct {
        uint8_t psw;
        uint8_t packed;
        uint16_t directPage;
    } cases[] = {
        {0x20, 0x20, 0x0100}, {0x00, 0x00, 0x0000}, {0x82, 0x80, 0x0000}, // N and Z: N wins
        {0x02, 0x02, 0x0000}, {0xFD, 0xFD, 0x0100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.psw));
        Snapshot& s = clearSnapshot(0x80);
        s.PC = 0x1234;
        s.A = 0x11;
        s.X = 0x22;
        s.Y = 0x33;
        s.SP = 0xEF;
        s.PSW = c.psw;
        load();
        const CpuRegisters& r = test::live().cpu;
        EXPECT_EQ(r.PC, 0x1234);
        EXPECT_EQ(r.A, 0x11);
        EXPECT_EQ(r.X, 0x22);
        EXPECT_EQ(r.Y, 0x33);
        EXPECT_EQ(r.SP, 0xEF);
        EXPECT_EQ(packPsw(test::live().cpu), c.packed);
        EXPECT_EQ(r.directPage, c.directPage);
    }
}

TEST(Restore, CopiesImagesAndSetsPortsMuteAndStream) {
    Snapshot& s = clearSnapshot(0x00); // boot ROM off, no timers, ports kept
    for (uint32_t a = 0; a < kSoundRamSize; ++a)
        s.ram[a] = static_cast<uint8_t>(a * 7 + 3);
    // This must follow the fill, which leaves 0x9A here (0xF1 * 7 + 3, cut to a byte) and would
    // switch on the boot ROM and timer 1.
    s.ram[0xF1] = 0x00;
    for (uint32_t i = 0; i < kIplSize; ++i)
        s.iplRam[i] = static_cast<uint8_t>(0x40 + i);
    s.dspRegisters[dsp::FLG] = 0x60; // mute bit set in the image
    s.dspRegisters[0x14] = 0x21;     // SRCN of voice 1
    // Bit 1 keys voice 1, whose registers start at 0x10, hence SRCN at 0x14 above.
    s.dspRegisters[dsp::KON] = 0x02;
    test::livePlayer().streamPosition = 77;
    test::live().timerStepCount = 5;
    load();

    const SoundModule& m = test::live();
    // The counters at $FD-$FF are part of this comparison: with no timer enabled, the restore
    // leaves them as they are in the image.
    EXPECT_EQ(0, std::memcmp(m.SoundRam, s.ram, kSoundRamSize));
    EXPECT_EQ(0, std::memcmp(m.IplRam, s.iplRam, kIplSize));
    EXPECT_EQ(m.dsp.registers, s.dspRegisters);
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(m.outputPorts[p], s.ram[0xF4 + p]);
    EXPECT_EQ(m.bootRomEnabled, 0);
    // The RAM pattern holds 0x43 at this address, so 0x40 can only come from IplRam.
    EXPECT_EQ(readMemory(test::livePlayer(), 0xFFC0), 0x40)
        << "data reads see IplRam while the boot ROM is off";
    EXPECT_EQ(m.dsp.mixer.muted, 0) << "restore unmutes whatever FLG says";
    EXPECT_EQ(m.dsp.mixer.keyedVoices, 0x02);
    EXPECT_EQ(m.dsp.mixer.voices[1].sourceNumber, 0x21) << "voice 1 keyed on from KON";
    EXPECT_EQ(m.timerStepCount, 0u);
    EXPECT_EQ(test::livePlayer().streamPosition, 0u);
}

TEST(Restore, ControlBitsLeaveTheImageInputPortsAndOutputPorts) {
    // 0xB0 is the boot ROM bit 0x80 plus the two port-clear bits 0x30, with all timers off.
    Snapshot& s = clearSnapshot(0xB0);
    const uint8_t ports[4] = {0x12, 0x34, 0x56, 0x78};
    std::memcpy(s.ram + 0xF4, ports, 4);
    load();
    const SoundModule& m = test::live();
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(m.SoundRam[0xF4 + p], ports[p]) << p;
        EXPECT_EQ(m.outputPorts[p], ports[p]) << p;
    }
    EXPECT_EQ(m.bootRomEnabled, 1);
    EXPECT_EQ(m.SoundRam[0xF1], 0xB0);
}

TEST(Restore, TimersAfterLoadStartFromZeroWithTheImageTargets) {
    clearSnapshot(0x07);
    setTimerImage();
    // Leave a running, advanced timer behind: the load's reset must clear it.
    load();
    // Moves positions and counters away from zero, so the zeros expected below must come from the
    // second load.
    tickTimers(19);
    load();

    const SoundModule& m = test::live();
    const uint16_t periods[3] = {256, 3, 5};
    for (int t = 0; t < 3; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(m.timers[t].enabled, 1);
        EXPECT_EQ(m.timers[t].position, 0);
        EXPECT_EQ(m.timers[t].period, periods[t]);
        // The image holds 0x0B to 0x0D here. Starting a stopped timer clears its counter.
        EXPECT_EQ(m.SoundRam[0xFD + t], 0);
    }
    EXPECT_EQ(m.timerStepCount, 0u);
}

TEST(Restore, RestartKeepsRunningTimersAndRestartsStoppedOnes) {
    clearSnapshot(0x07);
    setTimerImage();
    load();
    // 19 steps: timer 2 at position 4 (period 5), timers 0 and 1 stepped twice.
    tickTimers(19);
    // 0x05 keeps bits 0 and 2, for timers 0 and 2, and drops bit 1.
    writeControlRegister(test::live(), 0x05); // the driver stops timer 1
    tickTimers(2);
    SoundModule& m = test::live();
    // 21 steps in all: timer 2 wraps at 5 and stands at 21 mod 5 = 1. Timers 0 and 1 advance once
    // in 8 steps, so the last two steps move neither.
    ASSERT_EQ(m.timers[2].position, 1);
    ASSERT_EQ(m.timers[0].position, 2);
    ASSERT_EQ(m.timers[1].position, 2);
    m.timers[2].period = 9; // as if the driver had changed it
    // Without this the zero expected after the restart would prove nothing.
    ASSERT_NE(m.timerStepCount, 0u);

    restartFromSnapshot(test::livePlayer()); // "<<", "#" or the end of a stream: no reset

    EXPECT_EQ(m.timerStepCount, 0u);
    EXPECT_EQ(m.timers[0].enabled, 1);
    EXPECT_EQ(m.timers[0].position, 2) << "running timer keeps its position";
    EXPECT_EQ(m.SoundRam[0xFD], 0x0B) << "and the image's counter";
    EXPECT_EQ(m.timers[0].period, 256);
    EXPECT_EQ(m.timers[1].enabled, 1);
    EXPECT_EQ(m.timers[1].position, 0) << "stopped timer starts afresh";
    // Timer 1 was stopped, so the image's 0x0C is cleared, unlike the counters of the two running
    // timers.
    EXPECT_EQ(m.SoundRam[0xFE], 0);
    EXPECT_EQ(m.timers[1].period, 3);
    EXPECT_EQ(m.timers[2].position, 1);
    EXPECT_EQ(m.SoundRam[0xFF], 0x0D);
    EXPECT_EQ(m.timers[2].period, 5) << "period comes from the image's target";
}
