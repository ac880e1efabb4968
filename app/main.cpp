#include <QApplication>
#include <QFile>
#include <QStringList>

#include "app/player_app.h"

int main(int argc, char** argv) {
    // SDL would otherwise turn SIGINT and SIGTERM into events that nobody here reads, and the
    // player could then not be stopped from outside.
    qputenv("SDL_NO_SIGNAL_HANDLERS", "1");
    QApplication application(argc, argv); // takes Qt's own options out of argv
    QApplication::setApplicationVersion(QStringLiteral(TONVEX_VERSION));
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QFile::decodeName(argv[i]));
    tonvex::PlayerApp player;
    return player.run(arguments);
}
