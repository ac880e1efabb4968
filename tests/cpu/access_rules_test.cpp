// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/sound_module.h"
#include "cpu/cpu.h"
#include "cpu/memory.h"
#include "dsp/dsp.h"
#include "machine/machine.h"
#include "support/module.h"

using namespace tonvex;
using tonvex::test::bytesOf;
using tonvex::test::firstDifference;
using tonvex::test::live;

// dspRead and dspWrite are observed through registers whose access has a visible effect:
// reading ENDX clears it, a store to SRCN lands in the register file.

namespace {

// Source number of voice 0. A store to this register leaves its value in the register file, where
// a test can compare it.
constexpr uint8_t kSrcn0 = 0x04;

// Any nonzero page sets the P flag. The fill writes SoundRam directly, so no port reacts: $F1 gets
// 0xF1 * 3 + 1 = 0xD4 in its low byte without a timer being switched. It covers $F2 too, so
// selectDsp has to come after this call.
void resetWithDirectPage(uint16_t page) {
    resetSoundModule(test::livePlayer());
    unpackPsw(test::live().cpu, page ? psw::P : 0);
    SoundModule& m = test::live();
    for (int a = 0x00F0; a <= 0x01FF; ++a)
        m.SoundRam[a] = static_cast<uint8_t>(a * 3 + 1);
}

// Sets the byte that $F3 accesses take as their register number, without going through the write
// rule under test.
void selectDsp(uint8_t reg) {
    test::live().SoundRam[0xF2] = reg;
}

} // namespace

TEST(AccessRules, DirectPageZeroReadsThePorts) {
    resetWithDirectPage(0x0000);
    SoundModule& m = test::live();
    selectDsp(dsp::ENDX);
    m.dsp.registers[dsp::ENDX] = 0xA5;
    // The RAM byte beneath the port differs from the register, so a load that wrongly took plain
    // RAM would return 0x01 instead of 0xA5.
    m.SoundRam[0xF3] = 0x01;
    EXPECT_EQ(readDirect(test::livePlayer(), 0xF3), 0xA5);
    EXPECT_EQ(m.dsp.registers[dsp::ENDX], 0) << "dspRead ran";

    m.SoundRam[0xFD] = 9;
    EXPECT_EQ(readDirect(test::livePlayer(), 0xFD), 9);
    EXPECT_EQ(m.SoundRam[0xFD], 0) << "counters clear on read";
    m.SoundRam[0xFF] = 4;
    EXPECT_EQ(readDirect(test::livePlayer(), 0xFF), 4);
    EXPECT_EQ(readDirect(test::livePlayer(), 0xFF), 0);

    // These offsets have no read effect: the load returns the SoundRam byte, which for $F4-$F7 is
    // the input port.
    for (uint8_t o : {0xF0, 0xF1, 0xF2, 0xF4, 0xF7, 0xF8, 0xF9, 0xFA, 0xFC, 0x00, 0x10, 0xEF})
        EXPECT_EQ(readDirect(test::livePlayer(), o), m.SoundRam[o]) << std::hex << int(o);
}

// With the P flag set, offset $F3 still reaches the DSP although the other offsets address page 1.
// The whole module is compared as bytes, so a counter cleared by mistake on page 0 would show up
// too.
TEST(AccessRules, DirectPageOneReadsPlainRamExceptTheDspPort) {
    for (int o = 0; o < 256; ++o) {
        SCOPED_TRACE(o);
        resetWithDirectPage(0x0100);
        selectDsp(dsp::ENDX);
        test::live().dsp.registers[dsp::ENDX] = 0x3C;
        const auto before = bytesOf(test::live());
        const uint8_t got = readDirect(test::livePlayer(), static_cast<uint8_t>(o));
        if (o == 0xF3) {
            EXPECT_EQ(got, 0x3C);
            EXPECT_EQ(test::live().dsp.registers[dsp::ENDX], 0) << "dspRead ran";
        } else {
            EXPECT_EQ(got, test::live().SoundRam[0x100 + o]);
            EXPECT_EQ(firstDifference(before, bytesOf(test::live())), -1) << "nothing cleared";
        }
    }
}

TEST(AccessRules, DirectPageOneStoresAreAllPlainRam) {
    for (int o = 0; o < 256; ++o) {
        SCOPED_TRACE(o);
        resetWithDirectPage(0x0100);
        selectDsp(kSrcn0);
        auto expected = bytesOf(test::live());
        writeDirect(test::livePlayer(), static_cast<uint8_t>(o), 0x5C);
        EXPECT_EQ(test::live().SoundRam[0x100 + o], 0x5C);
        // Puts the old byte back, taken from the snapshot at the array's offset within the module,
        // so that the comparison below passes only if the store changed nothing else.
        test::live().SoundRam[0x100 + o] = expected[offsetof(SoundModule, SoundRam) + 0x100 + o];
        EXPECT_EQ(firstDifference(expected, bytesOf(test::live())), -1) << "no port reached";
    }
}

// An absolute address carries its own page, so $01F3 is RAM and $00F3 is the port whichever way
// the P flag stands.
TEST(AccessRules, AbsoluteReadsOfPageZeroPortsIgnoreTheDirectPage) {
    for (uint16_t page : {0x0000, 0x0100}) {
        SCOPED_TRACE(page);
        resetWithDirectPage(page);
        SoundModule& m = test::live();
        selectDsp(dsp::ENDX);
        m.dsp.registers[dsp::ENDX] = 0x81;
        EXPECT_EQ(readMemory(test::livePlayer(), 0x01F3), m.SoundRam[0x01F3]);
        EXPECT_EQ(m.dsp.registers[dsp::ENDX], 0x81);
        EXPECT_EQ(readMemory(test::livePlayer(), 0x00F3), 0x81);
        EXPECT_EQ(m.dsp.registers[dsp::ENDX], 0);

        const uint8_t page1 = m.SoundRam[0x01FE];
        EXPECT_EQ(readMemory(test::livePlayer(), 0x01FE), page1);
        // The load of $01FE must not clear it, unlike the counter at $00FE below.
        EXPECT_EQ(m.SoundRam[0x01FE], page1);
        m.SoundRam[0x00FE] = 6;
        EXPECT_EQ(readMemory(test::livePlayer(), 0x00FE), 6);
        EXPECT_EQ(m.SoundRam[0x00FE], 0);
        EXPECT_EQ(readMemory(test::livePlayer(), 0x00F4), m.SoundRam[0x00F4]);
        EXPECT_EQ(readMemory(test::livePlayer(), 0x1234), m.SoundRam[0x1234]);
    }
}

// Stores to page-0 ports behave the same through a direct-page offset and an absolute address.
using PortStore = void (*)(uint8_t offset, uint8_t value);

// The parameter is the store function, so one test body covers both ways of writing. Direct page 0
// is required: on page 1 a direct store would go to plain RAM.
class PortStores : public testing::TestWithParam<PortStore> {
  protected:
    void SetUp() override { resetWithDirectPage(0x0000); }
    void store(uint8_t offset, uint8_t value) { GetParam()(offset, value); }
};

TEST_P(PortStores, ReachTheirRegister) {
    SoundModule& m = test::live();
    for (uint8_t o : {0xF0, 0xF2, 0xF8, 0xF9}) {
        store(o, 0x6E);
        EXPECT_EQ(m.SoundRam[o], 0x6E) << std::hex << int(o);
    }

    // The loop above stored 0x6E to $F2 and thereby selected another register, so the selection
    // has to be renewed before $F3 is used.
    selectDsp(kSrcn0);
    const uint8_t ramF3 = m.SoundRam[0xF3];
    store(0xF3, 0x2B);
    EXPECT_EQ(m.dsp.registers[kSrcn0], 0x2B);
    EXPECT_EQ(m.SoundRam[0xF3], ramF3);

    // Each I/O port has two sides: a store goes to outputPorts, while a load returns the input
    // byte held in SoundRam. Storing 0x12 to $F4 therefore leaves what $F4 reads unchanged.
    for (int p = 0; p < 4; ++p) {
        const uint8_t input = m.SoundRam[0xF4 + p];
        store(static_cast<uint8_t>(0xF4 + p), static_cast<uint8_t>(0x12 + p));
        EXPECT_EQ(m.outputPorts[p], 0x12 + p);
        EXPECT_EQ(m.SoundRam[0xF4 + p], input) << "reads still see the input port";
        EXPECT_EQ(readDirect(test::livePlayer(), static_cast<uint8_t>(0xF4 + p)), input);
    }

    // A timer target of 0 stands for 256 steps, but the address still reads back the 0 that was
    // stored.
    store(0xFA, 0x00);
    EXPECT_EQ(m.SoundRam[0xFA], 0);
    EXPECT_EQ(m.timers[0].period, 256);
    EXPECT_EQ(readMemory(test::livePlayer(), 0x00FA), 0);
    store(0xFC, 0x07);
    EXPECT_EQ(m.timers[2].period, 7);

    // 0x05 has bits 0 and 2 set, which enables timers 0 and 2 and not timer 1. Bit 7 is clear,
    // which switches the boot ROM off.
    store(0xF1, 0x05);
    EXPECT_EQ(m.timers[0].enabled, 1);
    EXPECT_EQ(m.timers[1].enabled, 0);
    EXPECT_EQ(m.timers[2].enabled, 1);
    EXPECT_EQ(m.bootRomEnabled, 0);
    EXPECT_EQ(m.SoundRam[0xF1], 0x05);

    for (uint8_t o : {0xFD, 0xFE, 0xFF}) {
        m.SoundRam[o] = 3;
        const auto before = bytesOf(m);
        store(o, 0x99);
        EXPECT_EQ(firstDifference(before, bytesOf(m)), -1) << "counter store ignored";
    }
}

// The test names come from the index, so the direct store has to stay first in the list. The
// offset widens to a 16-bit address below $0100 for writeMemory, which keeps both variants on page
// 0.
INSTANTIATE_TEST_SUITE_P(
    AccessRules, PortStores,
    testing::Values(PortStore{[](uint8_t o, uint8_t v) { writeDirect(test::livePlayer(), o, v); }},
                    PortStore{[](uint8_t o, uint8_t v) { writeMemory(test::livePlayer(), o, v); }}),
    [](const auto& info) { return info.index == 0 ? "Direct" : "Absolute"; });

TEST(AccessRules, BootRomAreaReadsRomOrIplRamAndStoresToIplRam) {
    resetWithDirectPage(0x0000);
    SoundModule& m = test::live();
    // The stores go to IplRam even while the boot ROM is on, and the loads below still see the
    // ROM. The stored bytes appear only after the store to $F1 clears bit 7.
    writeMemory(test::livePlayer(), 0xFFC0, 0x55);
    writeMemory(test::livePlayer(), 0xFFFF, 0x66);
    EXPECT_EQ(readMemory(test::livePlayer(), 0xFFC0), 0xCD) << "boot ROM on";
    EXPECT_EQ(readMemory(test::livePlayer(), 0xFFFF), 0xFF);
    EXPECT_EQ(m.IplRam[0], 0x55);
    writeMemory(test::livePlayer(), 0x00F1, 0x00);
    EXPECT_EQ(readMemory(test::livePlayer(), 0xFFC0), 0x55);
    EXPECT_EQ(readMemory(test::livePlayer(), 0xFFFF), 0x66);
    EXPECT_EQ(m.SoundRam[0xFFC0], 0xCD) << "data accesses never touch SoundRam there";
    EXPECT_EQ(m.SoundRam[0xFFFF], 0xFF);

    // The byte just below the boot ROM area is plain RAM, which fixes the lower edge of the range.
    writeMemory(test::livePlayer(), 0xFFBF, 0x77);
    EXPECT_EQ(m.SoundRam[0xFFBF], 0x77);
    EXPECT_EQ(readMemory(test::livePlayer(), 0xFFBF), 0x77);
}

// A read-modify-write instruction reads once through the read rule, then stores once through
// the write rule at the same place.
namespace {

// The inner load is an argument of the store, so it finishes first, with its side effects, before
// the store begins.
void modifyDirect(uint8_t offset, uint8_t (*op)(uint8_t)) {
    writeDirect(test::livePlayer(), offset, op(readDirect(test::livePlayer(), offset)));
}
void modifyMemory(uint16_t address, uint8_t (*op)(uint8_t)) {
    writeMemory(test::livePlayer(), address, op(readMemory(test::livePlayer(), address)));
}
uint8_t increment(uint8_t v) {
    return static_cast<uint8_t>(v + 1);
}
uint8_t orTwo(uint8_t v) {
    return v | 0x02;
}

} // namespace

TEST(AccessRules, ReadModifyWriteOfTheDspPort) {
    constexpr uint8_t plain = 0x0A; // a register with no effect
    resetWithDirectPage(0x0000);
    SoundModule& m = test::live();
    selectDsp(plain);
    m.dsp.registers[plain] = 0x41;
    modifyDirect(0xF3, increment);
    EXPECT_EQ(m.dsp.registers[plain], 0x42);
    modifyMemory(0x00F3, increment);
    EXPECT_EQ(m.dsp.registers[plain], 0x43);

    selectDsp(dsp::KON);
    m.dsp.registers[0x04] = 0x31; // SRCN of voice 0, captured at key-on
    // Keys voice 0 on while its source number is 0x31. The two changes that follow reach the
    // voices only with the next key-on, which the modify step causes: 0x01 | 0x04 = 0x05 keys
    // voices 0 and 2, taking 0x33 and 0x32.
    writeDirect(test::livePlayer(), 0xF3, 0x01);
    m.dsp.registers[0x24] = 0x32;
    m.dsp.registers[0x04] = 0x33;
    modifyDirect(0xF3, [](uint8_t v) -> uint8_t { return v | 0x04; }); // reads back $01, keys $05
    EXPECT_EQ(m.dsp.mixer.keyedVoices, 0x05);
    EXPECT_EQ(m.dsp.mixer.voices[2].sourceNumber, 0x32);
    EXPECT_EQ(m.dsp.mixer.voices[0].sourceNumber, 0x33) << "voice 0 keyed on again";

    // Direct page $0100: the read still reaches the DSP, the store lands in RAM.
    resetWithDirectPage(0x0100);
    selectDsp(dsp::ENDX);
    m.dsp.registers[dsp::ENDX] = 0x1F;
    // The load returns 0x1F and clears ENDX; the store then puts 0x20 at $01F3 and does not touch
    // the DSP.
    modifyDirect(0xF3, increment);
    EXPECT_EQ(m.dsp.registers[dsp::ENDX], 0);
    EXPECT_EQ(m.SoundRam[0x01F3], 0x20);
}

TEST(AccessRules, ReadModifyWriteOfCountersControlAndPorts) {
    resetWithDirectPage(0x0000);
    SoundModule& m = test::live();
    m.SoundRam[0xFD] = 7;
    modifyDirect(0xFD, increment);
    EXPECT_EQ(m.SoundRam[0xFD], 0) << "cleared by the read, store ignored";
    m.SoundRam[0xFF] = 7;
    modifyMemory(0x00FF, increment);
    EXPECT_EQ(m.SoundRam[0xFF], 0);

    writeDirect(test::livePlayer(), 0xF1, 0x01);
    m.timers[0].position = 5;
    // 0x01 | 0x02 = 0x03 keeps bit 0 set, so timer 0 was enabled already and must not start again
    // from the beginning, while timer 1 is newly enabled.
    modifyDirect(0xF1, orTwo); // starts from the control value held at $F1
    EXPECT_EQ(m.SoundRam[0xF1], 0x03);
    EXPECT_EQ(m.timers[1].enabled, 1);
    EXPECT_EQ(m.timers[0].position, 5) << "timer 0 kept running";
    EXPECT_EQ(m.bootRomEnabled, 0);

    m.SoundRam[0xF5] = 0x30;
    modifyDirect(0xF5, increment);
    EXPECT_EQ(m.outputPorts[1], 0x31);
    EXPECT_EQ(m.SoundRam[0xF5], 0x30);
    // The second round reads the input 0x30 again and not the output 0x31, so the result is 0x31
    // once more and not 0x32.
    modifyMemory(0x00F5, increment);
    EXPECT_EQ(m.outputPorts[1], 0x31) << "starts from the input port again";
}

// The 16-bit access paths against the rules written out plainly, at the edges where the port,
// boot ROM and plain RAM cases meet; each row with the boot ROM on and off. The reference model
// changes a copy of the module as the rules say; the real access must leave the same bytes.
namespace {

struct AddressTrap {
    uint16_t address;
    const char* what;
};

// The addresses sit on both sides of each change of rule, such as $00EF and $00F0 or $FFBF and
// $FFC0, where a wrong comparison would be off by one. $00F1 is listed, but the test that walks
// the table skips it.
constexpr AddressTrap kAddressTraps[] = {
    {0x0000, "page 0's first byte"},
    {0x00EF, "last RAM byte below the ports"},
    {0x00F0, "test register, as RAM"},
    {0x00F1, "control"},
    {0x00F2, "DSP address"},
    {0x00F3, "DSP data"},
    {0x00F4, "first I/O port"},
    {0x00F7, "last I/O port"},
    {0x00F8, "RAM byte among ports"},
    {0x00F9, "RAM byte among ports"},
    {0x00FA, "timer 0 target"},
    {0x00FC, "timer 2 target"},
    {0x00FD, "counter 0"},
    {0x00FF, "counter 2"},
    {0x0100, "page 1's first byte"},
    {0x01F3, "$F3 of page 1"},
    {0x01FF, "page 1's last byte"},
    {0x1234, "plain RAM"},
    {0xFFBF, "last byte below ROM"},
    {0xFFC0, "first ROM byte"},
    {0xFFFE, "reset vector"},
    {0xFFFF, "last address"},
};

// Starts from the reset state for each access, as a load may clear a counter and a store may leave
// its value behind. The steps go from broad to particular: the loop over RAM runs before the
// single bytes that some addresses need.
void prepareTrapModule(bool bootRom) {
    resetWithDirectPage(0x0000);
    SoundModule& m = test::live();
    for (uint32_t a = 0; a < kSoundRamSize; a += 0x0101)
        m.SoundRam[a] = static_cast<uint8_t>(a >> 4);
    m.SoundRam[0xFFBF] = 0x5B;
    // The RAM behind the boot ROM differs from it at the edge: $FFC0 reads 0xCD with the ROM on
    // and 0xA0 with it off, so a wrong choice between them is visible.
    for (uint32_t i = 0; i < kIplSize; ++i)
        m.IplRam[i] = static_cast<uint8_t>(0xA0 + i);
    m.SoundRam[0xFD] = 5;
    m.SoundRam[0xFF] = 2;
    m.SoundRam[0xF2] = kSrcn0;
    m.dsp.registers[kSrcn0] = 0x47;
    // The flag and the control byte at $F1 are set together, since bit 7 of the control byte is
    // what the flag reflects.
    m.bootRomEnabled = bootRom ? 1 : 0;
    m.SoundRam[0xF1] = bootRom ? 0x80 : 0x00;
}

// What a load of `address` returns, and what it changes, by the rules.
uint8_t referenceRead(SoundModule& m, uint16_t address) {
    // This model leaves ENDX uncleared, which is enough because prepareTrapModule selects voice
    // 0's source number. The mask drops bit 7 of the selection.
    if (address == 0x00F3) return m.dsp.registers[m.SoundRam[0xF2] & 0x7F];
    if (address >= 0x00FD && address <= 0x00FF) {
        const uint8_t count = m.SoundRam[address];
        m.SoundRam[address] = 0;
        return count;
    }
    if (address >= kIplBase)
        return m.bootRomEnabled ? IplRom[address - kIplBase] : m.IplRam[address - kIplBase];
    return m.SoundRam[address];
}

// Follows the store rules on a copy of the module. The boot ROM area goes to IplRam whether or not
// the ROM is on, and the RAM bytes beneath $F3-$F7 stay as they were.
void referenceWrite(SoundModule& m, uint16_t address, uint8_t value) {
    if (address >= kIplBase) {
        m.IplRam[address - kIplBase] = value;
    } else if (address == 0x00F3) {
        m.dsp.registers[m.SoundRam[0xF2] & 0x7F] = value;
    } else if (address >= 0x00F4 && address <= 0x00F7) {
        m.outputPorts[address - 0x00F4] = value;
    } else if (address >= 0x00FA && address <= 0x00FC) {
        m.SoundRam[address] = value;
        m.timers[address - 0x00FA].period = value ? value : 256;
    } else if (address == 0x00F1 || (address >= 0x00FD && address <= 0x00FF)) {
        // control is left to its own test; counters ignore stores
    } else {
        m.SoundRam[address] = value;
    }
}

} // namespace

TEST(AccessRules, AbsoluteAccessesAtTheEdgesFollowTheRules) {
    for (const bool bootRom : {true, false}) {
        for (const AddressTrap& trap : kAddressTraps) {
            if (trap.address == 0x00F1) continue;
            SCOPED_TRACE(testing::Message() << trap.what << " $" << std::hex << trap.address
                                            << (bootRom ? " boot ROM on" : " boot ROM off"));
            prepareTrapModule(bootRom);
            // The model works on this copy and the real access on the live module; both start from
            // equal bytes, so any difference afterwards is due to the access.
            SoundModule expected = test::live();
            const uint8_t want = referenceRead(expected, trap.address);
            EXPECT_EQ(readMemory(test::livePlayer(), trap.address), want);
            EXPECT_EQ(firstDifference(bytesOf(expected), bytesOf(test::live())), -1) << "read";

            prepareTrapModule(bootRom);
            expected = test::live();
            referenceWrite(expected, trap.address, 0x3E);
            writeMemory(test::livePlayer(), trap.address, 0x3E);
            EXPECT_EQ(firstDifference(bytesOf(expected), bytesOf(test::live())), -1) << "write";
        }
    }
}

TEST(AccessRules, PlainRamAddressesAreExactlyThoseOutsideThePortsAndTheRom) {
    // The counter is wider than an address because a 16-bit one would wrap from 0xFFFF to 0 and
    // never reach the end. ASSERT stops at the first wrong address instead of reporting thousands.
    for (uint32_t a = 0; a < kSoundRamSize; ++a) {
        const bool plain = a < 0x00F0 || (a >= 0x0100 && a < kIplBase);
        ASSERT_EQ(plainRamAddress(static_cast<uint16_t>(a)), plain) << std::hex << a;
    }
}

// Loads of $F3 by every route a program has, against dspRead on a copy of the module: the value,
// every module byte afterwards, and whether the idle watch takes the read for an effect. Most
// registers are read in place, ENVX and ENDX out of line; the file's ENVX bytes differ from
// what ENVX reads, a voice not keyed reads 0, and $F2 from $80 on selects register $F2 - $80.
namespace {

struct DspReadTrap {
    const char* what;
    uint8_t select; // $F2
    // Value placed in ENDX before the load. It decides whether reading ENDX has an effect:
    // clearing a nonzero value changes the module, clearing 0 does not.
    uint8_t endx;
};

// The rows pair registers with their mirrors: $B8 is $38 with bit 7 set and so reads ENVX of voice
// 3. The keyed and unkeyed labels must agree with the keyedVoices mask in prepareDspReadTrap.
constexpr DspReadTrap kDspReadTraps[] = {
    {"VOLL of voice 0, the first register", 0x00, 0x5A},
    {"OUTX of voice 3", 0x39, 0x5A},
    {"GAIN of voice 7", 0x77, 0x5A},
    {"KON", dsp::KON, 0x5A},
    {"FLG", dsp::FLG, 0x00},
    {"$1D, stored only", 0x1D, 0x5A},
    {"EDL", dsp::EDL, 0x5A},
    {"FIR 7, the last", 0x7F, 0x5A},
    {"ENVX of voice 0, keyed", 0x08, 0x5A},
    {"ENVX of voice 1, not keyed", 0x18, 0x5A},
    {"ENVX of voice 2, keyed", 0x28, 0x5A},
    {"ENVX of voice 3, not keyed", 0x38, 0x5A},
    {"ENVX of voice 4, keyed", 0x48, 0x5A},
    {"ENVX of voice 5, keyed", 0x58, 0x5A},
    {"ENVX of voice 6, not keyed", 0x68, 0x5A},
    {"ENVX of voice 7, keyed", 0x78, 0x00},
    {"ENDX with bits set", dsp::ENDX, 0xA5},
    {"ENDX with every bit set", dsp::ENDX, 0xFF},
    {"ENDX clear", dsp::ENDX, 0x00},
    {"$80, mirror of VOLL of voice 0", 0x80, 0x5A},
    {"$8C, mirror of MVOLL", 0x8C, 0x5A},
    {"$88, mirror of ENVX of voice 0", 0x88, 0x5A},
    {"$F8, mirror of ENVX of voice 7", 0xF8, 0x5A},
    {"$B8, mirror of ENVX of voice 3", 0xB8, 0x5A},
    {"$FC, mirror of ENDX, bits set", 0xFC, 0x3C},
    {"$FC, mirror of ENDX, clear", 0xFC, 0x00},
    {"$FD, mirror of EDL", 0xFD, 0x5A},
    {"$FF, mirror of FIR 7", 0xFF, 0x5A},
};

void prepareDspReadTrap(const DspReadTrap& trap, uint16_t directPage) {
    test::clearModule();
    SoundModule& m = test::live();
    unpackPsw(m.cpu, directPage ? psw::P : 0);
    // An odd factor gives neighbouring registers different bytes, 0x0B for register 0 and 0x30 for
    // register 1, so reading the wrong one is noticed. ENDX is set afterwards because this loop
    // overwrites it.
    for (int r = 0; r < kDspRegisterCount; ++r)
        m.dsp.registers[r] = static_cast<uint8_t>(r * 37 + 11);
    m.dsp.registers[dsp::ENDX] = trap.endx;
    // 0xB5 is binary 10110101, so voices 0, 2, 4, 5 and 7 are keyed and 1, 3 and 6 are not.
    m.dsp.mixer.keyedVoices = 0xB5;
    // Each voice gets its own level, from 0x13 for voice 0 to 0x13 + 7 * 29 = 0xDE for voice 7, so
    // a value taken from the wrong voice differs.
    for (int v = 0; v < kVoiceCount; ++v)
        m.dsp.mixer.voices[v].envelope = static_cast<int16_t>(0x13 + v * 29);
    m.SoundRam[0xF2] = trap.select;
    // The RAM bytes at $F3 on the two pages differ from each other, so a load that missed the port
    // would also show which page it used.
    m.SoundRam[0xF3] = 0xE7;
    m.SoundRam[0x01F3] = 0xE8;
    // MOV A,$F3 at $0400, MOV A,!$00F3 at $0402, MOV X,$F3 at $0405.
    const uint8_t program[] = {0xE4, 0xF3, 0xE5, 0xF3, 0x00, 0xF8, 0xF3};
    std::copy(std::begin(program), std::end(program), m.SoundRam + 0x0400);
    test::livePlayer().idleWatch = IdleWatch{};
}

// An access of $F3 by one route: returns the byte it loaded.
struct DspReadRoute {
    const char* what;
    uint16_t directPage;
    uint8_t (*load)();
};

// The member pointer picks the register the instruction loads, A or X. The program must already be
// in RAM, which prepareDspReadTrap sees to.
uint8_t runOneAt(uint16_t pc, uint8_t CpuRegisters::*result) {
    test::live().cpu.PC = pc;
    runInstructions(test::livePlayer(), 1, 0);
    return test::live().cpu.*result;
}

constexpr DspReadRoute kDspReadRoutes[] = {
    {"readDirect, direct page 0", 0x0000, [] { return readDirect(test::livePlayer(), 0xF3); }},
    {"readDirect, direct page 1", 0x0100, [] { return readDirect(test::livePlayer(), 0xF3); }},
    {"readMemory $00F3", 0x0000, [] { return readMemory(test::livePlayer(), 0x00F3); }},
    {"MOV A,$F3", 0x0000, [] { return runOneAt(0x0400, &CpuRegisters::A); }},
    {"MOV A,$F3 on direct page 1", 0x0100, [] { return runOneAt(0x0400, &CpuRegisters::A); }},
    {"MOV A,!$00F3", 0x0100, [] { return runOneAt(0x0402, &CpuRegisters::A); }},
    {"MOV X,$F3", 0x0000, [] { return runOneAt(0x0405, &CpuRegisters::X); }},
};

} // namespace

TEST(AccessRules, DspPortLoadsMatchDspReadForEveryRegisterClass) {
    for (const DspReadRoute& route : kDspReadRoutes) {
        for (const DspReadTrap& trap : kDspReadTraps) {
            SCOPED_TRACE(testing::Message() << route.what << ", " << trap.what);
            prepareDspReadTrap(trap, route.directPage);
            Player& p = test::livePlayer();
            SoundModule expected = p.module;
            // The reference reads through the copy's registers, mixer and RAM, so clearing ENDX
            // here leaves the live module alone for the route that follows.
            Dsp reference{expected.dsp.registers, expected.dsp.mixer, expected.SoundRam,
                          p.mixerWork, p.dspWriteRecorder};
            const uint8_t want = dspRead(reference);
            // Comparing ENDX before and after tells whether this load had an effect: true for $7C
            // or $FC with bits set, false when ENDX was 0 or another register was selected.
            const bool effect = expected.dsp.registers[dsp::ENDX] != trap.endx;

            EXPECT_EQ(route.load(), want);
            expected.cpu = p.module.cpu; // the instruction routes move PC and set flags
            EXPECT_EQ(firstDifference(bytesOf(expected), bytesOf(p.module)), -1);
            EXPECT_EQ(p.idleWatch.disturbed, effect);
            EXPECT_EQ(p.idleWatch.changed, false);
        }
    }
}

// Stores to $F0-$FF by the routes a program has, against the port store kept out of line (plain
// RAM on direct page 1): every module byte afterwards and all the idle watch saw. The DSP's
// address and the output ports are stored in place; the stored value is the byte there already
// or another, with the watch on and off.
namespace {

struct PortStoreRoute {
    const char* what;
    // Sets up the program, if any, then stores.
    void (*place)(uint8_t offset, uint8_t value);
    // Runs after the snapshot is taken, so everything a route needs beforehand, its program and
    // register A, belongs in place.
    void (*store)(uint8_t offset, uint8_t value);
};

void placeAt0500(std::initializer_list<uint8_t> program) {
    std::copy(program.begin(), program.end(), test::live().SoundRam + 0x0500);
    test::live().cpu.PC = 0x0500;
}

// The parameters are unused because the instruction already carries the offset, and the value too
// or finds it in A; they are there to match the type of the store member.
void runOne(uint8_t, uint8_t) {
    runInstructions(test::livePlayer(), 1, 0);
}

constexpr PortStoreRoute kPortStoreRoutes[] = {
    {"writeDirect", [](uint8_t, uint8_t) {},
     [](uint8_t o, uint8_t v) { writeDirect(test::livePlayer(), o, v); }},
    {"MOV dp,A",
     [](uint8_t o, uint8_t v) {
         test::live().cpu.A = v;
         placeAt0500({0xC4, o});
     },
     runOne},
    {"MOV dp,#imm",
     [](uint8_t o, uint8_t v) {
         // The immediate byte comes before the direct-page offset in this instruction's encoding.
         placeAt0500({0x8F, v, o});
     },
     runOne},
};

struct WatchSeen {
    bool disturbed;
    bool changed;
    uint32_t stores;
    // Each pair holds the address of a stored cell and the byte it had before. Addresses compare
    // equal between two runs only because both runs use the same module object.
    std::vector<std::pair<const uint8_t*, uint8_t>> journal;
    bool operator==(const WatchSeen&) const = default;
};

WatchSeen watchSeen() {
    const IdleWatch& w = test::livePlayer().idleWatch;
    WatchSeen seen{w.disturbed, w.changed, w.stores, {}};
    // The store count can exceed the journal's size, so the copy stops at whichever limit comes
    // first.
    for (uint32_t i = 0; i < w.stores && i < IdleWatch::kJournalSize; ++i)
        seen.journal.emplace_back(w.journal[i].cell, w.journal[i].before);
    return seen;
}

} // namespace

TEST(AccessRules, PagePortStoresMatchTheOutOfLineStore) {
    for (const PortStoreRoute& route : kPortStoreRoutes) {
        for (const uint16_t page : {0x0000, 0x0100}) {
            for (int offset = 0xF0; offset <= 0xFF; ++offset) {
                for (const bool watching : {false, true}) {
                    for (const bool same : {false, true}) {
                        SCOPED_TRACE(testing::Message()
                                     << route.what << " $" << std::hex << offset << " page " << page
                                     << (watching ? " watched" : "")
                                     << (same ? " same value" : ""));
                        resetWithDirectPage(page);
                        Player& p = test::livePlayer();
                        selectDsp(kSrcn0);
                        p.module.outputPorts[offset & 3] = 0x3A;
                        const uint8_t o = static_cast<uint8_t>(offset);
                        // The byte a store would replace: the output port for $F4-$F7 on page 0,
                        // otherwise the RAM byte. With 0x3A held, the "same" case stores 0x3A and
                        // the other one 0x3A ^ 0x5D = 0x67.
                        const uint8_t held = (page == 0 && (o & 0xFC) == 0xF4)
                                                 ? p.module.outputPorts[o & 3]
                                                 : p.module.SoundRam[page + o];
                        const uint8_t value = same ? held : static_cast<uint8_t>(held ^ 0x5D);
                        // Comes before the watch starts and before the snapshot, so writing the
                        // program into RAM is part of both runs' starting state and not seen as a
                        // store.
                        route.place(o, value);
                        p.idleWatch = IdleWatch{};
                        if (watching) p.idleWatch.start();
                        const SoundModule before = p.module;
                        const IdleWatch watchBefore = p.idleWatch;

                        // First run, the reference: page 1 is an ordinary watched byte store, and
                        // page 0 calls the port store directly. Its result is saved before the
                        // route is tried.
                        if (page != 0)
                            storeByte(p.idleWatch, p.module.SoundRam[page + o], value);
                        else
                            memory_detail::writePort(p, o, value);
                        const auto want = bytesOf(p.module);
                        const WatchSeen wantSeen = watchSeen();

                        // Rewinds the module and the watch, so the route starts from exactly what
                        // the reference started from.
                        p.module = before;
                        p.idleWatch = watchBefore;
                        route.store(o, value);
                        p.module.cpu = before.cpu; // the instruction routes move PC
                        EXPECT_EQ(firstDifference(want, bytesOf(p.module)), -1);
                        EXPECT_TRUE(watchSeen() == wantSeen);
                    }
                }
            }
        }
    }
}
