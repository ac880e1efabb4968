// SPDX-License-Identifier: MIT
#include "cpu/console_machine.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "cpu/cpu.h"
#include "cpu/cycle_table.h"
#include "cpu/disassembler.h"
#include "cpu/idle_watch.h"
#include "dsp/dsp.h"

namespace tonvex {

namespace {

// Long wait loops of real drivers take about 70 instructions with their calls, some 130.
constexpr uint32_t kIdleCheckBudget = 256;
// After a check that finds no idle loop the next waits twice as long, up to 32 samples.
constexpr uint32_t kShortestCheckInterval = 64;
constexpr uint32_t kLongestCheckInterval = 32 * kCyclesPerSample * 32;

// Second-stage ticks up to and including the one that advances the counter.
uint32_t stageStepsToAdvance(const TimerState& t) {
    return ((static_cast<uint32_t>(t.period) - t.position - 1) & 0xFF) + 1;
}

void stepTimer(TimerState& t, uint8_t& counter) {
    if (!t.enabled) return;
    t.position = static_cast<uint16_t>((t.position + 1) & 0xFF);
    if (t.position == (t.period & 0xFF)) {
        t.position = 0;
        counter = (counter + 1) & 0x0F;
    }
}

// `steps` second-stage ticks at once: the counter advances once when the stage first meets the
// target, then every period (0 standing for 256).
void advanceTimer(TimerState& t, uint8_t& counter, uint64_t steps) {
    if (!t.enabled || steps == 0) return;
    const uint32_t first = stageStepsToAdvance(t);
    if (steps < first) {
        t.position = static_cast<uint16_t>((t.position + steps) & 0xFF);
        return;
    }
    const uint32_t period = ((t.period - 1u) & 0xFF) + 1;
    const uint64_t rest = steps - first;
    counter = static_cast<uint8_t>((counter + 1 + rest / period) & 0x0F);
    t.position = static_cast<uint16_t>(rest % period);
}

// The processor's run: the machine, its registers, where the samples go and how far the run has
// come. While the run lasts it owns the emulation's timer port.
struct ConsoleRun : CycleRun {
    ConsoleMachine& c;
    Cpu& cpu;
    int16_t* out;
    uint32_t sample; // the first sample whose DSP sample has not run
    uint32_t samples;
    uint64_t firstEnd;
    // The interpreter's stretch: up to `end`, a sample's end, and the next check where
    // `checksDue`; with dspInRun it makes the DSP sample there and goes on (see reachedStop).
    uint64_t end;
    bool checksDue;
    bool dspInRun;

    uint64_t sampleEnd() const { return firstEnd + uint64_t{sample} * kCyclesPerSample; }
    uint64_t runEnd() const { return firstEnd + uint64_t{samples - 1} * kCyclesPerSample; }
};

// The timers lag behind the clock: every tick at or before `time` that has not been made.
void catchUpTimers(ConsoleMachine& c, SoundModule& m, uint64_t time) {
    if (time < c.nextTick) return;
    const uint64_t ticks = (time - c.nextTick) / kCyclesPerFastTick + 1;
    consoleTimerAdvance(m, ticks);
    c.nextTick += ticks * kCyclesPerFastTick;
}

// The time of the first tick not yet made that changes a counter.
uint64_t nextCounterChange(const ConsoleMachine& c, const SoundModule& m) {
    const uint32_t ticks = consoleTicksUntilCounterChange(m);
    if (ticks == UINT32_MAX) return UINT64_MAX;
    return c.nextTick + uint64_t{ticks - 1} * kCyclesPerFastTick;
}

// A store to $F1 or a target lands after the ticks up to its instruction's start, and may
// bring the next counter change forward.
void writeTimerPort(Emulation& e, uint8_t offset, uint8_t value) {
    ConsoleRun& run = *static_cast<ConsoleRun*>(e.timerPort.owner);
    ConsoleMachine& c = run.c;
    catchUpTimers(c, e.module, run.instructionStart);
    writeTimerPortNow(e, offset, value);
    c.counterChange = nextCounterChange(c, e.module);
    run.stop = std::min(run.stop, c.counterChange);
}

bool sameRegisters(const CpuRegisters& a, const CpuRegisters& b) {
    return a.A == b.A && a.X == b.X && a.Y == b.Y && a.SP == b.SP && a.PC == b.PC &&
           a.status == b.status && a.C == b.C && a.V == b.V && a.nzResult == b.nzResult &&
           a.directPage == b.directPage;
}

// Whether the conditional branch `op` at PC will be taken, read without any effect: a taken
// branch whose displacement is 0 lands where the untaken one does, and only costs more.
bool takenInPlace(uint8_t op, const CpuRegisters& cpu, const Emulation& e, const ConsoleDsp& dsp) {
    const SoundModule& m = e.module;
    const auto direct = [&](uint8_t offset) -> uint8_t {
        if (offset == 0xF3) return consoleDspRead(dsp, m.SoundRam[0xF2]);
        return m.SoundRam[cpu.directPage + offset];
    };
    const uint8_t operand = m.SoundRam[static_cast<uint16_t>(cpu.PC + 1)];
    if ((op & 0x1F) == 0x10) {
        const bool flags[4] = {(cpu.nzResult & 0x80) != 0, cpu.V != 0, cpu.C != 0,
                               cpu.nzResult == 0};
        const bool set = flags[op >> 6];
        return (op & 0x20) ? set : !set;
    }
    if ((op & 0x0F) == 0x03) {
        const bool bit = direct(operand) >> (op >> 5) & 1;
        return (op & 0x10) ? !bit : bit;
    }
    switch (op) {
    case 0x2E: return direct(operand) != cpu.A;
    case 0xDE: return direct(static_cast<uint8_t>(operand + cpu.X)) != cpu.A;
    case 0x6E: return direct(operand) != 1;
    default: return cpu.Y != 1; // $FE
    }
}

// How an opcode reads memory, for ConsoleLoopReads: only its code, its code and the direct-page
// byte its first operand names, or its code and the absolute address its operands name. Loads,
// compares, arithmetic into A, bit tests, branches and what works on registers alone;
// everything else (stores, pushes, indexed and indirect accesses, calls) reads or writes by
// other means.
enum class LoopRead : uint8_t { Other, Code, Direct, Absolute };

constexpr std::array<LoopRead, 256> loopReadTable() {
    std::array<LoopRead, 256> t{};
    for (const uint8_t op :
         {0x00, 0x2F, 0x5F, 0x10, 0x30, 0x50, 0x70, 0x90, 0xB0, 0xD0, 0xF0, 0xFE})
        t[op] = LoopRead::Code; // NOP, BRA, JMP, Bcc, DBNZ Y
    for (const uint8_t op : {0xE8, 0xCD, 0x8D, 0x68, 0xC8, 0xAD, 0x08, 0x28, 0x48, 0x88, 0xA8})
        t[op] = LoopRead::Code; // MOV, CMP, OR, AND, EOR, ADC, SBC with an immediate
    for (const uint8_t op : {0x60, 0x80, 0xED, 0xE0, 0x20, 0x40, 0xA0, 0xC0})
        t[op] = LoopRead::Code; // CLRC, SETC, NOTC, CLRV, CLRP, SETP, EI, DI
    for (const uint8_t op : {0x7D, 0xDD, 0x5D, 0xFD, 0x9D, 0xBD, 0xBC, 0x9C, 0x3D, 0x1D, 0xFC,
                             0xDC, 0x1C, 0x5C, 0x3C, 0x7C, 0x9F, 0xCF, 0x9E, 0xDF, 0xBE})
        t[op] = LoopRead::Code; // register moves, INC/DEC, shifts of A, XCN, MUL, DIV, DAA, DAS
    for (const uint8_t op :
         {0xE4, 0xF8, 0xEB, 0x64, 0x3E, 0x7E, 0x2E, 0x04, 0x24, 0x44, 0x84, 0xA4})
        t[op] = LoopRead::Direct; // MOV A/X/Y,dp; CMP A/X/Y,dp; CBNE dp; OR/.../SBC A,dp
    for (int op = 0x03; op < 0x100; op += 0x10)
        t[op] = LoopRead::Direct; // BBS and BBC
    for (const uint8_t op : {0xE5, 0xE9, 0xEC, 0x65, 0x1E, 0x5E, 0x05, 0x25, 0x45, 0x85, 0xA5})
        t[op] = LoopRead::Absolute; // MOV A/X/Y,!abs; CMP A/X/Y,!abs; OR/.../SBC A,!abs
    return t;
}
constexpr std::array<LoopRead, 256> kLoopRead = loopReadTable();

void addLoopRead(ConsoleLoopReads& r, uint16_t address, uint8_t length) {
    for (int i = 0; i < r.count; ++i) {
        const uint16_t from = static_cast<uint16_t>(address - r.address[i]);
        if (from + length <= r.length[i]) return; // read before
        if (from == r.length[i] && from + length <= UINT8_MAX) {
            r.length[i] = static_cast<uint8_t>(from + length); // straight on from there
            return;
        }
    }
    if (r.count == ConsoleLoopReads::kLimit) {
        r.known = false;
        return;
    }
    r.address[r.count] = address;
    r.length[r.count++] = length;
}

// The instruction at PC, about to run under a check, into the loop's reads.
void noteLoopInstruction(ConsoleLoopReads& r, const CpuRegisters& cpu, const uint8_t* ram) {
    if (!r.known) return;
    const uint8_t op = ram[cpu.PC];
    const LoopRead kind = kLoopRead[op];
    if (kind == LoopRead::Other) {
        r.known = false;
        return;
    }
    addLoopRead(r, cpu.PC, OpcodeInfoTable[op].length);
    const uint8_t low = ram[static_cast<uint16_t>(cpu.PC + 1)];
    if (kind == LoopRead::Direct) addLoopRead(r, static_cast<uint16_t>(cpu.directPage + low), 1);
    if (kind == LoopRead::Absolute)
        addLoopRead(r, static_cast<uint16_t>(low | ram[static_cast<uint16_t>(cpu.PC + 2)] << 8), 1);
}

// Whether the loop reads any of the `count` bytes from `first` on (wrapping at $FFFF). Two
// stretches of the address ring meet where one of them starts inside the other.
bool loopReadsAny(const ConsoleLoopReads& r, uint16_t first, uint16_t count) {
    if (!r.known) return true;
    for (int i = 0; i < r.count; ++i)
        if (static_cast<uint16_t>(first - r.address[i]) < r.length[i] ||
            static_cast<uint16_t>(r.address[i] - first) < count)
            return true;
    return false;
}

// One instruction; returns its cycles.
inline uint32_t execute(ConsoleRun& run) {
    ConsoleMachine& c = run.c;
    Cpu& cpu = run.cpu;
    run.instructionStart = c.time;
    const SoundModule& m = cpu.emulation.module;
    const uint8_t op = m.SoundRam[cpu.PC];
    if (op == 0xEF || op == 0xFF) {
        c.halted = true;
        return kOpcodeCycles[op];
    }
    if (!kConditionalBranch[op]) {
        OpcodeTable[op](cpu);
        return kOpcodeCycles[op];
    }
    const uint16_t fallThrough = static_cast<uint16_t>(cpu.PC + OpcodeInfoTable[op].length);
    const bool zeroDisplacement = m.SoundRam[static_cast<uint16_t>(fallThrough - 1)] == 0;
    const bool takenThere = zeroDisplacement && takenInPlace(op, cpu, cpu.emulation, c.dsp);
    OpcodeTable[op](cpu);
    return instructionCycles(op, takenThere || cpu.PC != fallThrough);
}

// How a check ended: the loop idles (and was passed over), it does not, or a timer counter
// changed under it, which says nothing of the loop: the next check then starts at once.
enum class CheckEnd { Idle, Busy, Interrupted };

void endCheck(ConsoleMachine& c, IdleWatch& idleWatch, CheckEnd end) {
    idleWatch.stop();
    c.check.active = false;
    if (end == CheckEnd::Idle) c.checkInterval = kShortestCheckInterval;
    if (end == CheckEnd::Busy)
        c.checkInterval = std::min(c.checkInterval * 2, kLongestCheckInterval);
    c.checkDue = end == CheckEnd::Busy ? c.time + c.checkInterval : std::max(c.time, c.skipUntil);
}

// A check from the instruction at PC on; `instructions` of the budget are spent.
void startCheck(ConsoleMachine& c, Emulation& e, const CpuRegisters& cpu, uint32_t instructions) {
    const SoundModule& m = e.module;
    c.check.active = true;
    c.check.start = cpu;
    std::memcpy(c.check.counters, m.SoundRam + 0xFD, kTimerCount);
    c.check.startTime = c.time;
    c.check.instructions = instructions;
    c.check.reads.known = true;
    c.check.reads.count = 0;
    e.idleWatch.start();
}

// An iteration of `length` cycles came back to where it started with nothing changed: the
// iterations that end before a counter changes, and before the sample ends where the DSP may
// see memory the iteration changes and puts back, pass over. Past a sample end the DSP sees
// the same memory wherever the loop is; should its echo write change memory, the sample's
// share of the loop is run after all (see endSkipAfterEchoWrite).
void passOverIterations(ConsoleMachine& c, uint64_t sampleEnd, uint64_t runEnd, bool storesChanged,
                        uint64_t length) {
    // Nor past the end of the run, so that it ends as running every instruction would.
    uint64_t bound = std::min(runEnd, c.counterChange);
    if (storesChanged) bound = std::min(bound, sampleEnd);
    if (bound <= c.time) return;
    c.skipBase = c.time;
    c.skipLength = length;
    c.skipReads = c.check.reads;
    c.skipUntil = c.time + (bound - c.time) / length * length;
}

void afterCheckedInstruction(ConsoleMachine& c, Emulation& e, const CpuRegisters& cpu,
                             uint64_t sampleEnd, uint64_t runEnd) {
    const SoundModule& m = e.module;
    IdleWatch& idleWatch = e.idleWatch;
    ConsoleIdleCheck& k = c.check;
    if (c.halted || idleWatch.disturbed || ++k.instructions > kIdleCheckBudget) {
        endCheck(c, idleWatch, CheckEnd::Busy);
        return;
    }
    if (cpu.PC != k.start.PC) return;
    // Back where it started but not as it was (a first pass that set up what the loop then
    // keeps): the check starts again from here, on the same budget.
    if (!sameRegisters(cpu, k.start) ||
        std::memcmp(k.counters, m.SoundRam + 0xFD, kTimerCount) != 0 || !idleWatch.storesUndone()) {
        startCheck(c, e, cpu, k.instructions);
        return;
    }
    passOverIterations(c, sampleEnd, runEnd, idleWatch.changed, c.time - k.startTime);
    endCheck(c, idleWatch, CheckEnd::Idle);
}

// The ticks up to `time`, the counter change among them; a loop being watched has seen a
// counter move, which says nothing of the loop.
void makeCounterChange(ConsoleMachine& c, Emulation& e, uint64_t time) {
    SoundModule& m = e.module;
    catchUpTimers(c, m, time);
    c.counterChange = nextCounterChange(c, m);
    if (c.check.active && std::memcmp(c.check.counters, m.SoundRam + 0xFD, kTimerCount) != 0)
        endCheck(c, e.idleWatch, CheckEnd::Interrupted);
}

// Where the interpreter's stretch next stops: its end, the next counter change or the next
// check.
uint64_t nextStop(const ConsoleRun& run) {
    const ConsoleMachine& c = run.c;
    const uint64_t stop = std::min(run.end, c.counterChange);
    return run.checksDue ? std::min(stop, c.checkDue) : stop;
}

// The DSP's sample. Its echo writes reach RAM, never the port registers kept at $F0-$FF: only an
// entry at $00ED-$00FF has a byte there.
inline void runDspSample(ConsoleMachine& c, SoundModule& m, int16_t* out) {
    const uint16_t entry = static_cast<uint16_t>(c.dsp.echoBasePage * 0x100 + c.dsp.echoIndex * 4);
    if (static_cast<uint16_t>(entry - 0xED) >= 0x100 - 0xED) [[likely]] {
        consoleDspRunSample(c.dsp, m.SoundRam, out);
        return;
    }
    uint8_t ports[16];
    std::memcpy(ports, m.SoundRam + 0xF0, sizeof ports);
    consoleDspRunSample(c.dsp, m.SoundRam, out);
    std::memcpy(m.SoundRam + 0xF0, ports, sizeof ports);
}

// At the interpreter's stop: a sample's end makes its DSP sample where the run does (the DSP
// sees the counters of the ticks before the instruction that reached the end), then the counter
// change if it is due.
void reachedStop(CycleRun& cycleRun, uint64_t time) {
    ConsoleRun& run = static_cast<ConsoleRun&>(cycleRun);
    ConsoleMachine& c = run.c;
    Emulation& e = run.cpu.emulation;
    if (run.dspInRun && time >= run.end) {
        runDspSample(c, e.module, run.out + 2 * run.sample);
        if (++run.sample == run.samples) {
            run.stop = time;
            return;
        }
        run.end += kCyclesPerSample;
    }
    if (time >= c.counterChange) makeCounterChange(c, e, time);
    run.stop = nextStop(run);
}

// The processor and timers up to `sampleEnd`, with no DSP sample.
void runProcessor(ConsoleRun& run, uint64_t sampleEnd, bool fastForward) {
    ConsoleMachine& c = run.c;
    Cpu& cpu = run.cpu;
    Emulation& e = cpu.emulation;
    run.end = sampleEnd;
    run.checksDue = fastForward;
    while (c.time < sampleEnd) {
        if (c.time >= c.counterChange) {
            makeCounterChange(c, e, c.time);
            continue;
        }
        if (c.halted || c.time < c.skipUntil) {
            const uint64_t until = std::min(sampleEnd, c.counterChange);
            const uint64_t to = c.halted ? until : std::min(until, c.skipUntil);
            if (!c.halted) c.cyclesPassedOver += to - c.time;
            c.time = to;
            continue;
        }
        // Unwatched stretches run in the interpreter's loop, up to the next check.
        if (!c.check.active && (!fastForward || c.time < c.checkDue)) {
            run.stop = nextStop(run);
            const uint64_t to = runCycles(cpu, c.time, run);
            if (to != c.time) {
                c.time = to;
                continue;
            }
        }
        if (fastForward && !c.check.active && c.time >= c.checkDue) startCheck(c, e, cpu, 0);
        if (c.check.active) noteLoopInstruction(c.check.reads, cpu, e.module.SoundRam);
        c.time += execute(run);
        if (c.check.active) afterCheckedInstruction(c, e, cpu, sampleEnd, run.runEnd());
    }
}

// The four bytes of the echo entry the DSP's next sample writes, if it writes them. Entries
// start at multiples of 4: the four never wrap past $FFFF.
struct EchoEntry {
    static constexpr uint16_t kBytes = 4;
    uint16_t address;
    uint8_t bytes[kBytes];
};

EchoEntry echoEntry(const ConsoleMachine& c, const SoundModule& m) {
    const ConsoleDsp& d = c.dsp;
    EchoEntry e;
    e.address = static_cast<uint16_t>(d.echoBasePage * 0x100 + d.echoIndex * EchoEntry::kBytes);
    std::memcpy(e.bytes, m.SoundRam + e.address, EchoEntry::kBytes);
    return e;
}

bool echoEntryChanged(const EchoEntry& before, const SoundModule& m) {
    return std::memcmp(m.SoundRam + before.address, before.bytes, EchoEntry::kBytes) != 0;
}

// The DSP's sample changed the echo entry at `entry` while a loop is watched. If what the
// iteration read so far is known and holds none of it, the iteration goes on as it would have
// from a start with the entry already written: up to here it read and stored nothing the write
// touched (known reads come with no stores), and from here on both see the same memory. So it
// is watched on. One that read the entry proves nothing in this iteration; one that reads by
// other means is not told from a busy loop and is watched again later.
void echoWrittenUnderCheck(ConsoleMachine& c, IdleWatch& idleWatch, uint16_t entry) {
    if (!c.check.reads.known)
        endCheck(c, idleWatch, CheckEnd::Busy);
    else if (loopReadsAny(c.check.reads, entry, EchoEntry::kBytes))
        endCheck(c, idleWatch, CheckEnd::Interrupted);
}

// A skip runs over the sample end `sampleEnd` (or starts after it) and the DSP's sample then
// changed the echo entry `before` held: the loop's proof is over. The DSP saw what it would have
// seen had the loop run (the loop changes no memory); the loop's instructions from its last
// iteration start up to the sample end run now, on the memory before the write, which then
// lands.
void endSkipAfterEchoWrite(ConsoleRun& run, const EchoEntry& before, uint64_t sampleEnd) {
    ConsoleMachine& c = run.c;
    SoundModule& m = run.cpu.emulation.module;
    c.checkDue = c.time;
    // The check's last instruction ran past the sample end: nothing was passed over yet.
    if (c.skipBase >= sampleEnd) {
        c.skipUntil = c.time;
        return;
    }
    uint8_t written[EchoEntry::kBytes];
    std::memcpy(written, m.SoundRam + before.address, EchoEntry::kBytes);
    std::memcpy(m.SoundRam + before.address, before.bytes, EchoEntry::kBytes);
    const uint64_t iterationStart =
        c.skipBase + (sampleEnd - c.skipBase) / c.skipLength * c.skipLength;
    c.cyclesPassedOver -= sampleEnd - iterationStart;
    c.time = c.skipUntil = iterationStart;
    runProcessor(run, sampleEnd, false);
    std::memcpy(m.SoundRam + before.address, written, EchoEntry::kBytes);
    c.checkDue = c.time;
}

} // namespace

void consoleTimerTick(SoundModule& m) {
    stepTimer(m.timers[2], m.SoundRam[0xFF]);
    if (++m.timerStepCount < 8) return;
    m.timerStepCount = 0;
    stepTimer(m.timers[0], m.SoundRam[0xFD]);
    stepTimer(m.timers[1], m.SoundRam[0xFE]);
}

void consoleTimerAdvance(SoundModule& m, uint64_t ticks) {
    advanceTimer(m.timers[2], m.SoundRam[0xFF], ticks);
    const uint64_t count = std::min<uint32_t>(m.timerStepCount, 7) + ticks;
    advanceTimer(m.timers[0], m.SoundRam[0xFD], count / 8);
    advanceTimer(m.timers[1], m.SoundRam[0xFE], count / 8);
    m.timerStepCount = static_cast<uint32_t>(count % 8);
}

uint32_t consoleTicksUntilCounterChange(const SoundModule& m) {
    uint64_t nearest = UINT32_MAX;
    if (m.timers[2].enabled) nearest = stageStepsToAdvance(m.timers[2]);
    const uint64_t firstSlow = 8 - std::min<uint32_t>(m.timerStepCount, 7);
    for (int t = 0; t < 2; ++t)
        if (m.timers[t].enabled)
            nearest =
                std::min(nearest, firstSlow + 8 * (uint64_t{stageStepsToAdvance(m.timers[t])} - 1));
    return static_cast<uint32_t>(nearest);
}

void consoleMachineRestore(ConsoleMachine& c, Emulation& e, const DspRegisterFile& registers) {
    SoundModule& m = e.module;
    if (c.check.active) e.idleWatch.stop();
    const uint32_t restarts = c.restarts + 1;
    std::memset(&c, 0, sizeof c);
    consoleDspLoad(c.dsp, registers);
    c.restarts = restarts;
    c.checkInterval = kShortestCheckInterval;
    // The first tick, at cycle 0, is one of timers 0 and 1 too: they tick at the start of every
    // fourth sample.
    m.timerStepCount = 7;
}

void consoleRunSamples(ConsoleMachine& c, Emulation& e, int16_t* out, uint32_t samples,
                       bool fastForward) {
    SoundModule& m = e.module;
    Cpu cpu{m.cpu, e};
    // Samples end at multiples of 32 cycles, whatever the last instruction overran.
    const uint64_t firstEnd = (c.time / kCyclesPerSample + 1) * kCyclesPerSample;
    ConsoleRun run{{0, 0, reachedStop}, c, cpu, out, 0, samples, firstEnd, 0, false, false};
    const TimerPort timerPort = e.timerPort;
    e.timerPort = {writeTimerPort, &run};
    c.counterChange = nextCounterChange(c, m);
    while (run.sample < samples) {
        // Stretches with nothing watched or passed over run in the interpreter's loop, samples
        // and all.
        if (!c.halted && c.time >= c.skipUntil && !c.check.active &&
            (!fastForward || c.time < c.checkDue) && c.time < c.counterChange) {
            run.end = run.sampleEnd();
            run.checksDue = fastForward;
            run.dspInRun = true;
            run.stop = nextStop(run);
            c.time = runCycles(cpu, c.time, run);
            run.dspInRun = false;
            if (run.sample == samples) break;
        }
        const uint64_t sampleEnd = run.sampleEnd();
        int16_t* const sampleOut = out + 2 * run.sample;
        // A sample wholly passed over, the counters as they are: its cycles alone.
        if (c.time < c.skipUntil && c.skipUntil >= sampleEnd && c.counterChange >= sampleEnd &&
            !c.halted) {
            c.cyclesPassedOver += sampleEnd - c.time;
            c.time = sampleEnd;
        } else {
            runProcessor(run, sampleEnd, fastForward);
        }
        ++run.sample;
        const bool skipping = c.time < c.skipUntil;
        if (!skipping && !c.check.active) {
            runDspSample(c, m, sampleOut);
            continue;
        }
        const EchoEntry before = echoEntry(c, m);
        runDspSample(c, m, sampleOut);
        if (!echoEntryChanged(before, m)) continue;
        // A loop that reads none of the entry's bytes does what it did: it stays passed over.
        if (skipping && !loopReadsAny(c.skipReads, before.address, EchoEntry::kBytes)) continue;
        if (c.check.active) echoWrittenUnderCheck(c, e.idleWatch, before.address);
        if (skipping) endSkipAfterEchoWrite(run, before, sampleEnd);
    }
    catchUpTimers(c, m, c.time);
    e.timerPort = timerPort;
    m.cpu = cpu;
    // Nothing is watched between runs: a check is begun again later.
    if (c.check.active) {
        e.idleWatch.stop();
        c.check.active = false;
    }
}

void consoleRunDspSamples(ConsoleMachine& c, Emulation& e, int16_t* out, uint32_t samples) {
    SoundModule& m = e.module;
    for (uint32_t s = 0; s < samples; ++s) {
        runDspSample(c, m, out + 2 * s);
        c.time += kCyclesPerSample;
    }
}

} // namespace tonvex
