#include <QApplication>
#include <string>
#include <vector>

#include "app/player_app.h"

int main(int argc, char** argv) {
    // SDL would otherwise turn SIGINT and SIGTERM into events that nobody here reads, and the
    // player could then not be stopped from outside.
    qputenv("SDL_NO_SIGNAL_HANDLERS", "1");
    QApplication application(argc, argv); // takes Qt's own options out of argv
    QApplication::setApplicationVersion(QStringLiteral(TONVEX_VERSION));
    // As the bytes the system gave: a file name need not be valid text.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    tonvex::PlayerApp player;
    return player.run(arguments);
}
