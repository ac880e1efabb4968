// SPDX-License-Identifier: MIT
// Runs the published single-instruction SPC700 vectors (github.com/SingleStepTests/spc700): set
// the processor and RAM from `initial`, execute one instruction, compare with `final`.
//
// The vectors assume flat memory. They run with the boot ROM disabled and their bytes for
// $FFC0-$FFFF in both SoundRam and IplRam (IplRam is compared there, since stores go to it).
// Vectors that touch the I/O ports $00F0-$00FF are left out. With P set, a direct-page read of
// offset $F3 still reaches the DSP data port, so the vector's byte for $01F3 is also placed in
// DSP register $00, which $F2 (held at 0) selects.
//
// Vectors come from $TONVEX_SPC700_TESTS, else the shared data folder, else the small subset
// committed beside this file; each is a folder holding v1/xx.json.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/sound_module.h"
#include "cpu/cpu.h"
#include "cpu/cycle_table.h"
#include "cpu/disassembler.h"
#include "instruction_cases.h"
#include "support/module.h"

namespace {

using namespace tonvex;
using tonvex::test::clearModule;
namespace fs = std::filesystem;

struct RamByte {
    uint16_t address;
    uint8_t value;
};

// Serves for both ends of a vector. `ram` lists just the bytes the vector names; the run takes all
// others as zero.
struct ProcessorState {
    uint16_t pc;
    uint8_t a, x, y, sp, psw;
    std::vector<RamByte> ram;
};

struct Vector {
    std::string name;
    uint8_t opcode;
    ProcessorState initial;
    ProcessorState final;
    std::vector<uint16_t> busAddresses; // every address the published processor touches
    // Counts every listed cycle, also those without an address, so it can exceed
    // busAddresses.size().
    size_t busCycles = 0;               // cycles the published processor took
};

// What a designed difference keeps out of the comparison for one vector.
struct IgnoredByte {
    uint16_t address;
    uint8_t mask; // bits not compared
};

// A default-constructed value means that everything is compared; ignoredFor takes it as "this row
// does not apply".
struct Ignored {
    bool whole = false; // the vector is left out
    uint8_t psw = 0;    // PSW bits not compared
    bool a = false;
    bool y = false;
    bool pc = false;
    std::vector<IgnoredByte> ram = {};
};

// The mask $E0 drops bit 4, so each row covers two high digits: $95 gives row $80, column 5. Four
// high digits times columns 4 to 9 make the 24 forms.
bool isAdcOrSbc(uint8_t op) {
    const uint8_t row = op & 0xE0, column = op & 0x0F;
    return (row == 0x80 || row == 0xA0) && column >= 0x04 && column <= 0x09;
}

// CALL, PCALL, BRK and, by the low digit 1, the sixteen TCALLs.
bool isWordPush(uint8_t op) {
    return op == 0x3F || op == 0x4F || op == 0x0F || (op & 0x0F) == 0x01;
}

// `n` counts from the opcode, so 1 is the first operand byte. The address wraps from $FFFF to
// $0000, and a byte the vector does not list reads as 0.
uint8_t operandByteOf(const Vector& v, int n) {
    const uint16_t address = static_cast<uint16_t>(v.initial.pc + n);
    for (const RamByte& b : v.initial.ram)
        if (b.address == address) return b.value;
    return 0;
}

bool bothNAndZ(uint8_t image) {
    return (image & psw::N) && (image & psw::Z);
}

// Every place where this processor deliberately departs from the published SPC700, once.
// `ignored` says, for one vector, what the difference keeps out of the comparison.
struct DesignedDifference {
    // The three texts are for the reader and the printed summary; `ignored` alone decides what is
    // skipped, and must return a plain Ignored{} for a vector it does not concern.
    const char* opcodes;
    const char* notCompared;
    const char* why;
    Ignored (*ignored)(const Vector& v);
};

// Rows are independent and several may apply to one vector: a DIV with Y >= X takes both $9E rows,
// which together drop H, N, Z, V, A and Y.
const DesignedDifference kDesignedDifferences[] = {
    {"ADC, SBC (all 24 forms)", "H", "no half carry is computed: ADC and SBC always clear H",
     [](const Vector& v) { return isAdcOrSbc(v.opcode) ? Ignored{.psw = psw::H} : Ignored{}; }},
    {"$0E TSET1, $4E TCLR1", "N, Z", "N and Z come from (old memory AND A), not from A - memory",
     [](const Vector& v) {
         return v.opcode == 0x0E || v.opcode == 0x4E ? Ignored{.psw = psw::N | psw::Z} : Ignored{};
     }},
    {"$7A ADDW", "H", "ADDW always clears H",
     [](const Vector& v) { return v.opcode == 0x7A ? Ignored{.psw = psw::H} : Ignored{}; }},
    {"$9A SUBW", "H", "H is the signed overflow of the low bytes, not the borrow from bit 12",
     [](const Vector& v) { return v.opcode == 0x9A ? Ignored{.psw = psw::H} : Ignored{}; }},
    {"$CF MUL, product 1 to 255", "Z", "Z follows all 16 bits of the product, not only Y",
     [](const Vector& v) {
         // With Y = 2 and A = 8 the product is 16: its high byte is 0, yet the 16-bit result is
         // not, so the two rules for Z disagree. At 0 and from 256 up they agree, and Z is
         // compared.
         const unsigned product = v.initial.y * v.initial.a;
         return v.opcode == 0xCF && product > 0 && product < 256 ? Ignored{.psw = psw::Z}
                                                                 : Ignored{};
     }},
    {"$9E DIV", "H", "DIV leaves H alone",
     [](const Vector& v) { return v.opcode == 0x9E ? Ignored{.psw = psw::H} : Ignored{}; }},
    {"$9E DIV with Y >= X (quotient over 255, or X = 0)", "A, Y, N, Z, V",
     "an exact division: A = low byte of the quotient, Y = remainder, V = 0; X = 0 gives "
     "A = Y = $FF, V = 1",
     [](const Vector& v) {
         // Y < X is the same as a quotient that fits in a byte. YA = $0200 with X = 2 gives 256,
         // so it belongs here. X = 0 is caught by the same test, as Y is never below 0.
         return v.opcode == 0x9E && v.initial.y >= v.initial.x
                    ? Ignored{.psw = psw::N | psw::Z | psw::V, .a = true, .y = true}
                    : Ignored{};
     }},
    {"$DF DAA with C or H set", "A, N, Z, C", "DAA adjusts from A alone and recomputes C",
     [](const Vector& v) {
         // Decided from the flags before the instruction; with C and H both clear the result is
         // compared in full.
         return v.opcode == 0xDF && (v.initial.psw & (psw::C | psw::H))
                    ? Ignored{.psw = psw::N | psw::Z | psw::C, .a = true}
                    : Ignored{};
     }},
    {"$BE DAS", "A, N, Z, C", "$BE is a second NOP",
     [](const Vector& v) {
         return v.opcode == 0xBE ? Ignored{.psw = psw::N | psw::Z | psw::C, .a = true} : Ignored{};
     }},
    {"$0F BRK", "PC", "the BRK vector is $FFE0/$FFE1, not TCALL 0's $FFDE/$FFDF",
     [](const Vector& v) { return v.opcode == 0x0F ? Ignored{.pc = true} : Ignored{}; }},
    {"CALL, PCALL, TCALL, BRK with SP = $00", "RAM $01FF (and $00FF)",
     "a word push at SP = $00 stores its low byte at $00FF, not $01FF",
     [](const Vector& v) {
         // Both addresses are listed because the list also tells clearAndFindStrayWrites what to
         // clear: $00FF is written here although the vector expects the byte at $01FF.
         return isWordPush(v.opcode) && v.initial.sp == 0x00
                    ? Ignored{.ram = {{0x01FF, 0xFF}, {0x00FF, 0xFF}}}
                    : Ignored{};
     }},
    {"$6F RET with SP = $FE, $7F RETI with SP = $FD", "PC",
     "a word pull that ends at SP = $00 reads its low byte from $00FF, not $01FF",
     [](const Vector& v) {
         // RETI pulls the PSW before the word, so its SP of $FD has become $FE by then, the same
         // case as RET.
         return (v.opcode == 0x6F && v.initial.sp == 0xFE) ||
                        (v.opcode == 0x7F && v.initial.sp == 0xFD)
                    ? Ignored{.pc = true}
                    : Ignored{};
     }},
    {"[dp+X], [dp]+Y forms with the pointer at offset $FF while P is set", "the whole vector",
     "the pointer's high byte is the next SoundRam byte, $0200, which the vector does not give",
     [](const Vector& v) {
         // The low five bits are $07 for the [dp+X] forms and $17 for [dp]+Y. Bit 4 tells them
         // apart, since X goes into the pointer's offset in the first form only: operand $F0 with
         // X = $0F gives $FF. The sum wraps within the page.
         const bool pointerForm = (v.opcode & 0x1F) == 0x07 || (v.opcode & 0x1F) == 0x17;
         const uint8_t index = v.opcode & 0x10 ? 0 : v.initial.x;
         const uint8_t offset = static_cast<uint8_t>(operandByteOf(v, 1) + index);
         return pointerForm && (v.initial.psw & psw::P) && offset == 0xFF ? Ignored{.whole = true}
                                                                          : Ignored{};
     }},
    {"all, when a PSW image holds N and Z together",
     "Z (final PSW, image pushed by PUSH PSW or BRK); PC of BNE and BEQ",
     "N and Z share one result byte, so N set with Z set comes back as N set, Z clear",
     [](const Vector& v) {
         Ignored ignored;
         if (bothNAndZ(v.final.psw)) ignored.psw = psw::Z;
         // unpackPsw has already lost Z from such an image, so these two would decide on a clear Z
         // where the vector has it set.
         if (bothNAndZ(v.initial.psw) && (v.opcode == 0xD0 || v.opcode == 0xF0))
             ignored.pc = true; // BNE, BEQ
         // PUSH PSW stores at the initial SP; only the Z bit of that byte is left out.
         if (bothNAndZ(v.initial.psw) && v.opcode == 0x0D)
             ignored.ram.push_back({static_cast<uint16_t>(0x0100 + v.initial.sp), psw::Z});
         // BRK pushes the two bytes of PC first, so the image lands two below the initial SP,
         // wrapping within the page: SP = $01 puts it at $01FF.
         if (bothNAndZ(v.initial.psw) && v.opcode == 0x0F)
             ignored.ram.push_back(
                 {static_cast<uint16_t>(0x0100 + ((v.initial.sp - 2) & 0xFF)), psw::Z});
         return ignored;
     }},
};

// Sizes the counters that run parallel to the table, so a new row is counted and printed without
// further change.
constexpr int kDifferenceCount = sizeof kDesignedDifferences / sizeof kDesignedDifferences[0];

// The union of what the differences keep out for `v`; counts the rows that apply.
Ignored ignoredFor(const Vector& v, int (&applied)[kDifferenceCount]) {
    Ignored all;
    for (int i = 0; i < kDifferenceCount; ++i) {
        const Ignored one = kDesignedDifferences[i].ignored(v);
        // Each field of Ignored has to be tested here; a field left out would make a row that sets
        // only that one count as not applying.
        if (!one.whole && !one.psw && !one.a && !one.y && !one.pc && one.ram.empty()) continue;
        ++applied[i];
        all.whole |= one.whole;
        all.psw |= one.psw;
        all.a |= one.a;
        all.y |= one.y;
        all.pc |= one.pc;
        // Addresses may repeat in the joined list; ignoredRamBits merges their masks.
        all.ram.insert(all.ram.end(), one.ram.begin(), one.ram.end());
    }
    return all;
}

uint8_t ignoredRamBits(const Ignored& ignored, uint16_t address) {
    uint8_t mask = 0;
    for (const IgnoredByte& b : ignored.ram)
        if (b.address == address) mask |= b.mask;
    return mask;
}

// ---- reading the vectors ----

int bounded(const nlohmann::json& j, int limit) {
    // The range is checked before the callers narrow the value, so a 256 meant for a byte throws
    // instead of turning into 0.
    const int value = j.get<int>();
    if (value < 0 || value > limit) throw std::out_of_range("value out of range");
    return value;
}

// at() throws on a missing key, so an incomplete state ends the load instead of leaving zeros that
// look like data.
ProcessorState parseState(const nlohmann::json& j) {
    ProcessorState s{};
    s.pc = static_cast<uint16_t>(bounded(j.at("pc"), 0xFFFF));
    s.a = static_cast<uint8_t>(bounded(j.at("a"), 0xFF));
    s.x = static_cast<uint8_t>(bounded(j.at("x"), 0xFF));
    s.y = static_cast<uint8_t>(bounded(j.at("y"), 0xFF));
    s.sp = static_cast<uint8_t>(bounded(j.at("sp"), 0xFF));
    s.psw = static_cast<uint8_t>(bounded(j.at("psw"), 0xFF));
    for (const auto& pair : j.at("ram"))
        s.ram.push_back({static_cast<uint16_t>(bounded(pair.at(0), 0xFFFF)),
                         static_cast<uint8_t>(bounded(pair.at(1), 0xFF))});
    return s;
}

// An empty variable counts as unset. A folder it does name is not checked for existence here, so a
// wrong path shows up as a failed load, not as a silent move to another set.
fs::path vectorRoot() {
    if (const char* env = std::getenv("TONVEX_SPC700_TESTS"); env && *env) return env;
    const fs::path shared = fs::path(TONVEX_SHARED_DIR) / "data" / "spc700-tests";
    if (fs::exists(shared)) return shared;
    return fs::path(TONVEX_SOURCE_DIR) / "tests" / "cpu" / "vectors";
}

// Throws (with the reason) when the file is missing or malformed.
std::vector<Vector> loadVectors(uint8_t opcode) {
    char name[16];
    // The file names use two lower-case hex digits: opcode $0A is read from 0a.json.
    std::snprintf(name, sizeof name, "%02x.json", opcode);
    const fs::path path = vectorRoot() / "v1" / name;
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open " + path.string());
    const nlohmann::json all = nlohmann::json::parse(in);
    std::vector<Vector> vectors;
    for (const auto& j : all) {
        Vector v;
        v.name = j.at("name").get<std::string>();
        v.initial = parseState(j.at("initial"));
        v.final = parseState(j.at("final"));
        // The opcode comes from the file name; the vector's own RAM is not consulted for it.
        v.opcode = opcode;
        v.busCycles = j.at("cycles").size();
        // A cycle with a null address still counts in busCycles but gives no address to check
        // against the ports.
        for (const auto& cycle : j.at("cycles"))
            if (!cycle.at(0).is_null())
                v.busAddresses.push_back(static_cast<uint16_t>(bounded(cycle.at(0), 0xFFFF)));
        vectors.push_back(std::move(v));
    }
    return vectors;
}

// Goes by the bus and not by the RAM lists, so reads, writes and instruction fetches in that range
// all count.
bool touchesPorts(const Vector& v) {
    for (uint16_t address : v.busAddresses)
        if (address >= 0x00F0 && address <= 0x00FF) return true;
    return false;
}

// ---- running one vector ----

void placeInitial(const ProcessorState& s) {
    // Relies on memory being all zero beforehand; only the vector's own bytes are set.
    SoundModule& m = test::livePlayer().module;
    for (const RamByte& b : s.ram) {
        m.SoundRam[b.address] = b.value;
        if (b.address >= kIplBase) m.IplRam[b.address - kIplBase] = b.value;
        if (b.address == 0x01F3) m.dsp.registers[0x00] = b.value;
    }
    m.cpu.A = s.a;
    m.cpu.X = s.x;
    m.cpu.Y = s.y;
    m.cpu.SP = s.sp;
    m.cpu.PC = s.pc;
    // Splits the image into the parts the interpreter keeps, the direct page among them. N and Z
    // together do not survive this, which the last row of the differences allows for.
    unpackPsw(test::live().cpu, s.psw);
}

// Stores from $FFC0 up land in IplRam, so SoundRam would still show the initial byte there.
uint8_t dataByte(uint16_t address) {
    const SoundModule& m = test::livePlayer().module;
    return address >= kIplBase ? m.IplRam[address - kIplBase] : m.SoundRam[address];
}

std::string hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "$%0*X", digits, value);
    return text;
}

// Compares the module with `final`; returns the mismatches, empty when the vector passes.
std::string compareFinal(const Vector& v, const Ignored& ignored) {
    const CpuRegisters& r = test::livePlayer().module.cpu;
    const ProcessorState& f = v.final;
    std::string out;
    // Callers mask both values first, so a message shows the compared bits and not always the full
    // byte.
    auto check = [&](const std::string& what, unsigned got, unsigned want, int digits) {
        if (got == want) return;
        char text[64];
        std::snprintf(text, sizeof text, " %s $%0*X want $%0*X", what.c_str(), digits, got, digits,
                      want);
        out += text;
    };
    if (!ignored.a) check("A", r.A, f.a, 2);
    check("X", r.X, f.x, 2);
    if (!ignored.y) check("Y", r.Y, f.y, 2);
    check("SP", r.SP, f.sp, 2);
    if (!ignored.pc) check("PC", r.PC, f.pc, 4);
    const uint8_t keep = static_cast<uint8_t>(~ignored.psw);
    // The image has to be rebuilt by packPsw, because carry, overflow and the N/Z result are kept
    // outside the status byte.
    check("PSW", packPsw(test::live().cpu) & keep, f.psw & keep, 2);
    // Looks only at addresses the vector lists; a store anywhere else is left to
    // clearAndFindStrayWrites.
    for (const RamByte& b : f.ram) {
        const uint8_t compared = static_cast<uint8_t>(~ignoredRamBits(ignored, b.address));
        char where[8];
        std::snprintf(where, sizeof where, "[$%04X]", b.address);
        check(where, dataByte(b.address) & compared, b.value & compared, 2);
    }
    return out;
}

// Between vectors SoundRam, IplRam and the DSP registers are all zero (clearModule). This
// clears what the vector used and reports any byte written outside it.
std::string clearAndFindStrayWrites(const Vector& v, const Ignored& ignored) {
    // Has to run after compareFinal, since it wipes the bytes that one reads.
    SoundModule& m = test::livePlayer().module;
    auto clear = [&](uint16_t address) {
        m.SoundRam[address] = 0;
        if (address >= kIplBase) m.IplRam[address - kIplBase] = 0;
    };
    // Goes by the initial list alone, so a changed address that appeared only in the final list
    // would be reported as stray.
    for (const RamByte& b : v.initial.ram)
        clear(b.address);
    for (const IgnoredByte& b : ignored.ram)
        clear(b.address);
    // The one DSP register that placeInitial sets.
    m.dsp.registers[0x00] = 0;
    std::string out;
    for (uint32_t a = 0; a < kSoundRamSize; ++a)
        if (m.SoundRam[a]) out += " stray write at " + hex(a, 4);
    for (uint32_t i = 0; i < kIplSize; ++i)
        if (m.IplRam[i]) out += " stray IplRam write at " + hex(kIplBase + i, 4);
    // A full clear is needed only after a stray byte; without it the same byte would be reported
    // again for each later vector.
    if (!out.empty()) clearModule();
    return out;
}

class PublishedVectors : public testing::TestWithParam<int> {};

TEST_P(PublishedVectors, MatchFinalState) {
    const uint8_t opcode = static_cast<uint8_t>(GetParam());
    std::vector<Vector> vectors;
    // loadVectors reports trouble by throwing; caught here, the message can also name the opcode
    // and the folder. FAIL leaves the test at once.
    try {
        vectors = loadVectors(opcode);
    } catch (const std::exception& e) {
        FAIL() << "vectors for " << hex(opcode, 2) << " under " << vectorRoot() << ": " << e.what();
    }
    // Must come before the length check, which uses vectors.front().
    ASSERT_FALSE(vectors.empty());

    // The disassembler's length, where every vector moves PC by the same amount (everything
    // but branches, jumps, calls and returns).
    auto pcAdvance = [](const Vector& v) {
        // The cast keeps the difference to 16 bits, so moving from $FFFF to $0001 counts as 2.
        return static_cast<uint16_t>(v.final.pc - v.initial.pc);
    };
    const bool sequential = std::all_of(vectors.begin(), vectors.end(), [&](const Vector& v) {
        return pcAdvance(v) == pcAdvance(vectors.front());
    });
    if (sequential) {
        EXPECT_EQ(pcAdvance(vectors.front()), OpcodeInfoTable[opcode].length);
    }

    // Gives the all-zero memory that placeInitial and the stray-write search build on; after this
    // each vector clears up after itself.
    clearModule();
    int leftOut = 0;
    int failed = 0;
    int differences[kDifferenceCount] = {};
    for (const Vector& v : vectors) {
        // Both ways of skipping a vector come before placeInitial, so a skipped one leaves nothing
        // to clear. Vectors left out here are not counted in `differences`.
        if (touchesPorts(v)) {
            ++leftOut;
            continue;
        }
        const Ignored ignored = ignoredFor(v, differences);
        if (ignored.whole) continue;
        placeInitial(v.initial);
        const SoundModule& m = test::livePlayer().module;
        const uint16_t pc = v.initial.pc;
        // Disassembled before the run, because the instruction may overwrite its own bytes and the
        // clearing afterwards removes them.
        const std::string instruction =
            disassemble(pc, m.SoundRam[pc], m.SoundRam[static_cast<uint16_t>(pc + 1)],
                        m.SoundRam[static_cast<uint16_t>(pc + 2)]);
        executeInstruction(test::livePlayer());
        std::string mismatches = compareFinal(v, ignored);
        mismatches += clearAndFindStrayWrites(v, ignored);
        if (!mismatches.empty()) {
            ++failed;
            ADD_FAILURE() << v.name << " " << instruction << " at " << hex(pc, 4) << ":"
                          << mismatches;
        }
    }
    const OpcodeInfo& info = OpcodeInfoTable[opcode];
    std::printf("%s %-6s%-12s %3zu vectors, %3d left out (touch $00F0-$00FF), %d failed\n",
                hex(opcode, 2).c_str(), std::string(info.mnemonic).c_str(),
                std::string(info.operands).c_str(), vectors.size(), leftOut, failed);
    for (int i = 0; i < kDifferenceCount; ++i)
        if (differences[i])
            std::printf("    %3d vectors: %s not compared (%s)\n", differences[i],
                        kDesignedDifferences[i].notCompared, kDesignedDifferences[i].why);
}

// Whether the vector's conditional branch is taken, from its initial state alone.
bool branchTaken(const Vector& v) {
    // Uses the vector's data and never the module, so the cycle test needs no processor run and
    // can include the port vectors.
    const ProcessorState& s = v.initial;
    const uint16_t directPage = (s.psw & psw::P) ? 0x0100 : 0x0000;
    const auto direct = [&](uint8_t offset) {
        for (const RamByte& b : s.ram)
            if (b.address == directPage + offset) return b.value;
        return uint8_t{0};
    };
    const uint8_t op = v.opcode;
    // The top two bits pick the flag and bit 5 the wanted state: $D0 has index 3, Z, and bit 5
    // clear, so it branches when Z is clear (BNE).
    if ((op & 0x1F) == 0x10) {
        const uint8_t flag[4] = {psw::N, psw::V, psw::C, psw::Z};
        const bool set = s.psw & flag[op >> 6];
        return (op & 0x20) ? set : !set;
    }
    // The top three bits are the bit number and bit 4 asks for a clear bit: $73 branches when bit
    // 3 of the direct-page byte is clear.
    if ((op & 0x0F) == 0x03) {
        const bool bit = direct(operandByteOf(v, 1)) >> (op >> 5) & 1;
        return (op & 0x10) ? !bit : bit;
    }
    switch (op) {
    case 0x2E: return direct(operandByteOf(v, 1)) != s.a;
    // The cast wraps the indexed offset, so the operand stays within the direct page.
    case 0xDE: return direct(static_cast<uint8_t>(operandByteOf(v, 1) + s.x)) != s.a;
    // The branch tests the byte after its decrement, so only an initial 1 falls through; 0 becomes
    // $FF and branches.
    case 0x6E: return direct(operandByteOf(v, 1)) != 1;
    case 0xFE: return s.y != 1;
    }
    // Reached when kConditionalBranch marks an opcode that none of the forms above covers, so the
    // two must be extended together.
    ADD_FAILURE() << hex(op, 2) << " is no conditional branch";
    return false;
}

// Every vector, those that touch the ports included: the table's count, with the taken extra
// where the branch is taken, is the number of bus cycles listed.
TEST_P(PublishedVectors, TakeTheCyclesOfTheCycleTable) {
    const uint8_t opcode = static_cast<uint8_t>(GetParam());
    const std::vector<Vector> vectors = loadVectors(opcode);
    ASSERT_FALSE(vectors.empty());
    for (const Vector& v : vectors) {
        // The && keeps branchTaken from being asked about an opcode that is no conditional branch,
        // which it reports as a failure.
        const bool taken = kConditionalBranch[opcode] && branchTaken(v);
        EXPECT_EQ(instructionCycles(opcode, taken), v.busCycles)
            << v.name << (taken ? " (taken)" : "");
    }
}

// The end of Range is exclusive, so this covers $00 to $FF.
INSTANTIATE_TEST_SUITE_P(Opcode, PublishedVectors, testing::Range(0, 256),
                         [](const testing::TestParamInfo<int>& info) {
                             char name[8];
                             // Test names must be unique and alphanumeric, so the opcode is
                             // written without the $ that hex() would add.
                             std::snprintf(name, sizeof name, "%02X", info.param);
                             return std::string(name);
                         });

} // namespace
