// SPDX-License-Identifier: MIT
// The player's command line, after Qt has taken its own options out: files and folders to
// queue, --help, --version, --shell-completion, and "--" before names that start with "-".
#pragma once

#include <string>
#include <vector>

namespace tonvex {

struct CommandLine {
    enum class Action { Play, Help, Version, Completion, Refuse };
    Action action = Action::Play;
    std::vector<std::string> inputs; // as the bytes the system gave
    std::string problem;             // what was wrong, for Refuse
    std::string completion;          // the script asked for, for Completion
};

// An argument that starts with "-" but names a file there is that file, as it always was.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The usage text --help prints, and the one line of it a refusal repeats.
const char* playerHelp();
const char* playerUsage();

} // namespace tonvex
