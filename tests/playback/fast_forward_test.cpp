// SPDX-License-Identifier: MIT
// Passing over idle-loop iterations must not change a byte of the output or of the module:
// every real file, and small programs written to trip it, run with it on and off, under both
// sound models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/sound_module.h"
#include "cpu/console_machine.h"
#include "engine/engine.h"
#include "playback/driver.h"
#include "playback/player.h"
#include "support/module.h"
#include "support/music_files.h"

using namespace tonvex;

namespace {
Engine engine;

// What a run leaves behind: the PCM and every part of the module the processor can change.
struct Outcome {
    std::vector<uint8_t> pcm;
    std::vector<uint8_t> ram;
    std::vector<uint8_t> dspRegisters;
    CpuRegisters cpu;
    TimerState timers[kTimerCount];
    uint32_t timerStepCount;
    uint8_t outputPorts[4];
    uint64_t passedOver; // instructions (the console's: cycles) the fast-forward passed over
    // The console model's DSP and clock.
    std::vector<uint8_t> consoleDsp;
    uint64_t consoleTime = 0;
    bool consoleHalted = false;
};

// Loads `bytes` as an SPC file and renders `chunks` chunks of 32000 Hz 16-bit stereo.
Outcome render(const std::vector<uint8_t>& bytes, const std::string& name, int chunks,
               bool fastForward, const OutputFormat& format = makeOutputFormat(32000, 16, 2, 1),
               SoundModel model = SoundModel::Design) {
    engine.resetToProgramStart();
    engine.setSoundModel(model);
    engine.applyOutputFormat(format);
    EXPECT_TRUE(engine.openMusicData(bytes, name));
    ChunkLayout layout;
    EXPECT_TRUE(computeChunkLayout(format, layout));
    engine.player().idleFastForward = fastForward;
    const auto passedOver = [&] {
        return model == SoundModel::Console ? test::consoleMachine(engine.player()).cyclesPassedOver
                                            : engine.player().pacing.passedOver;
    };
    const uint64_t before = passedOver();
    Outcome o;
    for (int c = 0; c < chunks; ++c) {
        const int inBuffer = c % kChunksPerBuffer;
        std::vector<uint8_t> chunk(chunkFrames(layout, inBuffer) * layout.blockAlign);
        renderChunk(engine.player(), chunk.data(), layout, inBuffer, true);
        o.pcm.insert(o.pcm.end(), chunk.begin(), chunk.end());
    }
    engine.player().idleFastForward = true;
    const SoundModule& m = engine.player().module;
    o.ram.assign(m.SoundRam, m.SoundRam + kSoundRamSize);
    o.ram.insert(o.ram.end(), m.IplRam, m.IplRam + kIplSize);
    o.dspRegisters.assign(m.dsp.registers.begin(), m.dsp.registers.end());
    o.cpu = m.cpu;
    std::copy(m.timers, m.timers + kTimerCount, o.timers);
    o.timerStepCount = m.timerStepCount;
    std::memcpy(o.outputPorts, m.outputPorts, 4);
    o.passedOver = passedOver() - before;
    if (model == SoundModel::Console) {
        const ConsoleMachine& c = test::consoleMachine(engine.player());
        o.consoleDsp = test::bytesOf(c.dsp);
        o.consoleTime = c.time;
        o.consoleHalted = c.halted;
    }
    engine.setSoundModel(SoundModel::Design);
    return o;
}

void expectSame(const Outcome& off, const Outcome& on) {
    EXPECT_EQ(off.passedOver, 0u);
    EXPECT_TRUE(on.pcm == off.pcm) << "the PCM differs";
    EXPECT_TRUE(on.ram == off.ram) << "RAM differs";
    EXPECT_TRUE(on.dspRegisters == off.dspRegisters) << "DSP registers differ";
    EXPECT_EQ(std::memcmp(&on.cpu, &off.cpu, sizeof on.cpu), 0) << "registers differ";
    for (int t = 0; t < kTimerCount; ++t) {
        EXPECT_EQ(on.timers[t].position, off.timers[t].position) << "timer " << t;
        EXPECT_EQ(on.timers[t].enabled, off.timers[t].enabled) << "timer " << t;
        EXPECT_EQ(on.timers[t].period, off.timers[t].period) << "timer " << t;
    }
    EXPECT_EQ(on.timerStepCount, off.timerStepCount);
    EXPECT_EQ(std::memcmp(on.outputPorts, off.outputPorts, 4), 0) << "output ports differ";
    EXPECT_TRUE(on.consoleDsp == off.consoleDsp) << "the console DSP differs";
    EXPECT_EQ(on.consoleTime, off.consoleTime);
    EXPECT_EQ(on.consoleHalted, off.consoleHalted);
}

// The tone fixture (voice 0 sounding) running `program` at $0200, timer 0 with period `period`
// and timer 2 with period 200 started from the image, timer 1 stopped.
std::vector<uint8_t> programSpc(const std::vector<uint8_t>& program, uint8_t period) {
    std::vector<uint8_t> f = test::toneSpc();
    uint8_t* ram = &f[0x100];
    std::copy(program.begin(), program.end(), ram + 0x0200);
    ram[0xF1] = 0x05;
    ram[0xFA] = period;
    ram[0xFC] = 200;
    ram[0xF4] = 0x5A; // an input port the programs may read
    return f;
}

enum class Call { Call, Pcall, Tcall, Brk };

// At $0502, SP $00, timer 2 alone with period 64: the call, then BRA to a JMP $0502 at the
// return address. Its displacement byte, $2F, is itself BRA: a return one byte on runs it and
// goes, by the next byte, to NOP; JMP $0502 instead (for CALL: BRA $0536, and $0518, as in the
// report). The routine: 64 NOPs, then RET (RETI after BRK); CALL and TCALL 0 reach it at $0600,
// PCALL at $FF00.
template <Call Kind> void callOverCounter(std::vector<uint8_t>& spc) {
    uint8_t* ram = &spc[0x100];
    spc[0x25] = 0x02; // PC $0502
    spc[0x26] = 0x05;
    spc[0x2B] = 0x00; // SP
    ram[0xF1] = 0x04;
    ram[0xFC] = 64;
    const uint16_t routine = Kind == Call::Pcall ? 0xFF00 : 0x0600;
    std::vector<uint8_t> call;
    if constexpr (Kind == Call::Call) call = {0x3F, 0x00, 0x06};
    if constexpr (Kind == Call::Pcall) call = {0x4F, 0x00};
    if constexpr (Kind == Call::Tcall) call = {0x01};
    if constexpr (Kind == Call::Brk) call = {0x0F};
    std::copy(call.begin(), call.end(), ram + 0x0502);
    const uint16_t back = static_cast<uint16_t>(0x0502 + call.size());
    const uint8_t again[] = {0x5F, 0x02, 0x05}; // JMP $0502
    ram[back] = 0x2F;
    ram[back + 1] = 0x2F;
    ram[back + 2] = 0x10;
    std::copy(std::begin(again), std::end(again), ram + back + 2 + 0x2F);
    ram[back + 3 + 0x10] = 0x00;
    std::copy(std::begin(again), std::end(again), ram + back + 4 + 0x10);
    std::fill_n(ram + routine, 64, 0x00);
    ram[routine + 64] = Kind == Call::Brk ? 0x7F : 0x6F;
    // TCALL 0 and BRK take their vector at $FFDE from the IPL RAM image.
    uint8_t* ipl = &spc[0x101C0];
    ipl[0x1E] = 0x00;
    ipl[0x1F] = 0x06;
}

// Timers as a row wants them: $F1 and the three targets (which are also RAM bytes that code
// or a pointer may read).
void setTimers(std::vector<uint8_t>& spc, uint8_t control, uint8_t t0, uint8_t t1, uint8_t t2) {
    uint8_t* ram = &spc[0x100];
    ram[0xF1] = control;
    ram[0xFA] = t0;
    ram[0xFB] = t1;
    ram[0xFC] = t2;
    ram[0xFD] = ram[0xFE] = ram[0xFF] = 0;
}

// CMP A,$31; BEQ +4; MOV $31,A; INC $30: counts each change of what the loop read into A.
const std::vector<uint8_t> kCountChanges = {0x64, 0x31, 0xF0, 0x04, 0xC4, 0x31, 0xAB, 0x30};

// The loop reads from $80-$8F of a page a counter names: each byte there its own.
void pointerTable(std::vector<uint8_t>& spc) {
    uint8_t* ram = &spc[0x100];
    for (int page = 0; page < 16; ++page)
        for (int k = 0; k < 16; ++k)
            ram[page << 8 | (0x80 + k)] = static_cast<uint8_t>(page * 16 + k + 1);
}

// A return to $05cc, cc counter 2's byte read as the stack word's low byte ($0100 holds $05):
// 16 INC A at $0500, then the count of changes and JMP $0200.
void returnThroughCounter2(std::vector<uint8_t>& spc) {
    uint8_t* ram = &spc[0x100];
    setTimers(spc, 0x04, 0, 0, 16);
    ram[0x0100] = 0x05;
    ram[0x01FE] = 0x00; // the status byte RETI takes
    std::fill_n(ram + 0x0500, 16, 0xBC);
    std::copy(kCountChanges.begin(), kCountChanges.end(), ram + 0x0510);
    const uint8_t back[] = {0x5F, 0x00, 0x02};
    std::copy(std::begin(back), std::end(back), ram + 0x0518);
}

// The program `load` (2 or 4 bytes: MOV X/Y,#; the read into A), then the count of changes and a
// BRA back to $0200.
std::vector<uint8_t> countLoop(std::vector<uint8_t> load) {
    load.insert(load.end(), kCountChanges.begin(), kCountChanges.end());
    load.push_back(0x2F);
    load.push_back(static_cast<uint8_t>(-static_cast<int>(load.size() + 1)));
    return load;
}

// Echo writes on over $8000-$87FF, which starts 0, with voice 0 sounding into it.
void soundingEcho(std::vector<uint8_t>& spc) {
    std::memset(&spc[0x100 + 0x8000], 0x00, 0x800);
    uint8_t* dsp = &spc[0x10100];
    dsp[0x6C] = 0x00; // FLG: echo writes on
    dsp[0x6D] = 0x80; // ESA
    dsp[0x7D] = 0x01; // EDL: 2 KiB
    dsp[0x4D] = 0x01; // EON: voice 0
}

// The same with voice 0 playing noise at 32 kHz: every echo write changes its entry, on every
// pass over the region.
void noisyEcho(std::vector<uint8_t>& spc) {
    soundingEcho(spc);
    uint8_t* dsp = &spc[0x10100];
    dsp[0x6C] = 0x1F; // FLG: echo writes on, noise clock 31
    dsp[0x3D] = 0x01; // NON: voice 0
}

// And with EDL 0: every sample rewrites the one entry at $8000-$8003.
void noisyEchoOfOneEntry(std::vector<uint8_t>& spc) {
    noisyEcho(spc);
    spc[0x10100 + 0x7D] = 0x00;
}

// Voice 0 looping on one block at $03FD, voice 1 playing noise at 32 kHz into an echo of one
// entry at page `echoPage` ($0400: the block's bytes 3-6; $0300: voice 0's directory entry).
void noiseEchoedOver(std::vector<uint8_t>& spc, uint8_t echoPage) {
    uint8_t* ram = &spc[0x100];
    const uint8_t directory[] = {0xFD, 0x03, 0xFD, 0x03};
    std::memcpy(ram + 0x0300, directory, sizeof directory);
    ram[0x03FD] = 0xC3; // shift 12, filter 0, LOOP, END
    std::memset(ram + 0x03FE, 0x44, 8);
    uint8_t* dsp = &spc[0x10100];
    dsp[0x10] = dsp[0x11] = 0x40; // voice 1: VOL
    dsp[0x13] = 0x10;             // P = $1000
    dsp[0x15] = 0x8F;             // ADSR, attack index 15
    dsp[0x16] = 0xE0;             // sustain level 7, no decrease
    dsp[0x4C] = 0x03;             // KON voices 0 and 1
    dsp[0x3D] = 0x02;             // NON: voice 1
    dsp[0x4D] = 0x02;             // EON: voice 1
    dsp[0x6C] = 0x1F;             // FLG: echo writes on, noise clock 31
    dsp[0x6D] = echoPage;         // ESA
    dsp[0x7D] = 0x00;             // EDL: one entry
}

// `p` then a BRA back to $0200.
std::vector<uint8_t> countLoopBack(std::vector<uint8_t> p) {
    p.push_back(0x2F);
    p.push_back(static_cast<uint8_t>(-static_cast<int>(p.size() + 1)));
    return p;
}

// `reads` (the loop's own, ending where a BRA back to $0200 follows) after or before 40 NOPs:
// an iteration of some 90 cycles, over which the echo writes three entries.
std::vector<uint8_t> longLoop(std::vector<uint8_t> reads, bool readsFirst) {
    std::vector<uint8_t> p(40, 0x00);
    p.insert(readsFirst ? p.begin() : p.end(), reads.begin(), reads.end());
    return countLoopBack(p);
}

// MOV A,!address; CMP A,#$5A; BNE +2; INC $50; MOV A,#0; CLRC: counts the times the byte reads
// $5A, and stores nothing while it does not.
std::vector<uint8_t> countMatches(uint16_t address) {
    return {0xE5,
            static_cast<uint8_t>(address),
            static_cast<uint8_t>(address >> 8),
            0x68,
            0x5A,
            0xD0,
            0x02,
            0xAB,
            0x50,
            0xE8,
            0x00,
            0x60};
}

struct Trap {
    const char* name;
    std::vector<uint8_t> program;
    uint8_t period;
    bool idles;        // whether the design model passes over most of the run
    bool consoleIdles; // whether the console model does
    void (*prepare)(std::vector<uint8_t>& spc) = nullptr; // more set-up of the file
};

// Hand-assembled; each waits in a loop at $0200 on timer 0's counter or forever.
const Trap kTraps[] = {
    // CLRC; MOV A,$FD; ADC A,$20; MOV $20,A; MOV A,#0; BRA $0200. Sums every count it reads:
    // idle while the count reads 0 (the store puts back what is there), never past a change.
    {"counter read that returns non-zero",
     {0x60, 0xE4, 0xFD, 0x84, 0x20, 0xC4, 0x20, 0xE8, 0x00, 0x2F, 0xF5},
     7,
     true,
     true},
    // INC !$1234; MOV A,#1; BRA $0200: registers come back, memory does not.
    {"store that is not net-zero", {0xAC, 0x34, 0x12, 0xE8, 0x01, 0x2F, 0xF9}, 7, false, false},
    // MOV $F2,#$4C; MOV $F3,#$01; BRA $0200: keys voice 0 on again and again, the same bytes
    // each time.
    {"KON write", {0x8F, 0x4C, 0xF2, 0x8F, 0x01, 0xF3, 0x2F, 0xF8}, 7, false, false},
    // MOV $F4,#$33; BRA $0200: the output port keeps the value; the first store is the only one
    // that changes anything.
    {"output port store", {0x8F, 0x33, 0xF4, 0x2F, 0xFB}, 7, true, true},
    // MOV A,$FD; BEQ +2; INC $30; 37 NOPs; BRA $0200: 40 or 41 instructions an iteration, so
    // every iteration spans a timer step and the counter changes inside one.
    {"loop that spans a timer step",
     [] {
         std::vector<uint8_t> p = {0xE4, 0xFD, 0xF0, 0x02, 0xAB, 0x30};
         p.insert(p.end(), 37, 0x00);
         p.push_back(0x2F);
         p.push_back(static_cast<uint8_t>(-static_cast<int>(p.size() + 1)));
         return p;
     }(),
     3, true, false},
    // MOV $F2,#$08; MOV A,$F3; MOV $40,A; MOV $F2,#$7C; MOV A,$F3; OR A,$41; MOV $41,A;
    // NOP; BRA $0200: copies ENVX of voice 0, which the mixer changes between chunks, and
    // collects ENDX, which reads and clears; 9 instructions, so iterations span chunk boundaries.
    {"loop that spans a chunk boundary",
     {0x8F, 0x08, 0xF2, 0xE4, 0xF3, 0xC4, 0x40, 0x8F, 0x7C, 0xF2, 0xE4, 0xF3, 0x04, 0x41, 0xC4,
      0x41, 0x00, 0x2F, 0xED},
     0,
     true,
     false},
    // PUSH A; CALL $0210; POP A; BRA $0200 / $0210: MOV A,$F4; RET. Stores on the stack that
    // put back what the last iteration stored.
    {"call and push",
     {0x2D, 0x3F, 0x10, 0x02, 0xAE, 0x2F, 0xF9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE4, 0xF4, 0x6F},
     7,
     true,
     true},
    // MOV X,#$FF; CMP X,$F4; MOV A,!$FFC0; BRA $0200: reads the boot ROM and an input port.
    {"reads that change nothing",
     {0xCD, 0xFF, 0x3E, 0xF4, 0xE5, 0xC0, 0xFF, 0x2F, 0xF7},
     1,
     true,
     true},
    // MOV A,$21; EOR A,#1; MOV $21,A; BRA $0200: the state repeats every second pass.
    {"toggle with a period of two passes",
     {0xE4, 0x21, 0x48, 0x01, 0xC4, 0x21, 0x2F, 0xF8},
     7,
     true,
     false},
    // MOV $FA,#7; BRA $0200: the same target again each pass still sets the period.
    {"timer target store", {0x8F, 0x07, 0xFA, 0x2F, 0xFB}, 7, false, false},
    // MOV A,!$8000; BNE $0200; INC $50; BRA $0200: waits while the byte at $8000 is not 0, in
    // the echo region, with echo writes on and no echo input: the DSP's first write there
    // ends the wait. The design's echo keeps its own buffer, so for it the loop idles for ever.
    {"poll of the echo region while the DSP writes it",
     {0xE5, 0x00, 0x80, 0xD0, 0xFB, 0xAB, 0x50, 0x2F, 0xF7},
     7,
     true,
     false,
     [](std::vector<uint8_t>& spc) {
         std::memset(&spc[0x100 + 0x8000], 0x77, 0x800);
         uint8_t* dsp = &spc[0x10100];
         dsp[0x6C] = 0x00; // FLG: echo writes on
         dsp[0x6D] = 0x80; // ESA
         dsp[0x7D] = 0x01; // EDL: 2 KiB
     }},
    // MOV A,!$8400; CMP A,#$77; BEQ $0200; BRA $0207: waits on one byte of an echo region that
    // is otherwise 0, echo writes on and no echo input: the DSP writes 0 over 0 for 256 samples
    // (the console's loop is passed over across them), then over the byte, mid-iteration.
    {"poll of one byte of a quiet echo region",
     {0xE5, 0x00, 0x84, 0x68, 0x77, 0xF0, 0xF9, 0x2F, 0xFE},
     7,
     true,
     true,
     [](std::vector<uint8_t>& spc) {
         std::memset(&spc[0x100 + 0x8000], 0x00, 0x800);
         spc[0x100 + 0x8400] = 0x77;
         uint8_t* dsp = &spc[0x10100];
         dsp[0x6C] = 0x00; // FLG: echo writes on
         dsp[0x6D] = 0x80; // ESA
         dsp[0x7D] = 0x01; // EDL: 2 KiB
         dsp[0x4D] = 0x00; // EON
         dsp[0x0D] = 0x00; // EFB
     }},
    // The same wait, then INC $50; BRA $0200: counts from the cycle the DSP's write is seen,
    // which an iteration run on the memory after the write would see too early.
    {"poll of one byte of a quiet echo region, then a count",
     {0xE5, 0x00, 0x84, 0x68, 0x77, 0xF0, 0xF9, 0xAB, 0x50, 0x2F, 0xF5},
     7,
     true,
     false,
     [](std::vector<uint8_t>& spc) {
         std::memset(&spc[0x100 + 0x8000], 0x00, 0x800);
         spc[0x100 + 0x8400] = 0x77;
         uint8_t* dsp = &spc[0x10100];
         dsp[0x6C] = 0x00; // FLG: echo writes on
         dsp[0x6D] = 0x80; // ESA
         dsp[0x7D] = 0x01; // EDL: 2 KiB
         dsp[0x4D] = 0x00; // EON
         dsp[0x0D] = 0x00; // EFB
     }},
    // MOV A,!$1000; BRA $0200: idles away from an echo region that the DSP changes in each of
    // its first 512 samples, then writes with what it holds.
    {"idle loop while the echo changes memory",
     {0xE5, 0x00, 0x10, 0x2F, 0xFB},
     7,
     true,
     true,
     [](std::vector<uint8_t>& spc) {
         std::memset(&spc[0x100 + 0x8000], 0x77, 0x800);
         uint8_t* dsp = &spc[0x10100];
         dsp[0x6C] = 0x00; // FLG: echo writes on
         dsp[0x6D] = 0x80; // ESA
         dsp[0x7D] = 0x01; // EDL: 2 KiB
         dsp[0x4D] = 0x00; // EON
         dsp[0x0D] = 0x00; // EFB
     }},
    // MOV A,!$1000; BRA $0200: idles while the echo of voice 1's noise rewrites, in every
    // sample, four bytes of what voice 0 reads: data bytes of the block it loops on, or its
    // directory entry.
    {"idle loop while the echo rewrites the sounding block",
     {0xE5, 0x00, 0x10, 0x2F, 0xFB},
     7,
     true,
     true,
     [](std::vector<uint8_t>& spc) { noiseEchoedOver(spc, 0x04); }},
    {"idle loop while the echo rewrites the sounding directory entry",
     {0xE5, 0x00, 0x10, 0x2F, 0xFB},
     7,
     true,
     true,
     [](std::vector<uint8_t>& spc) { noiseEchoedOver(spc, 0x03); }},
    // MOV A,!$8402; CMP A,$30; BEQ $0200; MOV $30,A; MOV $F2,#0; MOV $F3,A; BRA $0200: makes
    // each new value of one byte of an echo region that voice 0 sounds into its left volume, so
    // that the PCM shows when the loop saw it. The DSP's writes change memory in every sample,
    // the loop's byte once in each pass over the region.
    {"poll of a byte the sounding echo rewrites",
     {0xE5, 0x02, 0x84, 0x64, 0x30, 0xF0, 0xF9, 0xC4, 0x30, 0x8F, 0x00, 0xF2, 0xC4, 0xF3, 0x2F,
      0xF0},
     7,
     true,
     false,
     [](std::vector<uint8_t>& spc) { soundingEcho(spc); }},
    // The same with the voice on the right only: the entry's left word stays as it was.
    {"poll of a byte the sounding echo rewrites on the right only",
     {0xE5, 0x02, 0x84, 0x64, 0x30, 0xF0, 0xF9, 0xC4, 0x30, 0x8F, 0x00, 0xF2, 0xC4, 0xF3, 0x2F,
      0xF0},
     7,
     true,
     false,
     [](std::vector<uint8_t>& spc) {
         soundingEcho(spc);
         spc[0x10100] = 0x00; // voice 0's left volume
     }},
    {"poll of a byte the sounding echo rewrites on the left only",
     {0xE5, 0x00, 0x84, 0x64, 0x30, 0xF0, 0xF9, 0xC4, 0x30, 0x8F, 0x00, 0xF2, 0xC4, 0xF3, 0x2F,
      0xF0},
     7,
     true,
     false,
     [](std::vector<uint8_t>& spc) {
         soundingEcho(spc);
         spc[0x10101] = 0x00; // voice 0's right volume
     }},
    // The same, reading the byte just past the region and the one just before: they never
    // change, whatever the echo writes next to them.
    {"poll of the byte after a sounding echo region",
     {0xE5, 0x00, 0x88, 0x64, 0x30, 0xF0, 0xF9, 0xC4, 0x30, 0x8F, 0x00, 0xF2, 0xC4, 0xF3, 0x2F,
      0xF0},
     7,
     true,
     true,
     [](std::vector<uint8_t>& spc) { soundingEcho(spc); }},
    {"poll of the byte before a sounding echo region",
     {0xE5, 0xFF, 0x7F, 0x64, 0x30, 0xF0, 0xF9, 0xC4, 0x30, 0x8F, 0x00, 0xF2, 0xC4, 0xF3, 0x2F,
      0xF0},
     7,
     true,
     true,
     [](std::vector<uint8_t>& spc) { soundingEcho(spc); }},
    // JMP $8412, and BRA $8412 there, in the region: the echo rewrites the loop's own code.
    {"loop whose code the sounding echo rewrites",
     {0x5F, 0x12, 0x84},
     7,
     true,
     false,
     [](std::vector<uint8_t>& spc) {
         soundingEcho(spc);
         spc[0x100 + 0x8412] = 0x2F;
         spc[0x100 + 0x8413] = 0xFE;
     }},
    // JMP $7FFE; there JMP $0040, whose high byte is the region's first, and JMP $7FFE at $0040:
    // the region starts inside the loop's code, which the first sound in it rewrites.
    {"loop whose code runs into the sounding echo region",
     {0x5F, 0xFE, 0x7F},
     7,
     true,
     false,
     [](std::vector<uint8_t>& spc) {
         soundingEcho(spc);
         uint8_t* ram = &spc[0x100];
         ram[0x7FFE] = 0x5F;
         ram[0x7FFF] = 0x40;
         ram[0x0040] = 0x5F;
         ram[0x0041] = 0xFE;
         ram[0x0042] = 0x7F;
     }},
    // Iterations over several samples, watched while the echo of noise writes: one that reads
    // no entry idles, and so does one that polls an entry written once a pass over the region,
    // reading it at its iteration's start or end. One that polls the one entry of an echo
    // written in every sample, within a sample, counts what running every instruction counts.
    {"loop over several samples beside an echo of noise", longLoop({0xE5, 0x00, 0x10}, true), 7,
     true, true, &noisyEcho},
    {"loop over several samples polling an echo of noise first",
     longLoop(countMatches(0x8400), true), 7, true, true, &noisyEcho},
    {"loop over several samples polling an echo of noise last",
     longLoop(countMatches(0x8400), false), 7, true, true, &noisyEcho},
    {"loop polling an echo of one entry", countLoopBack(countMatches(0x8000)), 7, true, false,
     &noisyEchoOfOneEntry},
    // The same through MOV Y,#0; MOV A,[$40]+Y, a read the loop's known reads do not cover.
    {"loop polling an echo of one entry through a pointer",
     countLoopBack({0x8D, 0x00, 0xF7, 0x40, 0x68, 0x5A, 0xD0, 0x02, 0xAB, 0x50, 0xE8, 0x00, 0x60}),
     7, true, false,
     [](std::vector<uint8_t>& spc) {
         noisyEchoOfOneEntry(spc);
         spc[0x100 + 0x41] = 0x80; // the pointer at $40: $8000
     }},
    // MOV A,$FD; BEQ +0; BRA $0200: a taken branch to where it would go untaken costs more.
    {"branch taken in place", {0xE4, 0xFD, 0xF0, 0x00, 0x2F, 0xFA}, 5, true, true},
    // MOV A,#1; SLEEP; BRA $0200: the console's processor stops there and the DSP plays on;
    // the design's SLEEP moves on.
    {"sleep", {0xE8, 0x01, 0xEF, 0x2F, 0xFB}, 7, true, false},
    // A call at SP $00 writes the return address's low byte to $00FF, timer 2's counter, and
    // the return reads it back as plain RAM: a timer step inside the 64 NOPs of the routine
    // moves the counter, so that return lands one byte on and takes another path, and the next
    // call writes the old value back. Only a counter watched all through the iteration sees it.
    {"call at SP $00 over counter 2", {}, 7, true, true, &callOverCounter<Call::Call>},
    {"pcall at SP $00 over counter 2", {}, 7, true, true, &callOverCounter<Call::Pcall>},
    {"tcall at SP $00 over counter 2", {}, 7, true, true, &callOverCounter<Call::Tcall>},
    {"brk at SP $00 over counter 2", {}, 7, true, true, &callOverCounter<Call::Brk>},
    // Loops that read a counter by a path other than its port, and no counter by the port, with
    // that counter running: only a watch that hears of such reads stops the pass at its change.
    // MOV X,#$FE; MOV SP,X; MOV A,#0; RET: the return address's low byte is $00FF.
    {"return address from counter 2, RET at SP $FE",
     {0xCD, 0xFE, 0xBD, 0xE8, 0x00, 0x6F},
     0,
     true,
     false,
     &returnThroughCounter2},
    // The same by RETI at SP $FD: the status byte from $01FE, the word from $00FF.
    {"return address from counter 2, RETI at SP $FD",
     {0xCD, 0xFD, 0xBD, 0xE8, 0x00, 0x7F},
     0,
     true,
     false,
     &returnThroughCounter2},
    // MOV X,#0; MOV A,[$FC+X]: the pointer's high byte is counter 0 ($FC, timer 2's target, $80).
    {"pointer [$FC+X] over counter 0", countLoop({0xCD, 0x00, 0xE7, 0xFC}), 0, true, false,
     [](std::vector<uint8_t>& spc) {
         setTimers(spc, 0x01, 2, 0, 0x80);
         pointerTable(spc);
     }},
    // MOV Y,#$80; MOV A,[dp]+Y with the pointer at $FC to $FF: its bytes are $FC and counter 0,
    // counters 0 and 1, counters 1 and 2, counter 2 and $0100.
    {"pointer [$FC]+Y over counter 0", countLoop({0x8D, 0x80, 0xF7, 0xFC}), 0, true, false,
     [](std::vector<uint8_t>& spc) {
         setTimers(spc, 0x01, 2, 0, 0x00);
         pointerTable(spc);
     }},
    {"pointer [$FD]+Y over counters 0 and 1", countLoop({0x8D, 0x80, 0xF7, 0xFD}), 0, true, false,
     [](std::vector<uint8_t>& spc) {
         setTimers(spc, 0x03, 2, 3, 200);
         pointerTable(spc);
     }},
    {"pointer [$FE]+Y over counters 1 and 2", countLoop({0x8D, 0x80, 0xF7, 0xFE}), 0, true, false,
     [](std::vector<uint8_t>& spc) {
         setTimers(spc, 0x06, 0, 3, 16);
         pointerTable(spc);
     }},
    {"pointer [$FF]+Y over counter 2", countLoop({0x8D, 0x80, 0xF7, 0xFF}), 0, true, false,
     [](std::vector<uint8_t>& spc) {
         setTimers(spc, 0x04, 0, 0, 16);
         spc[0x100 + 0x0100] = 0x03;
         pointerTable(spc);
     }},
    // JMP $00FC: MOV A,#imm there ($FC, timer 2's target, is $E8) takes counter 0 as its operand;
    // counters 1 and 2 stand at 0, NOPs; JMP $0210 at $0100; the count of changes; JMP $00FC.
    {"code at $00FC with counter 0 as its operand",
     {0x5F, 0xFC, 0x00},
     0,
     true,
     false,
     [](std::vector<uint8_t>& spc) {
         uint8_t* ram = &spc[0x100];
         setTimers(spc, 0x01, 2, 0, 0xE8);
         const uint8_t toRest[] = {0x5F, 0x10, 0x02};
         std::copy(std::begin(toRest), std::end(toRest), ram + 0x0100);
         std::copy(kCountChanges.begin(), kCountChanges.end(), ram + 0x0210);
         const uint8_t back[] = {0x5F, 0xFC, 0x00};
         std::copy(std::begin(back), std::end(back), ram + 0x0218);
     }},
    // MOVW YA,$FC; MOV A,Y: counter 0 by a word read through the ports.
    {"MOVW on $FC", countLoop({0xBA, 0xFC, 0xDD}), 0, true, false,
     [](std::vector<uint8_t>& spc) { setTimers(spc, 0x01, 2, 0, 200); }},
    // MOVW YA,$FE; MOV A,Y: counters 1 and 2, counter 2 running.
    {"MOVW on $FE", countLoop({0xBA, 0xFE, 0xDD}), 0, true, false,
     [](std::vector<uint8_t>& spc) { setTimers(spc, 0x04, 0, 0, 16); }},
    // MOV A,#$0F; TSET1 !$00FF; BEQ +2; INC $30; BRA $0200.
    {"TSET1 on $00FF",
     {0xE8, 0x0F, 0x0E, 0xFF, 0x00, 0xF0, 0x02, 0xAB, 0x30, 0x2F, 0xF5},
     0,
     true,
     false,
     [](std::vector<uint8_t>& spc) { setTimers(spc, 0x04, 0, 0, 16); }},
    // SETP; MOV A,$FD; MOV A,$FE; MOV A,$FF; 40 NOPs; CLRP; BRA $0200: with P set these are
    // $01FD-$01FF, plain RAM, while every timer steps its counter at least every 256
    // instructions and counter 2 within each iteration: taken for counters, nothing would idle.
    {"direct page 1 over $01FD-$01FF",
     [] {
         std::vector<uint8_t> p = {0x40, 0xE4, 0xFD, 0xE4, 0xFE, 0xE4, 0xFF};
         p.insert(p.end(), 40, 0x00);
         p.push_back(0x20);
         p.push_back(0x2F);
         p.push_back(static_cast<uint8_t>(-static_cast<int>(p.size() + 1)));
         return p;
     }(),
     0, true, false,
     [](std::vector<uint8_t>& spc) {
         setTimers(spc, 0x07, 1, 1, 1);
         spc[0x100 + 0x01FD] = 0x11;
         spc[0x100 + 0x01FE] = 0x22;
         spc[0x100 + 0x01FF] = 0x33;
     }},
    // MOV A,$21; EOR A,#1; MOV $21,A; BEQ +6; MOV A,$FF; BEQ +2; INC $30; BRA $0200: reads
    // counter 2 every second pass only.
    {"counter 2 read every second pass",
     {0xE4, 0x21, 0x48, 0x01, 0xC4, 0x21, 0xF0, 0x06, 0xE4, 0xFF, 0xF0, 0x02, 0xAB, 0x30, 0x2F,
      0xF0},
     0,
     true,
     false,
     [](std::vector<uint8_t>& spc) { setTimers(spc, 0x04, 0, 0, 16); }},
    // MOV A,$FD; BEQ $0200; INC $30; BRA $0200 while counter 2 moves at every timer step.
    {"poll of $FD while timer 2 steps at every timer step",
     {0xE4, 0xFD, 0xF0, 0xFC, 0xAB, 0x30, 0x2F, 0xF8},
     50,
     true,
     false,
     [](std::vector<uint8_t>& spc) { setTimers(spc, 0x05, 50, 0, 1); }},
    // MOV X,#0; MOV SP,X; CALL $0210 / $0210: JMP $0200: each call writes $07 over counter 2's
    // byte, never read back; the timer moves it on between the calls.
    {"call at SP $00 over counter 2, never returning",
     {0xCD, 0x00, 0xBD, 0x3F, 0x10, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x5F, 0x00, 0x02},
     0,
     true,
     true,
     [](std::vector<uint8_t>& spc) { setTimers(spc, 0x04, 0, 0, 16); }},
    // CALL $0240; CALL $0240; BRA $0200 / $0240: MOV A,$FD; BEQ $0240; INC $30; RET: the same
    // wait loop with two return addresses on the stack.
    {"wait in a routine called from two places",
     {0x3F, 0x40, 0x02, 0x3F, 0x40, 0x02, 0x2F, 0xF8},
     20,
     true,
     true,
     [](std::vector<uint8_t>& spc) {
         const uint8_t wait[] = {0xE4, 0xFD, 0xF0, 0xFC, 0xAB, 0x30, 0x6F};
         std::copy(std::begin(wait), std::end(wait), &spc[0x100 + 0x0240]);
     }},
    // CALL $0240; CALL $0250; BRA $0200 / $0250: CALL $0240; RET: the wait loop at two depths.
    {"wait in a routine reached at two stack depths",
     {0x3F, 0x40, 0x02, 0x3F, 0x50, 0x02, 0x2F, 0xF8},
     20,
     true,
     true,
     [](std::vector<uint8_t>& spc) {
         const uint8_t wait[] = {0xE4, 0xFD, 0xF0, 0xFC, 0xAB, 0x30, 0x6F};
         std::copy(std::begin(wait), std::end(wait), &spc[0x100 + 0x0240]);
         const uint8_t nested[] = {0x3F, 0x40, 0x02, 0x6F};
         std::copy(std::begin(nested), std::end(nested), &spc[0x100 + 0x0250]);
     }},
};

void PrintTo(const Trap& trap, std::ostream* os) {
    *os << trap.name;
}

class FastForwardTrap : public testing::TestWithParam<Trap> {};

TEST_P(FastForwardTrap, RendersTheSameAsRunningEveryInstruction) {
    const Trap& trap = GetParam();
    std::vector<uint8_t> spc = programSpc(trap.program, trap.period);
    if (trap.prepare) trap.prepare(spc);
    for (const SoundModel model : {SoundModel::Design, SoundModel::Console}) {
        const bool console = model == SoundModel::Console;
        SCOPED_TRACE(console ? "console" : "design");
        // 10 ms: the design's instructions, the console's cycles.
        const uint64_t perChunk = console ? 10240 : 20480;
        for (const OutputFormat& format :
             {makeOutputFormat(32000, 16, 2, 1), makeOutputFormat(44100, 8, 1, 1)}) {
            SCOPED_TRACE(format.sampleRate);
            const Outcome off = render(spc, "trap.spc", 60, false, format, model);
            const Outcome on = render(spc, "trap.spc", 60, true, format, model);
            expectSame(off, on);
            if (console ? trap.consoleIdles : trap.idles) {
                EXPECT_GT(on.passedOver, 60u * perChunk / 2) << "the idle loop was not passed over";
            } else if (!console) { // the console's may still pass iterations inside one sample
                EXPECT_EQ(on.passedOver, 0u);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, FastForwardTrap, testing::ValuesIn(kTraps),
                         [](const testing::TestParamInfo<Trap>& info) {
                             std::string name = info.param.name;
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !std::isalnum(c); },
                                 '_');
                             return name;
                         });

std::vector<uint8_t> readAll(const std::filesystem::path& path) {
    std::vector<uint8_t> bytes(std::filesystem::file_size(path));
    FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr);
    if (f) {
        EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    }
    return bytes;
}

TEST(FastForward, EveryRealFileRendersTheSame) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files = {fs::path(TONVEX_SOURCE_DIR) / "examples" / "demo.spc"};
    const fs::path shared = fs::path(TONVEX_SHARED_DIR) / "data" / "spc";
    if (fs::is_directory(shared))
        for (const fs::directory_entry& e : fs::directory_iterator(shared))
            if (e.path().extension() == ".spc") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    uint64_t passedOver[2] = {};
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::vector<uint8_t> bytes = readAll(file);
        for (const SoundModel model : {SoundModel::Design, SoundModel::Console}) {
            const OutputFormat format = makeOutputFormat(32000, 16, 2, 1);
            const Outcome off = render(bytes, file.filename().string(), 300, false, format, model);
            const Outcome on = render(bytes, file.filename().string(), 300, true, format, model);
            expectSame(off, on);
            passedOver[model == SoundModel::Console] += on.passedOver;
        }
    }
    EXPECT_GT(passedOver[0], 0u);
    EXPECT_GT(passedOver[1], 0u);
}

} // namespace
