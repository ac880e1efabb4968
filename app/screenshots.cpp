// Saves pictures of the player's windows as PNG files for the README: the main window, the
// settings dialog, the options dialog and the About box. Meant for Qt's offscreen platform
// (scripts/screenshots.sh); plays nothing.
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include "app/options_dialog.h"
#include "app/player_dialog.h"
#include "app/settings_dialog.h"

namespace {

bool savePicture(QWidget* window, const QString& path) {
    window->show();
    QApplication::processEvents();
    const bool saved = window->grab().save(path);
    std::fprintf(stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(path));
    return saved;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tonvex-screenshots DIRECTORY\n");
        return 2;
    }
    const QString directory = QFile::decodeName(argv[1]);
    QDir().mkpath(directory);
    bool saved = true;

    tonvex::PlayerDialog window;
    saved &= savePicture(&window, directory + QLatin1String("/main-window.png"));

    tonvex::OutputFormat format; // 32000 Hz, 16 bit, stereo, x2: a format the list shows
    format.sampleRate = 32000;
    tonvex::SettingsDialog settings(format);
    saved &= savePicture(&settings, directory + QLatin1String("/settings-dialog.png"));

    tonvex::OptionsDialog options;
    saved &= savePicture(&options, directory + QLatin1String("/options-dialog.png"));

    QTimer::singleShot(0, [&] {
        QWidget* about = QApplication::activeModalWidget();
        saved &= about && savePicture(about, directory + QLatin1String("/about-box.png"));
        if (about) about->close();
    });
    tonvex::showAboutBox(nullptr);
    return saved ? 0 : 1;
}
