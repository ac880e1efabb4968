// SPDX-License-Identifier: MIT
// How long the player takes to open a playlist of a million lines (QUEUE_LINES), Shuffle on and
// off, on the offscreen platform: the queue keeps its first 100,000 songs. Prints seconds per
// open, and how many timer ticks the event loop ran meanwhile.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "app/player_controller.h"
#include "support/music_files.h"

using namespace tonvex;

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const char* given = std::getenv("QUEUE_LINES");
    const long lines = given ? std::atol(given) : 1000000;
    QTemporaryDir dir;
    const std::vector<uint8_t> tone = test::toneSpc();
    QFile song(dir.filePath(QStringLiteral("a.spc")));
    if (!song.open(QIODevice::WriteOnly)) return 1;
    song.write(reinterpret_cast<const char*>(tone.data()), qint64(tone.size()));
    song.close();
    QFile list(dir.filePath(QStringLiteral("huge.m3u8")));
    if (!list.open(QIODevice::WriteOnly)) return 1;
    list.write(QByteArray("a.spc\n").repeated(int(lines)));
    list.close();
    const std::string path = QFile::encodeName(list.fileName()).toStdString();
    for (bool shuffle : {false, true}) {
        PlayerController controller;
        controller.setShuffle(shuffle);
        int ticks = 0;
        QTimer beat;
        QObject::connect(&beat, &QTimer::timeout, [&ticks] { ++ticks; });
        beat.start(10);
        const auto start = std::chrono::steady_clock::now();
        const bool opened =
            controller.openInputs({path}, ExtensionRule::LastDotOfName, false, false);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%ld lines, shuffle %s: %.2f s, %d songs queued, %d ticks of 10 ms%s\n", lines,
                    shuffle ? "on " : "off", seconds, controller.queueSize(), ticks,
                    opened ? "" : " (nothing opened)");
    }
    return 0;
}
