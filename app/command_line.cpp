// SPDX-License-Identifier: MIT
#include "app/command_line.h"

#include <algorithm>

#include <sys/stat.h>

#include <CLI/CLI.hpp>

#include "tools/shell_completion.h"

namespace tonvex {

namespace {

// Turns the player's arguments into one CommandLine value that says what the program is to do, and
// holds the texts it prints. The arguments are first copied, with a "--" slipped in where a dashed
// name turns out to be a file, and CLI11 then sorts the copy into flags and inputs. The flags
// found choose the action. Nothing is printed here: a refusal travels back as an action with its
// problem text, and the caller answers it.
const char kUsage[] = "Usage: tonvex [--] [FILE or FOLDER]...\n";

const char kHelp[] =
    "Usage: tonvex [--] [FILE or FOLDER]...\n"
    "Plays the music of SNES games. Every input named joins the play queue, and the first\n"
    "song plays at once:\n"
    "  music files  SPC files (.spc, .sp0 to .sp9) and DSP streams (.dst)\n"
    "  folders      their music files, in name order\n"
    "  archives     .rsn, .rar, .zip and .7z: the music files inside\n"
    "  playlists    .m3u and .m3u8: the songs they list\n"
    "After \"--\" every argument is a file, even one that starts with \"-\".\n"
    "\n"
    "  --help                    show this text and exit\n"
    "  --version                 show the version and exit\n"
    "  --shell-completion SHELL  print the completion script for bash, zsh or fish\n"
    "\n"
    "Keys (in every Tonvex window): Enter play, Space play/pause, Home back to the start,\n"
    "S stop, Left/Right 5 s back or on, N/P next/previous song, M mute, 1-8 mute or unmute a\n"
    "voice, Ctrl+O open, Ctrl+Shift+O add files, Ctrl+Q quit, F1 all the keys.\n";

// What the help above lists, for the completion scripts.
std::vector<CompletedOption> playerOptions() {
    using Value = CompletedOption::Value;
    // The last entry has no option name: it describes the plain arguments.
    return {{{"--help"}, "show the help and exit", Value::None, {}},
            {{"--version"}, "show the version and exit", Value::None, {}},
            {{"--shell-completion"},
             "print the completion script for bash, zsh or fish",
             Value::Word,
             {"bash", "zsh", "fish"}},
            {{}, "music files and folders", Value::Input, {}}};
}

// Folders count too, and a symbolic link is followed to its target; when stat fails for whatever
// reason, the answer is no.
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
        // With a file "-a.spc" present, the arguments "-a.spc b.spc" become "-- -a.spc b.spc", so
        // CLI11 takes both as inputs. A lone "-" is too short to be checked here.
        if (!filesOnly && argument.size() > 1 && argument[0] == '-' && namesAFile(argument)) {
            words.push_back("--");
            filesOnly = true;
        }
        words.push_back(argument);
    }

    CommandLine line;
    CLI::App app("tonvex", "tonvex");
    // Called without a name, this takes away CLI11's built-in help flag, so --help below is a
    // plain flag and does not end the parse with an exception.
    app.set_help_flag();
    bool help = false, version = false;
    std::string shell;
    app.add_flag("--help", help);
    app.add_flag("--version", version);
    app.add_option("--shell-completion", shell);
    app.add_option("inputs", line.inputs);
    std::reverse(words.begin(), words.end()); // CLI11 takes them last first
    try {
        app.parse(words);
    } catch (const CLI::ParseError& error) {
        line.action = CommandLine::Action::Refuse;
        line.problem = error.what();
        // A refused line carries no inputs, even if some were stored before the error came up.
        line.inputs.clear();
        return line;
    }
    // The order decides when several are given: "--version --help" gives Help, and either of them
    // wins over --shell-completion.
    if (help) {
        line.action = CommandLine::Action::Help;
    } else if (version) {
        line.action = CommandLine::Action::Version;
    } else if (!shell.empty()) {
        // An empty script is how an unknown shell shows itself; it becomes a refusal.
        line.completion = shellCompletion(shell, "tonvex", playerOptions());
        line.action =
            line.completion.empty() ? CommandLine::Action::Refuse : CommandLine::Action::Completion;
        if (line.completion.empty()) line.problem = "--shell-completion takes bash, zsh or fish";
        line.inputs.clear();
    }
    return line;
}

} // namespace tonvex
