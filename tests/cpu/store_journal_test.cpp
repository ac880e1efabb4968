// The idle-loop check sees every change the processor makes: each of the 256 opcodes, from
// many states, changes no byte of RAM, IPL RAM or the output ports that the watch's journal does
// not hold, unless the watch was told of an effect beyond memory (a port that acts, a counter or
// ENDX cleared by a read). An instruction that wrote memory past storeByte would fail here.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cpu/cpu.h"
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

} // namespace
