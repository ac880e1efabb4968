// SPDX-License-Identifier: MIT
// View > Single Window in the real widgets: the panels in one main window, docked, floated or
// closed as the user leaves them, the title from the tag, the keys, the layout back at the next
// start, and the classic window back when it is turned off.
#include <QAction>
#include <QDockWidget>
#include <QTimer>

#include "app/now_playing_window.h"
#include "app/player_app.h"
#include "app/player_dialog.h"
#include "app/playlist_window.h"
#include "app/settings_store.h"
#include "app/single_window.h"
#include "app/voices_window.h"
#include "app_test.h"
#include "engine/engine.h"
#include "platform/sdl/sdl_wave_device.h"

using namespace tonvex;
using namespace tonvex::test;

class SingleWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir files_;
    SdlWaveDevice device_;

    QString path(const char* name) const { return files_.filePath(QLatin1String(name)); }

  private slots:
    void initTestCase() {
        writeTaggedSpc(path("opening.spc"), "Opening", "Space Game", "", "");
        writeSpcFile(path("plain.spc"));
    }

    void thePanelsGoIntoOneWindowAndBack() {
        PlayerDialog window;
        window.controller().engine().useWaveDevice(&device_);
        window.show();
        window.openFiles({systemName(path("opening.spc")), systemName(path("plain.spc"))});
        window.findChild<QAction*>(QStringLiteral("single-window"))->trigger();
        SingleWindow* single = window.singleWindow();
        QVERIFY(single && single->isVisible());
        QVERIFY(!window.isVisible());
        QCOMPARE(single->dock(SingleWindow::NowPlaying)->widget(), window.nowPlayingWindow());
        QCOMPARE(single->dock(SingleWindow::Playlist)->widget(), &window.playlistWindow());
        QCOMPARE(single->dock(SingleWindow::Voices)->widget(), window.voicesWindow());
        QVERIFY(window.nowPlayingWindow()->isVisible());
        QCOMPARE(single->windowTitle(), QStringLiteral("Opening - Space Game - Tonvex"));
        QCOMPARE(window.windowTitle(), QStringLiteral("opening.spc - Tonvex")); // kept as it was

        // The keys answer there too, and the toolbar plays.
        single->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(single));
        single->findChild<QAction*>(QStringLiteral("toolbar-play"))->trigger();
        QCOMPARE(window.controller().state(), PlayerController::State::Playing);
        QTest::keyClick(single, Qt::Key_Space);
        QCOMPARE(window.controller().state(), PlayerController::State::Paused);
        QTest::keyClick(single, Qt::Key_N);
        QCOMPARE(single->windowTitle(), QStringLiteral("plain.spc - Tonvex"));

        // A closed panel is unticked in the View menu, and ticking it brings it back.
        single->dock(SingleWindow::Voices)->close();
        QAction* voices = window.findChild<QAction*>(QStringLiteral("show-voices"));
        QVERIFY(!voices->isChecked());
        voices->trigger();
        QVERIFY(single->dock(SingleWindow::Voices)->isVisible());
        QVERIFY(window.voicesWindow()->isVisible());

        window.findChild<QAction*>(QStringLiteral("single-window"))->trigger();
        QVERIFY(window.isVisible());
        QVERIFY(!single->isVisible());
        QVERIFY(window.playlistWindow().isWindow());
        QVERIFY(window.nowPlayingWindow()->isWindow());
        window.controller().engine().stop();
    }

    // The layout as the user left it (a panel floated, one closed) is there at the next start,
    // which opens in the single window.
    void theLayoutSurvivesARestart() {
        QSize left;
        {
            PlayerDialog window;
            window.controller().engine().useWaveDevice(&device_);
            window.show();
            window.findChild<QAction*>(QStringLiteral("single-window"))->trigger();
            SingleWindow* single = window.singleWindow();
            single->resize(900, 760);
            single->dock(SingleWindow::Playlist)->setFloating(true);
            single->dock(SingleWindow::Voices)->close();
            QApplication::processEvents();
            left = single->size();
            Settings settings = readSettings();
            window.storeSettingsIn(settings);
            writeSettings(settings);
        }
        bool single = false, classic = true, floating = false, voicesShown = true,
             nowPlayingShown = false;
        QSize size;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* found = qobject_cast<SingleWindow*>(top);
                if (!found || !found->isVisible()) continue;
                poll.stop();
                single = true;
                classic = found->parentWidget()->isVisible();
                floating = found->dock(SingleWindow::Playlist)->isFloating();
                voicesShown = found->dock(SingleWindow::Voices)->isVisible();
                nowPlayingShown = found->dock(SingleWindow::NowPlaying)->isVisible();
                size = found->size();
                found->close();
            }
        });
        poll.start(20);
        QTimer::singleShot(10000, &poll, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                top->close();
        });
        PlayerApp().run({});
        QVERIFY(single);
        QVERIFY(!classic);
        QVERIFY(floating);
        QVERIFY(!voicesShown);
        QVERIFY(nowPlayingShown);
        QCOMPARE(size, left);
        QVERIFY(readSettings().singleWindow);
        Settings off = readSettings();
        off.singleWindow = false;
        writeSettings(off);
    }

    // File > Exit and a close of the classic window (as a desktop's quit does it) end the
    // player from the single window too.
    void theSingleWindowEndsWithThePlayer() {
        for (const char* how : {"exit", "close"}) {
            PlayerDialog window;
            window.controller().engine().useWaveDevice(&device_);
            window.show();
            window.findChild<QAction*>(QStringLiteral("single-window"))->trigger();
            QVERIFY(window.singleWindow()->isVisible());
            if (QLatin1String(how) == QLatin1String("exit"))
                window.findChild<QAction*>(QStringLiteral("exit"))->trigger();
            else
                window.close();
            QVERIFY2(!window.singleWindow()->isVisible(), how);
            QVERIFY2(!window.isVisible(), how);
        }
    }

    // A window of its own opens beside the classic window the first time it shows.
    void aNewWindowOpensBesideItsOwner() {
        PlayerDialog window;
        window.controller().engine().useWaveDevice(&device_);
        window.move(100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.findChild<QAction*>(QStringLiteral("show-now-playing"))->trigger();
        const QRect owner = window.frameGeometry();
        const QPoint at = window.nowPlayingWindow()->pos();
        QVERIFY2(at.x() > owner.right() || at.y() > owner.bottom(),
                 qPrintable(QStringLiteral("%1,%2").arg(at.x()).arg(at.y())));
        QVERIFY(std::abs(at.y() - owner.top()) < 200 || std::abs(at.x() - owner.left()) < 200);
    }
};

int main(int argc, char** argv) {
    return runAppTest<SingleWindowTest>(argc, argv);
}

#include "single_window_test.moc"
