// SPDX-License-Identifier: MIT
#include "app/command_line.h"

#include <algorithm>

#include <sys/stat.h>

#include <CLI/CLI.hpp>

namespace tonvex {

namespace {

const char kUsage[] = "Usage: tonvex [--] [FILE or FOLDER]...\n";

const char kHelp[] =
    "Usage: tonvex [--] [FILE or FOLDER]...\n"
    "Plays the music of SNES games: SPC files (.spc, .sp0 to .sp9) and DSP streams (.dst).\n"
    "Every file named, and the music files of every folder named, join the play queue; the\n"
    "first one plays at once. After \"--\" every argument is a file, even one that starts\n"
    "with \"-\".\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Keys: Enter play, Space play/pause, Home back to the start, S stop, Left/Right 5 s back\n"
    "or on, N/P next/previous song, 1-8 mute or unmute a voice, Ctrl+O open, Ctrl+Q quit.\n";

bool namesAFile(const std::string& argument) {
    struct stat status;
    return ::stat(argument.c_str(), &status) == 0;
}

} // namespace

const char* playerHelp() {
    return kHelp;
}

const char* playerUsage() {
    return kUsage;
}

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    // From the first argument that looks like an option but is a file there, all are files.
    std::vector<std::string> words;
    bool filesOnly = false;
    for (const std::string& argument : arguments) {
        if (!filesOnly && argument == "--") filesOnly = true;
        if (!filesOnly && argument.size() > 1 && argument[0] == '-' && namesAFile(argument)) {
            words.push_back("--");
            filesOnly = true;
        }
        words.push_back(argument);
    }

    CommandLine line;
    CLI::App app("tonvex", "tonvex");
    app.set_help_flag();
    bool help = false, version = false;
    app.add_flag("--help", help);
    app.add_flag("--version", version);
    app.add_option("inputs", line.inputs);
    std::reverse(words.begin(), words.end()); // CLI11 takes them last first
    try {
        app.parse(words);
    } catch (const CLI::ParseError& error) {
        line.action = CommandLine::Action::Refuse;
        line.problem = error.what();
        line.inputs.clear();
        return line;
    }
    if (help)
        line.action = CommandLine::Action::Help;
    else if (version)
        line.action = CommandLine::Action::Version;
    return line;
}

} // namespace tonvex
