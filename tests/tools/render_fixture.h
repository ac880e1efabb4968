// SPDX-License-Identifier: MIT
// tonvex-render run as a user runs it, really started, in a work folder holding a tone SPC file.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/music_files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tonvex::test {

inline const std::string kProgram = TONVEX_RENDER_PROGRAM;

class RenderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        spc = work.file("tone.spc");
        writeFile(spc, toneSpc());
    }
    // The renderer with `args`, to completion.
    ProgramResult run(std::vector<std::string> args) {
        args.insert(args.begin(), kProgram);
        return runProgram(args, scratch.path().string());
    }

    TempDir work, scratch;
    std::string spc;
};

} // namespace tonvex::test
