#include <QApplication>
#include <QFile>
#include <QStringList>

#include "app/player_app.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv); // takes Qt's own options out of argv
    QApplication::setApplicationVersion(QStringLiteral(TONVEX_VERSION));
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QFile::decodeName(argv[i]));
    tonvex::PlayerApp player;
    return player.run(arguments);
}
