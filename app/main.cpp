#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <QApplication>

#include "app/player_app.h"

namespace {

const char kHelp[] =
    "Usage: tonvex [FILE or FOLDER]...\n"
    "Plays the music of SNES games: SPC files (.spc, .sp0 to .sp9) and DSP streams (.dst).\n"
    "Every file named, and the music files of every folder named, join the play queue; the\n"
    "first one plays at once.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Keys: Enter play, Space play/pause, Home back to the start, S stop, Left/Right 5 s back\n"
    "or on, N/P next/previous song, 1-8 mute or unmute a voice, Ctrl+O open, Ctrl+Q quit.\n";

// "--help" and "--version" answer on standard output, unless a file of that name is there to
// be played.
bool answersOption(const std::vector<std::string>& arguments) {
    if (arguments.size() != 1) return false;
    const std::string& option = arguments.front();
    if (option != "--help" && option != "--version") return false;
    struct stat status;
    if (::stat(option.c_str(), &status) == 0) return false;
    if (option == "--help")
        std::fputs(kHelp, stdout);
    else
        std::printf("tonvex %s\n", TONVEX_VERSION);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // As the bytes the system gave: a file name need not be valid text.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (answersOption(arguments)) return 0;
    // SDL would otherwise turn SIGINT and SIGTERM into events that nobody here reads, and the
    // player could then not be stopped from outside.
    qputenv("SDL_NO_SIGNAL_HANDLERS", "1");
    QApplication application(argc, argv); // takes Qt's own options out of argv
    QApplication::setApplicationVersion(QStringLiteral(TONVEX_VERSION));
    arguments.assign(argv + 1, argv + argc);
    tonvex::PlayerApp player;
    return player.run(arguments);
}
