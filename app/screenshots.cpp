// Saves pictures of the player's windows as PNG files for the README: the main window, the
// settings dialog, the options dialog, the About box, the window with its details line
// playing a song, and the Voices menu. Meant for Qt's offscreen platform and SDL's dummy
// audio driver (scripts/screenshots.sh).
#include <cstdio>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include "app/about_box.h"
#include "app/options_dialog.h"
#include "app/player_dialog.h"
#include "app/settings_dialog.h"
#include "engine/engine.h"
#include "platform/sdl/sdl_wave_device.h"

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
    if (argc != 3) {
        std::fprintf(stderr, "usage: tonvex-screenshots DIRECTORY SONG\n");
        return 2;
    }
    const QString directory = QFile::decodeName(argv[1]);
    QDir().mkpath(directory);
    bool saved = true;

    tonvex::SdlWaveDevice device;
    const auto useDevice = [&device](tonvex::PlayerDialog& window) {
        tonvex::Engine& engine = window.controller().engine();
        engine.useWaveDevice(&device);
        engine.applyOutputFormat(tonvex::makeOutputFormat(32000, 16, 2, 1));
    };

    {
        tonvex::PlayerDialog window;
        useDevice(window);
        saved &= savePicture(&window, directory + QLatin1String("/main-window.png"));
    }

    tonvex::OutputFormat format; // 32000 Hz, 16 bit, stereo, x2: a format the list shows
    format.sampleRate = 32000;
    tonvex::SettingsDialog settings(format, tonvex::SoundModel::Design);
    saved &= savePicture(&settings, directory + QLatin1String("/settings-dialog.png"));

    tonvex::OptionsDialog options;
    saved &= savePicture(&options, directory + QLatin1String("/options-dialog.png"));

    {
        // The details line of a song playing, with voice 4 muted.
        tonvex::PlayerDialog window;
        useDevice(window);
        window.show();
        window.openFile(argv[2]);
        window.controller().play();
        window.controller().setVoiceMuted(3, true);
        window.findChild<QAction*>(QStringLiteral("show-details"))->setChecked(true);
        saved &= savePicture(&window, directory + QLatin1String("/details-line.png"));

        QMenu* voices = window.findChild<QMenu*>(QStringLiteral("voices"));
        voices->popup(window.mapToGlobal(QPoint(0, 0)));
        QApplication::processEvents();
        saved &= savePicture(voices, directory + QLatin1String("/voices-menu.png"));
        voices->hide();
        window.controller().unmuteAll();
        window.controller().engine().closeOutput();
        window.controller().engine().useWaveDevice(nullptr);
    }

    QTimer::singleShot(0, [&] {
        QWidget* about = QApplication::activeModalWidget();
        saved &= about && savePicture(about, directory + QLatin1String("/about-box.png"));
        if (about) about->close();
    });
    tonvex::showAboutBox(nullptr);

    return saved ? 0 : 1;
}
