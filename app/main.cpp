// SPDX-License-Identifier: MIT
#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>

#include "app/command_line.h"
#include "app/player_app.h"

namespace {

// Help, version and refusals answer on the terminal; true when the program is to end then,
// with `exitCode`.
bool answered(const tonvex::CommandLine& line, int& exitCode) {
    using Action = tonvex::CommandLine::Action;
    exitCode = 0;
    switch (line.action) {
    case Action::Play: return false;
    case Action::Help: std::fputs(tonvex::playerHelp(), stdout); return true;
    case Action::Version: std::printf("tonvex %s\n", TONVEX_VERSION); return true;
    case Action::Completion: std::fputs(line.completion.c_str(), stdout); return true;
    case Action::Refuse:
        std::fprintf(stderr, "tonvex: %s\n%s", line.problem.c_str(), tonvex::playerUsage());
        exitCode = 2;
        return true;
    }
    return false;
}

// Qt's own options take one dash ("-platform", "-style"); only QApplication knows them all.
bool mayHoldQtOptions(int argc, char** argv) {
    for (int i = 1; i < argc && std::string(argv[i]) != "--"; ++i)
        if (argv[i][0] == '-' && argv[i][1] != '-' && argv[i][1] != '\0') return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    // As the bytes the system gave: a file name need not be valid text. Without Qt's options
    // the line is answered before a display is needed.
    int exitCode = 0;
    const tonvex::CommandLine early = tonvex::parseCommandLine({argv + 1, argv + argc});
    if ((early.action != tonvex::CommandLine::Action::Refuse || !mayHoldQtOptions(argc, argv)) &&
        answered(early, exitCode))
        return exitCode;
    // SDL would otherwise turn SIGINT and SIGTERM into events that nobody here reads, and the
    // player could then not be stopped from outside.
    qputenv("SDL_NO_SIGNAL_HANDLERS", "1");
    QApplication application(argc, argv); // takes Qt's own options out of argv
    QApplication::setApplicationVersion(QStringLiteral(TONVEX_VERSION));
    const tonvex::CommandLine line = tonvex::parseCommandLine({argv + 1, argv + argc});
    if (answered(line, exitCode)) return exitCode;
    tonvex::PlayerApp player;
    return player.run(line.inputs);
}
