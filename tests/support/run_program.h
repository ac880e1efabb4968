// SPDX-License-Identifier: MIT
// Runs a program for a test, really started, with its output captured.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace tonvex::test {

struct ProgramResult {
    int exitCode = -1; // -1 when the program did not exit normally
    int signal = 0;    // the signal that ended it, if one did
    std::string out;
    std::string err;
};

// The whole file, or nothing when it cannot be read.
std::string slurp(const std::string& path);

// Starts `args` (args[0] is the program path) with stdout and stderr going to scratch files;
// -1 when it cannot be started.
pid_t startProgram(const std::vector<std::string>& args, const std::string& outPath,
                   const std::string& errPath);

// Waits for the program and fills in how it ended.
void finishProgram(pid_t pid, ProgramResult& result);

// Runs to completion; `scratch` is a directory for the captured output.
ProgramResult runProgram(const std::vector<std::string>& args, const std::string& scratch);

// Runs to completion with stderr on a pseudo-terminal (stdin and stdout as the test's own);
// `err` is what the terminal was sent. Exit code -1 when no terminal or program could start.
ProgramResult runOnTerminal(const std::vector<std::string>& args);

// The processes whose parent is `pid`.
std::vector<pid_t> childrenOf(pid_t pid);

// How many files `pid` and its children hold open in `folder` (named or not yet named).
size_t openFilesIn(pid_t pid, const std::string& folder);

// Waits up to `seconds` for `pid` to be gone; false if it is still there.
bool waitUntilGone(pid_t pid, double seconds);

} // namespace tonvex::test
