// SPDX-License-Identifier: MIT
// The main window: its layout, menu, transport buttons, File > Open and the ways it ends.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>

#include "app/control_ids.h"
#include "app/dialog_units.h"
#include "app/player_dialog.h"
#include "app_test.h"
#include "core/sound_module.h"
#include "platform/sdl/sdl_wave_device.h"
#include "playback/audio_output.h"
#include "support/audio_fixture.h"

using namespace tonvex;
using namespace tonvex::test;

// Drives a real PlayerDialog from outside and checks what its user and its engine would notice.
// Each test builds its own window, points the engine at a test wave device, finds buttons and menu
// items by object name, and compares titles, geometry and play state. Where a call blocks in a
// modal window, the test registers a handler first, and the handler reads the window's state and
// closes it. The music files are written anew before each test into a folder shared by the whole
// class.
class PlayerDialogTest : public QObject {
    Q_OBJECT

    QTemporaryDir files_;
    // A member, so it outlives the windows, which are locals of the tests and whose engines are
    // given its address.
    SdlWaveDevice device_;

    QString path(const QString& name) const { return files_.filePath(name); }

    // Searches the whole tree below the window by object name and gives null when there is no
    // match. The callers dereference the result at once, so renaming a button in the window means
    // renaming it here too.
    static QPushButton* button(QWidget& window, const char* name) {
        return window.findChild<QPushButton*>(QLatin1String(name));
    }

    static QAction* command(QWidget& window, const char* name) {
        return window.findChild<QAction*>(QLatin1String(name));
    }

    // An object without the property yields 0, so a missing id shows up as a mismatch with the
    // expected number.
    static int controlId(const QObject* object) {
        return object->property(kControlIdProperty).toInt();
    }

  private slots:
    // The window's engine, playing on the test's device.
    Engine& attach(PlayerDialog& window) {
        // Qt Test runs as tests just the private slots that take no arguments, so this helper may
        // stand among them.
        Engine& engine = window.controller().engine();
        engine.useWaveDevice(&device_);
        return engine;
    }

    // Qt Test calls this before each test function and each data row, so a test always finds both
    // files in place.
    void init() {
        writeSpcFile(path(QStringLiteral("first.spc")));
        writeSpcFile(path(QStringLiteral("second.spc")));
    }

    void layoutFollowsTheDialogUnits() {
        PlayerDialog window;
        attach(window);
        window.show();
        // The expected sizes are worked out from the window's own font, so the test holds whatever
        // font the system gives.
        const DialogUnits units(window.font());
        QCOMPARE(controlId(&window), 102);
        // The designed size belongs to the widget that holds the buttons, not to the window as a
        // whole, so it is reached through one of them.
        QWidget* client = button(window, "rewind")->parentWidget();
        QCOMPARE(client->size(), units.size(122, 29));
        const struct {
            const char* name;
            int id;
            int left;
        } buttons[] = {
            {"rewind", 1012, 7}, {"play", 1013, 26}, {"pause", 1014, 45}, {"stop", 1015, 64}};
        // The left edges are 19 units apart: a button 15 wide and a gap of 4, giving 7, 26, 45 and
        // 64.
        for (const auto& [name, id, left] : buttons) {
            QCOMPARE(controlId(button(window, name)), id);
            QCOMPARE(button(window, name)->geometry(), units.rect(left, 7, 15, 14));
            QCOMPARE(button(window, name)->iconSize(), QSize(16, 16));
            QVERIFY(!button(window, name)->icon().isNull());
        }
        QVERIFY(button(window, "play")->isDefault());
        // An equal minimum and maximum is what stops the user from resizing the window.
        QCOMPARE(window.minimumSize(), window.maximumSize());
        QCOMPARE(window.windowTitle(), QStringLiteral("Tonvex"));
        QVERIFY(!window.windowIcon().isNull());
    }

    // The original menus and items keep their order, texts and ids; the player's additions
    // (Next and Previous, the play mode, Voices, View) come after them in each menu.
    void menuHasTheCommandsWithTheirMnemonics() {
        PlayerDialog window;
        attach(window);
        const QList<QAction*> menus = window.findChild<QMenuBar*>()->actions();
        QStringList titles;
        for (QAction* menu : menus)
            titles.append(menu->text());
        QCOMPARE(titles, (QStringList{"&File", "&Audio", "Vie&w", "&Help"}));
        // Each entry is a menu's index in the bar and its items as pairs of id and text. Index 2,
        // the View menu, has no entry, so Help is 3.
        const std::pair<int, QStringList> expected[] = {
            {0, {"32771", "&Open...", "32775", "Options...", "32772", "E&xit"}},
            {1, {"32774", "&Settings..."}},
            {3, {"32773", "&About..."}}};
        for (const auto& [index, designed] : expected) {
            QStringList items;
            for (QAction* item : menus[index]->menu()->actions())
                items << QString::number(controlId(item)) << item->text();
            // Compares just the leading items: File must begin with its three pairs, six strings,
            // while anything may follow them. An item put before or between them fails.
            QCOMPARE(items.mid(0, designed.size()), designed);
        }
        // Every menu shows in the window's fixed width, none behind the bar's overflow button.
        window.show();
        QMenuBar* bar = window.findChild<QMenuBar*>();
        for (QAction* menu : menus) {
            const QRect place = bar->actionGeometry(menu);
            // A menu that found no room has an empty rectangle or one outside the bar; the message
            // names the menu concerned.
            QVERIFY2(!place.isEmpty() && bar->rect().contains(place), qPrintable(menu->text()));
        }
    }

    void secondFileStopsTheFirstAndWaitsForPlay() {
        PlayerDialog window;
        Engine& engine = attach(window);
        // Runs while nothing is loaded, so the file opened next must still wait for the play
        // button.
        window.initialise();
        window.show();
        window.openFile(systemName(path(QStringLiteral("first.spc"))));
        QCOMPARE(window.windowTitle(), QStringLiteral("first.spc - Tonvex"));
        QVERIFY(!engine.isPlaying());
        button(window, "play")->click();
        QVERIFY(engine.isPlaying());

        window.openFile(systemName(path(QStringLiteral("second.spc"))));
        QVERIFY(!engine.isPlaying());
        QCOMPARE(window.windowTitle(), QStringLiteral("second.spc - Tonvex"));
        // Opening another file ends the music but keeps the output open, so stopping and closing
        // stay two different states.
        QVERIFY(engine.outputState() == OutputState::Open);
        button(window, "play")->click();
        QVERIFY(engine.isPlaying());
    }

    // A failed load changes nothing: the old music goes on, the title keeps its name, and the
    // buttons still work on it.
    void failedOpenChangesNothing() {
        PlayerDialog window;
        Engine& engine = attach(window);
        window.show();
        window.openFile(systemName(path(QStringLiteral("first.spc"))));
        button(window, "play")->click();
        QVERIFY(engine.isPlaying());

        QString message;
        int buttons = 0;
        // Must come before openFile(), which does not return until the modal box has been
        // answered.
        whenMessageBox(message, buttons);
        const QString missing = path(QStringLiteral("missing.spc"));
        window.openFile(systemName(missing));
        QCOMPARE(message, QStringLiteral("Unable to load SPC file :\n") + missing);
        QCOMPARE(buttons, int(QMessageBox::Ok));
        QCOMPARE(window.windowTitle(), QStringLiteral("first.spc - Tonvex"));
        QVERIFY(engine.fileLoaded());
        QVERIFY(engine.isPlaying());
        // Pausing has an effect only if the buttons still act on the song that was playing before
        // the failed load.
        button(window, "pause")->click();
        QVERIFY(!engine.isPlaying());
    }

    void enterPressesPlay() {
        PlayerDialog window;
        Engine& engine = attach(window);
        window.show();
        window.openFile(systemName(path(QStringLiteral("first.spc"))));
        window.initialise();
        // The key goes to the window, not to a button, and the music must be playing afterwards
        // whatever initialise() has already started.
        QTest::keyClick(&window, Qt::Key_Return);
        QVERIFY(engine.isPlaying());
    }

    // Exit, Escape and the close box all end the window; its end closes the audio output.
    void everyWayOutEndsTheWindowAndClosesTheOutput_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("File > Exit") << QStringLiteral("exit");
        QTest::newRow("Escape") << QStringLiteral("escape");
        QTest::newRow("close box") << QStringLiteral("close");
    }
    void everyWayOutEndsTheWindowAndClosesTheOutput() {
        QFETCH(QString, way);
        bool playing = false;
        // Stands outside the block below so that it outlives the window and can still be asked
        // whether it is open once the window is destroyed.
        CountingWaveDevice counting(device_);
        {
            PlayerDialog window;
            Engine& engine = window.controller().engine();
            engine.useWaveDevice(&counting);
            // Loads through the engine directly and does not start the music, so it is run() that
            // has to make it play.
            QVERIFY(engine.openMusicFile(path(QStringLiteral("first.spc")).toStdString(),
                                         ExtensionRule::LastDotOfName));
            // run() blocks until the window ends, so the way out is taken from inside this
            // handler. The play state is read first, because ending the window may change it.
            whenModalNamed(QStringLiteral("player-window"), [&](QWidget* shown) {
                playing = engine.isPlaying();
                if (way == QLatin1String("exit"))
                    command(*static_cast<PlayerDialog*>(shown), "exit")->trigger();
                else if (way == QLatin1String("escape"))
                    QTest::keyClick(shown, Qt::Key_Escape);
                else
                    shown->close();
            });
            window.run();
            QVERIFY(playing);
            QVERIFY(!window.isVisible());
        }
        // Checked after the block, when the window has been destroyed, because the output need not
        // be closed before then.
        QVERIFY(!counting.isOpen());
    }

    void aboutBoxShowsTheIconAndTheName() {
        PlayerDialog window;
        attach(window);
        window.show();
        QString title, text;
        bool hasIcon = false;
        // Takes any message box that comes up. Its contents are copied out before accept(),
        // because trigger() returns only after the box has ended.
        whenModal([](QWidget* shown) { return qobject_cast<QMessageBox*>(shown) != nullptr; },
                  [&](QWidget* shown) {
                      auto* box = qobject_cast<QMessageBox*>(shown);
                      title = box->windowTitle();
                      text = box->text();
                      hasIcon = !box->iconPixmap().isNull();
                      box->accept();
                  });
        command(window, "about")->trigger();
        QCOMPARE(title, QStringLiteral("About Tonvex"));
        QVERIFY(text.contains(QStringLiteral("Tonvex")));
        QVERIFY(hasIcon);
    }
};

int main(int argc, char** argv) {
    return runAppTest<PlayerDialogTest>(argc, argv);
}

#include "player_dialog_test.moc"
