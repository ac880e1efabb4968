// SPDX-License-Identifier: MIT
// Shell completion scripts for bash, zsh and fish, written from a program's option table so
// that they cannot drift from it.
#pragma once

#include <string>
#include <vector>

namespace tonvex {

struct CompletedOption {
    std::vector<std::string> names; // "-o", "--output"; empty for the positional arguments
    std::string help;
    // Input: music files and folders first (any file when none match); File: any file.
    enum class Value { None, Word, File, Input } value = Value::None;
    std::vector<std::string> words; // the values a Word option takes; empty: any
};

// A script for `shell` ("bash", "zsh" or "fish") completing `program`'s options; empty for
// another shell.
std::string shellCompletion(const std::string& shell, const std::string& program,
                            const std::vector<CompletedOption>& options);

} // namespace tonvex
