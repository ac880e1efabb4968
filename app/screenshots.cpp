// SPDX-License-Identifier: MIT
// Saves pictures of the player's windows as PNG files for the README: the main window, the
// settings dialog, the options dialog, the About box, the window with its details line
// playing a song, the Voices menu, the window with the playlist, Now Playing and Voices beside
// it, and the single window with them docked. For
// Qt's offscreen platform and SDL's dummy audio driver (scripts/screenshots.sh).
#include <algorithm>
#include <cstdio>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include "app/about_box.h"
#include "app/now_playing_window.h"
#include "app/options_dialog.h"
#include "app/player_dialog.h"
#include "app/playlist_window.h"
#include "app/settings_dialog.h"
#include "app/single_window.h"
#include "app/voices_window.h"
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

    {
        // The classic window with the playlist, Now Playing and Voices, a second into the song.
        tonvex::PlayerDialog window;
        useDevice(window);
        window.show();
        window.openFile(argv[2]);
        window.findChild<QAction*>(QStringLiteral("show-details"))->setChecked(true);
        window.findChild<QAction*>(QStringLiteral("show-now-playing"))->setChecked(true);
        window.findChild<QAction*>(QStringLiteral("show-voices"))->setChecked(true);
        window.controller().play();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 1200)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        // The classic window and the playlist above, Now Playing and Voices below.
        window.findChild<QAction*>(QStringLiteral("show-playlist"))->setChecked(true);
        window.playlistWindow().resize(560, 200);
        QApplication::processEvents();
        QWidget* const rows[2][2] = {{&window, &window.playlistWindow()},
                                     {window.nowPlayingWindow(), window.voicesWindow()}};
        int width = 0, height = 0;
        for (const auto& row : rows) {
            width = std::max(width, row[0]->width() + 8 + row[1]->width());
            height += std::max(row[0]->height(), row[1]->height()) + 8;
        }
        QPixmap picture(width, height - 8);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        int top = 0;
        for (const auto& row : rows) {
            painter.drawPixmap(0, top, row[0]->grab());
            painter.drawPixmap(row[0]->width() + 8, top, row[1]->grab());
            top += std::max(row[0]->height(), row[1]->height()) + 8;
        }
        painter.end();
        const QString path = directory + QLatin1String("/beside.png");
        const bool ok = picture.save(path);
        std::fprintf(stderr, "%s %s\n", ok ? "saved" : "could not save", qPrintable(path));
        saved &= ok;
        window.controller().stop();
        window.controller().engine().closeOutput();
        window.controller().engine().useWaveDevice(nullptr);
    }

    {
        // View > Single Window: the panels docked in one window, a second into the song.
        tonvex::PlayerDialog window;
        useDevice(window);
        window.show();
        window.openFile(argv[2]);
        window.findChild<QAction*>(QStringLiteral("single-window"))->trigger();
        tonvex::SingleWindow* single = window.singleWindow();
        single->resize(760, 600);
        window.controller().play();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 1200)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        saved &= savePicture(single, directory + QLatin1String("/single-window.png"));
        window.controller().stop();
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
