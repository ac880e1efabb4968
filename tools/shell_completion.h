// SPDX-License-Identifier: MIT
// Shell completion scripts for bash and zsh, written from a program's option table so that
// they cannot drift from it.
#pragma once

#include <string>
#include <vector>

namespace tonvex {

struct CompletedOption {
    std::vector<std::string> names; // "-o", "--output"; empty for the positional arguments
    std::string help;
    enum class Value { None, Word, File } value = Value::None;
    std::vector<std::string> words; // the values a Word option takes; empty: any
};

// A script for `shell` ("bash" or "zsh") completing `program`'s options; empty for another
// shell.
std::string shellCompletion(const std::string& shell, const std::string& program,
                            const std::vector<CompletedOption>& options);

} // namespace tonvex
