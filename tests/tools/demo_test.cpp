// SPDX-License-Identifier: MIT
// The committed demo song: a fresh run of scripts/make-demo.sh reproduces both files byte for
// byte, and the song uses what it is there to show.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <set>
#include <string>

#include "support/run_program.h"
#include "support/temp_dir.h"

using namespace tonvex::test;
namespace fs = std::filesystem;

namespace {

// Rebuilds the demo song with its script and compares the result with the committed files, then
// parses the committed stream to see which DSP features it uses. The parser follows the stream's
// layout directly: a frame count at $10090, then for each frame a pair count and its register and
// value bytes.
const fs::path kExamples = fs::path(TONVEX_SOURCE_DIR) / "examples";

TEST(Demo, CommittedFilesEqualAFreshBuild) {
    TempDir out, scratch;
    // runProgram passes the environment on, so the script finds the build through this variable.
    setenv("TONVEX_BUILD_DIR", TONVEX_BINARY_DIR, 1);
    const ProgramResult r =
        runProgram({"/bin/bash", std::string(TONVEX_SOURCE_DIR) + "/scripts/make-demo.sh",
                    "--no-build", out.path().string()},
                   scratch.path().string());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* name : {"demo.spc", "demo.dst"}) {
        SCOPED_TRACE(name);
        const auto fresh = readFile(out.file(name));
        // readFile gives nothing for a missing file, so without this check two missing files would
        // compare equal.
        ASSERT_FALSE(fresh.empty());
        EXPECT_TRUE(fresh == readFile((kExamples / name).string()))
            << "run scripts/make-demo.sh and commit examples/";
    }
}

// Read from the recorded stream: which voices the driver keys on and which settings it makes.
TEST(Demo, KeysEveryVoiceWithEchoNoiseAdsrAndGain) {
    const auto dst = readFile((kExamples / "demo.dst").string());
    ASSERT_GT(dst.size(), 0x10094u);
    auto word = [&dst](size_t at) {
        // The top byte is widened first: as an int, a value of $80 or more shifted by 24 would
        // reach the sign bit.
        return dst[at] | dst[at + 1] << 8 | dst[at + 2] << 16 | uint32_t{dst[at + 3]} << 24;
    };
    std::array<int, 128> last{};
    // No register byte is negative, so -1 stands for a register the stream has not written.
    last.fill(-1);
    uint8_t keyed = 0;
    std::set<uint8_t> gains;
    size_t at = 0x10094;
    const uint32_t frames = word(0x10090);
    // 32 s at 100 frames a second are 3200, plus the closing one.
    EXPECT_EQ(frames, 3201u) << "32 s and the closing empty frame";
    for (uint32_t f = 0; f < frames && at + 4 <= dst.size(); ++f) {
        const uint32_t pairs = word(at);
        at += 4;
        for (uint32_t p = 0; p < pairs && at + 2 <= dst.size(); ++p, at += 2) {
            const uint8_t reg = dst[at] & 0x7F, value = dst[at + 1];
            last[reg] = value;
            // Collected over the whole stream, as voices are keyed on in different frames; $3F is
            // voices 0 to 5.
            if (reg == 0x4C) keyed |= value;
            // Registers ending in 7 are the voices' GAIN; the top three bits give the mode, so $D4
            // counts as $C0.
            if ((reg & 0x0F) == 0x07) gains.insert(value & 0xE0);
        }
    }
    EXPECT_EQ(keyed, 0x3F) << "six voices";
    EXPECT_NE(last[0x4D], 0) << "echo on some voices";
    EXPECT_NE(last[0x3D], 0) << "a noise voice";
    EXPECT_GT(last[0x7D], 0) << "an echo delay";
    EXPECT_EQ(last[0x6C] & 0xE0, 0) << "sound and echo on";
    EXPECT_TRUE(last[0x05] & 0x80) << "voice 0 uses ADSR";
    EXPECT_TRUE(gains.count(0x00) && gains.count(0xC0) && gains.count(0x80) && gains.count(0xA0))
        << "direct, increasing, linear and exponential decreasing GAIN";
}

} // namespace
