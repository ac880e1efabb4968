// SPDX-License-Identifier: MIT
// The idle-loop check sees every change the processor makes: each of the 256 opcodes, from
// many states, changes no byte of RAM, IPL RAM or the output ports that the watch's journal does
// not hold, unless the watch was told of an effect beyond memory (a port that acts, a counter or
// ENDX cleared by a read). An instruction that wrote memory past storeByte would fail here.
// And it hears of every counter an instruction may see: one whose outcome depends on a counter's
// byte, by any path (port, code, stack word, pointer), has marked that counter.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cpu/cpu.h"
#include "cpu/module.h"
#include "support/module.h"

using namespace tonvex;

namespace {

bool journaled(const IdleWatch& watch, const uint8_t* cell) {
    for (uint32_t i = 0; i < watch.stores; ++i)
        if (watch.journal[i].cell == cell) return true;
    return false;
}

TEST(StoreJournal, EveryOpcodeStoresOnlyThroughTheWatch) {
    Player& p = test::livePlayer();
    SoundModule& m = p.module;
    for (int opcode = 0; opcode < 256; ++opcode) {
        SCOPED_TRACE(testing::Message() << "opcode $" << std::hex << opcode);
        for (uint8_t seed = 0; seed < 24; ++seed) {
            test::clearModule();
            const std::vector<uint8_t> ram = test::patternBytes(kSoundRamSize, seed);
            std::memcpy(m.SoundRam, ram.data(), kSoundRamSize);
            m.SoundRam[0xF1] = 0; // timers off: no timer step in one instruction anyway
            std::memcpy(m.IplRam, ram.data() + 0x8000, kIplSize);
            // Registers and the direct page from the seed; SP low and high, so the stack meets
            // page 0's counters too.
            m.cpu.A = static_cast<uint8_t>(seed * 37);
            m.cpu.X = static_cast<uint8_t>(0xF0 + seed % 16);
            m.cpu.Y = static_cast<uint8_t>(seed * 11);
            m.cpu.SP = seed % 3 == 0 ? 0x00 : static_cast<uint8_t>(seed * 29);
            unpackPsw(m.cpu, static_cast<uint8_t>(seed * 53));
            m.cpu.PC = 0x1230;
            m.SoundRam[0x1230] = static_cast<uint8_t>(opcode);
            const std::vector<uint8_t> before(m.SoundRam, m.SoundRam + kSoundRamSize);
            uint8_t iplBefore[kIplSize], portsBefore[4];
            std::memcpy(iplBefore, m.IplRam, kIplSize);
            std::memcpy(portsBefore, m.outputPorts, 4);

            p.idleWatch.start();
            executeInstruction(p);
            p.idleWatch.stop();
            if (p.idleWatch.disturbed) continue; // an effect beyond memory: not an idle loop
            for (uint32_t a = 0; a < kSoundRamSize; ++a) {
                if (m.SoundRam[a] != before[a]) {
                    ASSERT_TRUE(journaled(p.idleWatch, &m.SoundRam[a])) << "RAM $" << std::hex << a;
                }
            }
            for (uint32_t a = 0; a < kIplSize; ++a) {
                if (m.IplRam[a] != iplBefore[a]) {
                    ASSERT_TRUE(journaled(p.idleWatch, &m.IplRam[a])) << "IPL RAM " << a;
                }
            }
            for (int port = 0; port < 4; ++port) {
                if (m.outputPorts[port] != portsBefore[port]) {
                    ASSERT_TRUE(journaled(p.idleWatch, &m.outputPorts[port])) << "port " << port;
                }
            }
        }
    }
}

// What one instruction leaves, but for the counter bytes themselves (a read clears them).
struct Outcome {
    CpuRegisters cpu;
    std::vector<uint8_t> ram;
    std::vector<uint8_t> ipl;
    std::vector<uint8_t> ports;
    uint8_t countersSeen;
};

bool sameOutcome(const Outcome& a, const Outcome& b) {
    const CpuRegisters& x = a.cpu;
    const CpuRegisters& y = b.cpu;
    return x.A == y.A && x.X == y.X && x.Y == y.Y && x.SP == y.SP && x.PC == y.PC &&
           x.status == y.status && x.C == y.C && x.V == y.V && x.nzResult == y.nzResult &&
           x.directPage == y.directPage && a.ram == b.ram && a.ipl == b.ipl && a.ports == b.ports;
}

// Where the instruction stands and what it works on: operand bytes that name $FB-$FF (and
// $00FD as an absolute address, bit 7 of it as a memory bit), index registers that reach them,
// the stack at and around SP $00, both direct pages, and code in page 0 over the counters.
struct Placement {
    uint16_t pc;
    uint8_t operand1, operand2; // written after the opcode unless the code is in page 0
    uint8_t x, y, sp;
    bool directPage1;
};

std::vector<Placement> placements() {
    const uint8_t operand1[] = {0xFB, 0xFC, 0xFD, 0xFE, 0xFF};
    const uint8_t operand2[] = {0x00, 0xE0, 0xFF};
    const uint8_t indexes[][2] = {{0x00, 0x00}, {0x01, 0xFF}, {0xFF, 0x01}, {0xFD, 0x80}};
    const uint8_t stacks[] = {0x00, 0xFE, 0xFD, 0xFF, 0xEF};
    std::vector<Placement> all;
    for (int i = 0; i < 60; ++i)
        all.push_back({0x1230, operand1[i % 5], operand2[i / 5 % 3], indexes[i % 4][0],
                       indexes[i % 4][1], stacks[i / 3 % 5], i % 7 == 3});
    for (uint16_t pc = 0x00F8; pc <= 0x00FF; ++pc)
        all.push_back({pc, 0, 0, 0x00, 0x00, 0xEF, false});
    return all;
}

Outcome runOnce(Player& p, const std::vector<uint8_t>& ram, const Placement& at, uint8_t opcode,
                int counter, uint8_t value) {
    SoundModule& m = p.module;
    std::memcpy(m.SoundRam, ram.data(), kSoundRamSize);
    m.SoundRam[0xF1] = 0; // timers off: the counters hold what the test puts there
    std::memcpy(m.IplRam, ram.data() + 0x8000, kIplSize);
    m.SoundRam[at.pc] = opcode;
    if (at.pc >= 0x0100) {
        m.SoundRam[at.pc + 1] = at.operand1;
        m.SoundRam[at.pc + 2] = at.operand2;
    }
    m.SoundRam[0xFD + counter] = value;
    m.cpu.A = 0x5A;
    m.cpu.X = at.x;
    m.cpu.Y = at.y;
    m.cpu.SP = at.sp;
    unpackPsw(m.cpu, at.directPage1 ? psw::P : 0);
    m.cpu.PC = at.pc;
    p.idleWatch.start();
    runInstructionsUntil(p, 1, 0, at.pc); // the watched runs are these
    p.idleWatch.stop();
    Outcome o{m.cpu, {}, {}, {}, p.idleWatch.countersSeen};
    o.ram.assign(m.SoundRam, m.SoundRam + kSoundRamSize);
    std::fill_n(o.ram.begin() + 0xFD, 3, 0);
    o.ipl.assign(m.IplRam, m.IplRam + kIplSize);
    o.ports.assign(m.outputPorts, m.outputPorts + 4);
    return o;
}

TEST(StoreJournal, EveryOpcodeThatSeesACounterTellsTheWatch) {
    Player& p = test::livePlayer();
    const std::vector<Placement> where = placements();
    for (int opcode = 0; opcode < 256; ++opcode) {
        SCOPED_TRACE(testing::Message() << "opcode $" << std::hex << opcode);
        for (size_t i = 0; i < where.size(); ++i) {
            const Placement& at = where[i];
            SCOPED_TRACE(testing::Message() << "placement " << i);
            test::clearModule();
            const std::vector<uint8_t> ram =
                test::patternBytes(kSoundRamSize, static_cast<uint8_t>(i));
            for (int counter = 0; counter < kTimerCount; ++counter) {
                // 0 and a count: the second read disturbs the watch, but it is marked all the
                // same, and a counter's byte read as code or a pointer changes what runs.
                const Outcome zero = runOnce(p, ram, at, static_cast<uint8_t>(opcode), counter, 0);
                const Outcome count =
                    runOnce(p, ram, at, static_cast<uint8_t>(opcode), counter, 0x0B);
                if (sameOutcome(zero, count)) continue;
                EXPECT_TRUE(((zero.countersSeen | count.countersSeen) >> counter) & 1)
                    << "counter " << counter << " went unseen";
            }
        }
    }
}

// Direct page 1's $01FD-$01FF are plain RAM, and a stack word in page 1 covers no counter.
TEST(StoreJournal, PageOneBytesAreNoCounters) {
    Player& p = test::livePlayer();
    const std::vector<uint8_t> ram = test::patternBytes(kSoundRamSize, 7);
    struct Case {
        const char* name;
        uint8_t opcode, operand1;
        uint8_t sp;
        bool directPage1;
    };
    const Case cases[] = {
        {"MOV A,$FD with P", 0xE4, 0xFD, 0xEF, true},
        {"MOVW YA,$FE with P", 0xBA, 0xFE, 0xEF, true},
        {"MOV A,[$FE]+Y with P", 0xF7, 0xFE, 0xEF, true},
        {"RET at SP $FC", 0x6F, 0x00, 0xFC, false},
        {"RET at SP $FD", 0x6F, 0x00, 0xFD, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Placement at{0x1230, c.operand1, 0x00, 0x00, 0x00, c.sp, c.directPage1};
        EXPECT_EQ(runOnce(p, ram, at, c.opcode, 0, 0).countersSeen, 0);
    }
}

// Where the watch notes a plain word read, by its flat address: only bytes $00FD-$00FF count.
TEST(StoreJournal, WordReadsMarkTheCountersTheyCover) {
    const struct {
        uint32_t address;
        uint8_t counters;
    } cases[] = {{0x00FB, 0}, {0x00FC, 1}, {0x00FD, 3}, {0x00FE, 6}, {0x00FF, 4},
                 {0x0100, 0}, {0x01FD, 0}, {0x01FF, 0}, {0x0000, 0}};
    for (const auto& c : cases) {
        IdleWatch watch;
        watch.start();
        watch.noteWordRead(c.address);
        EXPECT_EQ(watch.countersSeen, c.counters) << "at $" << std::hex << c.address;
    }
}

// storesUndone: a byte stored and put back is undone, one left changed is not, whatever the
// stores to it in between; countersStored names the counter bytes among the stores.
TEST(StoreJournal, UndoneStoresAndStoredCounters) {
    uint8_t ram[0x100] = {};
    const uint8_t* counters = ram + 0xFD;
    const struct {
        const char* name;
        std::vector<std::pair<int, uint8_t>> stores; // offset, value
        bool undone;
        uint8_t countersStored;
    } cases[] = {
        {"none", {}, true, 0},
        {"same value", {{0x10, 0}}, true, 0},
        {"changed", {{0x10, 5}}, false, 0},
        {"changed and put back", {{0x10, 5}, {0x10, 0}}, true, 0},
        {"put back, then changed", {{0x10, 5}, {0x10, 0}, {0x10, 6}}, false, 0},
        {"two bytes, one left", {{0x10, 5}, {0x11, 7}, {0x10, 0}}, false, 0},
        {"counter 2 written back", {{0xFF, 3}, {0xFF, 0}}, true, 4},
        {"counters 0 and 1", {{0xFD, 1}, {0xFE, 0}}, false, 3},
        {"next to the counters", {{0xFC, 1}, {0xFC, 0}}, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(std::begin(ram), std::end(ram), 0);
        IdleWatch watch;
        watch.start();
        for (const auto& [offset, value] : c.stores)
            storeByte(watch, ram[offset], value);
        EXPECT_EQ(watch.storesUndone(), c.undone);
        EXPECT_EQ(watch.countersStored(counters), c.countersStored);
    }
}

} // namespace
