// SPDX-License-Identifier: MIT
// The self-checking processor programs in the shared SPC folder (peterlemon_cputest_*.spc).
// Each check ends by keying on voice 0 (pass) or voice 1 (fail), then writes its number to port
// 0 ($F4; $80 + number on a failure); a failure loops for ever, the end is a jump to itself.
// The snapshots were taken just after check 1, so a run starts with check 2.
//
// The processor and the timers run as the playback driver runs them; the key-ons are read
// from the DSP's KON register, where the register dispatch collects them. A check that fails
// only because this processor keeps H differently (the value was right and the PSW differs
// in H alone) is steered on to its pass path, so that the later checks run as well.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/sound_module.h"
#include "cpu/cpu.h"
#include "cpu/disassembler.h"
#include "cpu/timers.h"
#include "dsp/dsp.h"
#include "playback/driver.h"
#include "support/loaders.h"
#include "support/module.h"

namespace {

using namespace tonvex;

struct SelfCheckProgram {
    const char* file;
    int lastCheck;
    // Checks that fail by design, only in H (0, 0: none), and why.
    int firstHalfCarryCheck, lastHalfCarryCheck;
    const char* why;
};

const SelfCheckProgram kPrograms[] = {
    {"peterlemon_cputest_SPC700ADC.spc", 26, 2, 26,
     "checks 2-24 (ADC) and 25-26 (ADDW) expect the published half carry; ADC and ADDW always "
     "clear H"},
    {"peterlemon_cputest_SPC700SBC.spc", 26, 2, 26,
     "checks 2-24 (SBC) expect the published half borrow, 25-26 (SUBW) the borrow from bit 12; "
     "SBC always clears H, SUBW takes it from the low bytes' signed overflow"},
    {"peterlemon_cputest_SPC700AND.spc", 28, 0, 0, ""},
    {"peterlemon_cputest_SPC700DEC.spc", 14, 0, 0, ""},
    {"peterlemon_cputest_SPC700EOR.spc", 26, 0, 0, ""},
    {"peterlemon_cputest_SPC700INC.spc", 14, 0, 0, ""},
    {"peterlemon_cputest_SPC700ORA.spc", 28, 0, 0, ""},
};

void PrintTo(const SelfCheckProgram& program, std::ostream* out) {
    *out << program.file;
}

// Each check takes about a second of emulated time; 40 seconds is ample for 28 checks.
constexpr long kTimerStepsPerSecond = 100L * kTimerStepsPerChunk;
constexpr long kTimerStepLimit = 40 * kTimerStepsPerSecond;

struct CheckResult {
    int number;
    bool passed;
    bool onlyHalfCarry; // failed, with the right value and a PSW that differs in H alone
};

struct ProgramRun {
    std::vector<CheckResult> checks;
    bool finished = false; // reached the jump to itself at the end
};

// The last compare executed: the programs compare the value first, then the pushed PSW with
// CMP X,#expected followed by BNE to the failure path.
struct LastCompare {
    uint16_t pc = 0;
    uint8_t opcode = 0;
    uint8_t x = 0;
    uint8_t immediate = 0;
};

bool failedOnlyInHalfCarry(const LastCompare& last) {
    const uint8_t* ram = test::livePlayer().module.SoundRam;
    return last.opcode == 0xC8 && (last.x ^ last.immediate) == psw::H &&
           ram[static_cast<uint16_t>(last.pc + 2)] == 0xD0;
}

ProgramRun runProgram(const std::string& path) {
    ProgramRun run;
    if (!loadSpcFile(test::livePlayer(), path)) return run;
    SoundModule& m = test::livePlayer().module;
    m.dsp.registers[dsp::KON] = 0; // the snapshot's own key-on, applied by the load
    LastCompare last;
    uint8_t keyed = 0;    // KON bits of the key-on just seen; its check number follows
    int steeredCheck = 0; // a check moved on to its pass path: its pass is no new check
    for (long step = 0; step < kTimerStepLimit; ++step) {
        for (int i = 0; i < kInstructionsPerTimerStep; ++i) {
            const uint16_t pc = m.cpu.PC;
            const uint8_t opcode = m.SoundRam[pc];
            if (OpcodeInfoTable[opcode].mnemonic.starts_with("CMP"))
                last = {pc, opcode, m.cpu.X, m.SoundRam[static_cast<uint16_t>(pc + 1)]};
            executeInstruction(test::livePlayer());
            if (keyed) {
                const int number = m.outputPorts[0] & 0x7F;
                const bool passed = keyed & 0x01;
                if (!(passed && number == steeredCheck)) {
                    const bool halfCarry = !passed && failedOnlyInHalfCarry(last);
                    run.checks.push_back({number, passed, halfCarry});
                    if (halfCarry) {
                        steeredCheck = number;
                        m.cpu.PC = static_cast<uint16_t>(last.pc + 4);
                    }
                }
                keyed = 0;
            }
            if (m.dsp.registers[dsp::KON]) {
                keyed = m.dsp.registers[dsp::KON];
                m.dsp.registers[dsp::KON] = 0;
            }
            if (m.cpu.PC == pc && (opcode == 0x2F || opcode == 0x5F)) {
                // A failure loops here; the end of the program is a jump to itself as well.
                run.finished = run.checks.empty() || run.checks.back().passed ||
                               run.checks.back().onlyHalfCarry;
                return run;
            }
        }
        timerTick(test::live());
    }
    return run;
}

class SelfCheckPrograms : public testing::TestWithParam<SelfCheckProgram> {};

TEST_P(SelfCheckPrograms, EveryCheckPassesOrDiffersOnlyByDesign) {
    const SelfCheckProgram& program = GetParam();
    const std::filesystem::path path =
        std::filesystem::path(TONVEX_SHARED_DIR) / "data" / "spc" / program.file;
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not here";

    const ProgramRun run = runProgram(path.string());
    EXPECT_TRUE(run.finished) << "the program did not reach its end";
    int expected = 2;
    for (const CheckResult& check : run.checks) {
        EXPECT_EQ(check.number, expected) << "checks out of order";
        expected = check.number + 1;
        const bool byDesign = check.number >= program.firstHalfCarryCheck &&
                              check.number <= program.lastHalfCarryCheck;
        if (byDesign) {
            EXPECT_TRUE(!check.passed && check.onlyHalfCarry)
                << "check " << check.number << " was expected to fail only in H: " << program.why;
        } else {
            EXPECT_TRUE(check.passed) << "check " << check.number << " failed"
                                      << (check.onlyHalfCarry ? " (in H only)" : "");
        }
    }
    EXPECT_EQ(expected, program.lastCheck + 1) << "the last check seen was " << expected - 1;
    std::printf("%s: checks 2-%d ran, ", program.file, expected - 1);
    if (program.firstHalfCarryCheck)
        std::printf("%d-%d fail only in H by design (%s)\n", program.firstHalfCarryCheck,
                    program.lastHalfCarryCheck, program.why);
    else
        std::printf("all pass\n");
}

INSTANTIATE_TEST_SUITE_P(Spc, SelfCheckPrograms, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<SelfCheckProgram>& info) {
                             std::string name = info.param.file;
                             name = name.substr(name.find("SPC700") + 6);
                             return name.substr(0, name.find('.'));
                         });

} // namespace
