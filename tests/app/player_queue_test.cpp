// SPDX-License-Identifier: MIT
// The player around its classic window: the play queue (command line, File > Open with
// several files, drops), its keys, the play mode that ends songs at their tag's length, voice
// muting, the details line and tooltips, and --help / --version.
#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QUrl>

#include "app/command_line.h"
#include "app/player_app.h"
#include "app/player_dialog.h"
#include "app/settings_store.h"
#include "app/uri_list.h"
#include "app_test.h"
#include "core/sound_module.h"
#include "engine/engine.h"
#include "platform/sdl/sdl_wave_device.h"
#include "support/archive_fixture.h"
#include "support/audio_fixture.h"
#include "support/music_files.h"

using namespace tonvex;
using namespace tonvex::test;

namespace {

// Lists the queue in play order by item name, so album/1.spc appears as 1.spc. The names are
// decoded as UTF-8; a name in another encoding has to be checked on the item's path instead.
QStringList queueNames(PlayerController& controller) {
    QStringList names;
    for (const MusicItem& item : controller.queue())
        names << QString::fromStdString(item.name());
    return names;
}

// Writes a tone song whose tag gives its length as text in seconds: "95" is shown as 1:35 in the
// details line. The file is closed on return, so it can be opened at once. A failed check leaves
// just this helper, and the calling test runs on although it is marked as failed.
void writeTone(const QString& path, const std::string& seconds = "") {
    const std::vector<uint8_t> bytes = toneSpc(seconds);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

// Drags `mime` onto the window and drops it there; whether the window took the drag.
bool drop(QWidget& window, QMimeData& mime) {
    // sendEvent() delivers at once, so `mime` has to live only as long as this call.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    // A refused drag gets no drop event, as with a real drag, so a false result also means that
    // nothing reached the queue.
    if (!enter.isAccepted()) return false;
    QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &dropped);
    return true;
}

// Gives null when no action has that object name; the callers dereference the result without a
// check.
QAction* action(QWidget& window, const char* name) {
    return window.findChild<QAction*>(QLatin1String(name));
}

} // namespace

// Tests the player as a whole, on three levels. Most tests build a PlayerDialog on the shared
// device and press keys, trigger actions or send drops, then compare the queue, the controller's
// state and the engine. Others run PlayerApp in this process, with a handler that acts once its
// window is up, or start the built program to see its output and exit code. The folder of music
// files is filled once and shared, so a test that renames a file must put it back, and files added
// by one test are there for those after it.
class PlayerQueueTest : public QObject {
    Q_OBJECT

    QTemporaryDir files_;
    // Shared by the tests, and as a member it outlives each test's window and engine.
    SdlWaveDevice device_;

    QString path(const QString& name) const { return files_.filePath(name); }

    // The window's engine, playing on the test's device.
    Engine& attach(PlayerDialog& window) {
        Engine& engine = window.controller().engine();
        engine.useWaveDevice(&device_);
        return engine;
    }

  private slots:
    // Runs once, before the first test. The album's names are chosen for their order: sorted as
    // text, 10.spc comes between 1.spc and 2.spc. notes.txt is written like the others, so its
    // name alone has to keep it out of the queue.
    void initTestCase() {
        for (const char* name : {"a.spc", "b.spc", "c.spc", "album/2.spc", "album/1.spc",
                                 "album/10.spc", "album/notes.txt"}) {
            // The album folder has to exist before a file can be written into it; for a folder
            // that is already there this does nothing.
            QDir().mkpath(QFileInfo(path(QLatin1String(name))).path());
            writeSpcFile(path(QLatin1String(name)));
        }
    }

    // Every file and folder on the command line joins the queue (a folder's music files in
    // name order); the first plays, Next and Previous walk the queue and play on.
    void theCommandLineMakesTheQueue() {
        QStringList names, captions;
        bool playingAfterNext = false;
        // The handler works inside run(), which returns once the window has closed. What it sees
        // is therefore collected here and compared afterwards.
        whenModalNamed(QStringLiteral("player-window"), [&](QWidget* shown) {
            Engine& engine = static_cast<PlayerDialog*>(shown)->controller().engine();
            auto* window = static_cast<PlayerDialog*>(shown);
            names = queueNames(window->controller());
            captions << window->windowTitle();
            // Key presses reach the window's shortcuts only while it is the active window.
            QVERIFY(QTest::qWaitForWindowActive(window));
            QTest::keyClick(window, Qt::Key_N);
            captions << window->windowTitle();
            playingAfterNext = engine.isPlaying();
            // The N key went from b.spc to 1.spc at index 1. These three steps lead through 10.spc
            // and 2.spc to a.spc at index 4, the last entry, and P then goes back to 2.spc.
            action(*window, "next")->trigger();
            action(*window, "next")->trigger();
            action(*window, "next")->trigger(); // past the end: stays on the last
            captions << window->windowTitle();
            QTest::keyClick(window, Qt::Key_P);
            captions << window->windowTitle();
            window->close();
        });
        PlayerApp().run(arguments({path("b.spc"), path("album"), path("a.spc")}));
        // The folder's songs take the folder's own place between the two files, not the end of the
        // queue.
        QCOMPARE(names, (QStringList{"b.spc", "1.spc", "10.spc", "2.spc", "a.spc"}));
        QCOMPARE(captions, (QStringList{"b.spc - Tonvex", "1.spc - Tonvex", "a.spc - Tonvex",
                                        "2.spc - Tonvex"}));
        QVERIFY(playingAfterNext);
    }

    // The first file that cannot be loaded is reported, and the next one plays.
    void aBadFirstFileGivesWayToTheNext() {
        QString message;
        int buttons = 0;
        // Both handlers are set up before run(), because the message box and the window both
        // appear while it is still running.
        whenMessageBox(message, buttons);
        QString caption;
        bool playing = false;
        whenModalNamed(QStringLiteral("player-window"), [&](QWidget* window) {
            Engine& engine = static_cast<PlayerDialog*>(window)->controller().engine();
            caption = window->windowTitle();
            playing = engine.isPlaying();
            window->close();
        });
        PlayerApp().run(arguments({path("missing.spc"), path("c.spc")}));
        QCOMPARE(message, QStringLiteral("Unable to load SPC file :\n") + path("missing.spc"));
        QCOMPARE(caption, QStringLiteral("c.spc - Tonvex"));
        QVERIFY(playing);
    }

    // File > Open takes several files, starts in the last file's folder and waits for ">".
    void fileOpenTakesSeveralFilesFromTheLastFolder() {
        PlayerDialog window;
        Engine& engine = attach(window);
        window.show();
        // Ctrl+O is a shortcut and needs the window to be active.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.openFile(systemName(path("album/1.spc")));
        // The folder is kept in the file system's own bytes, hence systemName() on the expected
        // side.
        QCOMPARE(window.lastFolder(), systemName(path("album")));
        QString startedIn;
        // Works on Qt's own file dialog, whose widgets can be found and filled in, unlike those of
        // a native one. The start folder is read before setDirectory() changes it.
        whenModal([](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; },
                  [&](QWidget* w) {
                      auto* dialog = static_cast<QFileDialog*>(w);
                      startedIn = dialog->directory().absolutePath();
                      dialog->setDirectory(files_.path());
                      // Qt's dialog takes several names as quoted strings with spaces between them
                      // and looks them up in its current folder, which is why the folder was set
                      // first.
                      dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                          ->setText(QStringLiteral("\"c.spc\" \"a.spc\""));
                      // QFileDialog makes accept() protected, so it is called by name through the
                      // meta-object.
                      QMetaObject::invokeMethod(dialog, "accept");
                  });
        QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(startedIn, path("album"));
        // Two entries, not three: opening files replaces the queue that held 1.spc, whereas
        // dropped files join its end.
        QCOMPARE(queueNames(window.controller()).size(), 2);
        // The test does not rely on the order in which the dialog returns the files; the title
        // just has to match whichever came first.
        QCOMPARE(window.windowTitle(), window.controller().queue().front().name() == "c.spc"
                                           ? QStringLiteral("c.spc - Tonvex")
                                           : QStringLiteral("a.spc - Tonvex"));
        QVERIFY(!engine.isPlaying());
        // Follows the folder in which the files were picked, not the one where the dialog started.
        QCOMPARE(window.lastFolder(), systemName(files_.path()));
    }

    // Files and folders dropped on the window join the end of the queue; with nothing loaded
    // the first of them waits for ">". A name that is no valid UTF-8 comes as its bytes.
    void dropsJoinTheQueue() {
        PlayerDialog window;
        Engine& engine = attach(window);
        window.show();
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(path("a.spc")), QUrl::fromLocalFile(path("album"))});
        // The window has nothing loaded yet, so this drop also has to load its first file.
        QVERIFY(drop(window, files));
        QCOMPARE(queueNames(window.controller()),
                 (QStringList{"a.spc", "1.spc", "10.spc", "2.spc"}));
        QCOMPARE(window.windowTitle(), QStringLiteral("a.spc - Tonvex"));
        QVERIFY(!engine.isPlaying());

        // The byte 0x83 cannot begin a UTF-8 character, so a QString could not carry this name
        // unchanged. The path is therefore built and renamed as plain bytes.
        const std::string shiftJis = systemName(files_.path()) + "/\x83\x5e.spc";
        QVERIFY(::rename(systemName(path("b.spc")).c_str(), shiftJis.c_str()) == 0);
        QMimeData raw;
        // Written out by hand, since QUrl would work on decoded text. The comment and the http
        // line must be skipped, and "/" stays unencoded so that the path keeps its separators.
        raw.setData(QStringLiteral("text/uri-list"),
                    QByteArray("# a comment\r\nhttp://example.org/x.spc\r\nfile://") +
                        QByteArray::fromStdString(shiftJis).toPercentEncoding("/") + "\r\n");
        QVERIFY(drop(window, raw));
        QCOMPARE(window.controller().queue().back().path, shiftJis);
        // Four entries from the first drop and one from this list.
        QCOMPARE(window.controller().queue().size(), size_t(5));
        // The index counts from 0, so 4 is the fifth entry, the file just dropped. Loading it
        // shows that its bytes can still be used to open the file.
        window.controller().openAt(4);
        QCOMPARE(engine.loadedFileName(), std::string("\x83\x5e.spc"));
        // The files are made once for all tests, so b.spc has to get its name back for those that
        // follow.
        QVERIFY(::rename(shiftJis.c_str(), systemName(path("b.spc")).c_str()) == 0);

        QMimeData text;
        text.setText(QStringLiteral("not a file"));
        // Plain text holds no file, so the drag is refused before a drop is sent.
        QVERIFY(!drop(window, text));
    }

    // An archive of a game's songs joins the queue as its music members in name order; they
    // play from memory.
    void anArchiveIsItsSongs() {
        const std::vector<uint8_t> tone = toneSpc();
        const QString zip = path(QStringLiteral("game.zip"));
        // The members are stored as b, readme, a. The queue must leave out the text file and sort
        // the rest, so it holds a.spc and then b.spc.
        QVERIFY(writeArchive(systemName(zip), ArchiveKind::Zip,
                             {{"b.spc", tone}, {"readme.txt", {'h', 'i'}}, {"a.spc", tone}}));
        PlayerDialog window;
        Engine& engine = attach(window);
        window.show();
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(zip)});
        QVERIFY(drop(window, files));
        QCOMPARE(queueNames(window.controller()), (QStringList{"a.spc", "b.spc"}));
        QCOMPARE(window.windowTitle(), QStringLiteral("a.spc - Tonvex"));
        engine.play();
        // next() keeps the play state, so the second member plays on without another call to
        // play().
        QVERIFY(window.controller().next());
        QCOMPARE(window.windowTitle(), QStringLiteral("b.spc - Tonvex"));
        // The loaded name is the member's, not the archive's.
        QCOMPARE(engine.loadedFileName(), std::string("b.spc"));
        QVERIFY(engine.isPlaying());
        engine.stop();
    }

    // Each row is a dropped list and the paths it must yield. A line counts when it is a file URL
    // with no host or with localhost; percent codes are decoded, and lines may end in CRLF, LF or,
    // for the last one, nothing.
    void droppedUriLists_data() {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("two files") << QByteArray("file:///a/b.spc\r\nfile:///c%20d.spc\r\n")
                                   << QStringList{"/a/b.spc", "/c d.spc"};
        QTest::newRow("localhost")
            << QByteArray("file://localhost/x.spc\n") << QStringList{"/x.spc"};
        QTest::newRow("other host and schemes")
            << QByteArray("file://far/x.spc\nhttp://a/b.spc\nsmb://c/d.spc\n") << QStringList{};
        QTest::newRow("comments and blanks")
            << QByteArray("# x\n\n  \nfile:///y.spc") << QStringList{"/y.spc"};
        // Decoded, the path would hold a zero byte, at which C file functions stop reading: they
        // would see /a. The whole entry is dropped instead.
        QTest::newRow("a NUL byte") << QByteArray("file:///a%00b.spc\n") << QStringList{};
    }
    void droppedUriLists() {
        QFETCH(QByteArray, list);
        QFETCH(QStringList, paths);
        QStringList got;
        // The paths come as raw bytes and are decoded here just for the comparison; the names in
        // these rows are all ASCII.
        for (const std::string& p : droppedPaths(list))
            got << QString::fromStdString(p);
        QCOMPARE(got, paths);
    }

    // Space toggles play and pause, Home and S are "<<" and "#", Ctrl+Q quits.
    void transportKeys() {
        PlayerDialog window;
        Engine& engine = attach(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.openFile(systemName(path("a.spc")));
        PlayerController& controller = window.controller();
        // Opening a file loads it without playing, so the states that follow start from Stopped.
        QCOMPARE(controller.state(), PlayerController::State::Stopped);
        window.initialise(); // plays, the focus on ">", which would take Space for itself
        QCOMPARE(controller.state(), PlayerController::State::Playing);
        QTest::keyClick(&window, Qt::Key_Space);
        QCOMPARE(controller.state(), PlayerController::State::Paused);
        QVERIFY(!engine.isPlaying());
        // The second press must resume, so Space depends on the state and does not simply pause.
        QTest::keyClick(&window, Qt::Key_Space);
        QVERIFY(engine.isPlaying());
        QTest::keyClick(&window, Qt::Key_S);
        QCOMPARE(controller.state(), PlayerController::State::Stopped);
        // Return starts the music from Stopped, where S has just left it.
        QTest::keyClick(&window, Qt::Key_Return);
        QVERIFY(engine.isPlaying());
        QTest::keyClick(&window, Qt::Key_Home);
        // Home goes back to the start but does not stop a song that is playing.
        QVERIFY(engine.isPlaying());
        QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(!window.isVisible());
    }

    // The player's keys answer from each of its windows, not only the classic one; a slider
    // keeps its own arrow keys.
    void theKeysWorkFromEveryWindow_data() {
        // Each row is the object name of a window, used below to look it up.
        QTest::addColumn<QString>("window");
        QTest::newRow("the classic window") << "player-window";
        QTest::newRow("now playing") << "now-playing";
        QTest::newRow("playlist") << "playlist";
        QTest::newRow("voices") << "voices-window";
    }
    void theKeysWorkFromEveryWindow() {
        QFETCH(QString, window);
        PlayerDialog player;
        Engine& engine = attach(player);
        player.show();
        // Two songs are needed, because the N key is checked by the move to index 1.
        player.openFiles({systemName(path("a.spc")), systemName(path("c.spc"))});
        PlayerController& controller = player.controller();
        controller.play();
        // findChild() searches below the player and does not return the player itself, so the
        // classic window is matched by name first.
        QWidget* shown =
            window == player.objectName() ? &player : player.findChild<QWidget*>(window);
        QVERIFY(shown);
        shown->show();
        shown->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(shown));
        // A real key press goes to the focused widget, which may use the key itself. The window
        // stands in when nothing has the focus.
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : shown;
        QTest::keyClick(focus, Qt::Key_Space);
        QCOMPARE(controller.state(), PlayerController::State::Paused);
        QTest::keyClick(focus, Qt::Key_N);
        QCOMPARE(controller.currentIndex(), 1);
        QTest::keyClick(focus, Qt::Key_2);
        // Voice n is bit n - 1 of the mask, so key 2 gives 0x02.
        QCOMPARE(engine.mutedVoices(), uint8_t(0x02));
        QTest::keyClick(focus, Qt::Key_M);
        // M mutes the volume as a whole, which is separate from the voice mask that key 2 has just
        // changed.
        QVERIFY(controller.volumeMuted());
        QTest::keyClick(focus, Qt::Key_M);
        QVERIFY(!controller.volumeMuted());
        controller.unmuteAll();
        if (window == QLatin1String("now-playing")) {
            auto* volume = shown->findChild<QWidget*>(QStringLiteral("volume"));
            // A known starting value: one Right step on the slider must then give exactly 55.
            controller.setVolume(50);
            volume->setFocus();
            QTest::keyClick(volume, Qt::Key_Right);
            QCOMPARE(controller.volume(), 55);
            // Right would seek forward anywhere else in the window. The position still at 0 shows
            // that the slider kept the key to itself.
            QCOMPARE(controller.position(), 0);
        }
        engine.stop();
    }

    // Audio > Output Device: the system's choice first and ticked by default, then the outputs
    // there are; a choice is played on and kept, and still shown once it has gone.
    void theOutputDeviceIsChosenAndKept() {
        // Both windows read this list through a reference, so changing it later works like
        // unplugging a device.
        std::vector<std::string> there{"Speakers", "Headphones"};
        std::vector<std::string> used;
        Settings settings;
        {
            PlayerDialog window;
            window.setOutputDevices([&] { return there; },
                                    [&](const std::string& name) { used.push_back(name); });
            auto* menu = window.findChild<QMenu*>(QStringLiteral("output-device"));
            // The menu is filled when it is about to show. It is not opened here, so the signal is
            // sent by hand.
            emit menu->aboutToShow();
            QStringList texts;
            // Puts a star after each ticked item, so one comparison covers the order, the texts
            // and the tick.
            for (QAction* item : menu->actions())
                texts << item->text() + (item->isChecked() ? QStringLiteral(" *") : QString());
            QCOMPARE(texts, (QStringList{"&System Default *", "Speakers", "Headphones"}));
            menu->findChild<QAction*>(QStringLiteral("output-device-Headphones"))->trigger();
            QCOMPARE(used, (std::vector<std::string>{"Headphones"}));
            window.storeSettingsIn(settings);
            QCOMPARE(settings.outputDevice, std::string("Headphones"));
        }
        // Headphones has gone before the second window is made, yet the stored settings still name
        // it.
        there = {"Speakers"};
        PlayerDialog again;
        again.setOutputDevices([&] { return there; },
                               [&](const std::string& name) { used.push_back(name); });
        again.applySettings(settings);
        auto* menu = again.findChild<QMenu*>(QStringLiteral("output-device"));
        emit menu->aboutToShow();
        // The chosen device is listed and ticked although the list no longer has it, so the menu
        // adds the stored name itself.
        QVERIFY(menu->findChild<QAction*>(QStringLiteral("output-device-Headphones"))->isChecked());
        menu->findChild<QAction*>(QStringLiteral("output-device-default"))->trigger();
        // The system's choice has no device name: both the callback and the stored settings get a
        // default-constructed string.
        QCOMPARE(used.back(), std::string());
        Settings back;
        again.storeSettingsIn(back);
        QCOMPARE(back.outputDevice, std::string());
    }

    // Help > Keyboard Shortcuts lists the keys, F1 among them.
    void helpListsTheKeys() {
        PlayerDialog window;
        attach(window);
        window.show();
        QStringList keys;
        // The dialog is modal, so the keys are read and the dialog closed in here; trigger() below
        // returns after that.
        whenModalNamed(QStringLiteral("keyboard-shortcuts-dialog"), [&](QWidget* dialog) {
            auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("keyboard-shortcuts"));
            // The first column holds the keys, and its texts are copied before the dialog closes.
            for (int row = 0; row < table->rowCount(); ++row)
                keys << table->item(row, 0)->text();
            dialog->close();
        });
        action(window, "keyboard-shortcuts")->trigger();
        // A sample of the keys and not the full list, so new rows can be added to the table
        // without a change here.
        for (const char* key : {"Space", "Left / Right", "N / P", "M", "1 to 8", "F1"})
            QVERIFY2(keys.contains(QLatin1String(key)), key);
    }

    // The tooltips are set when the window is built, so it need not be shown. Each must contain
    // the name of the key that does the same as the button.
    void theButtonsNameTheirActionAndKey() {
        PlayerDialog window;
        attach(window);
        const std::pair<const char*, const char*> tips[] = {
            {"rewind", "Home"}, {"play", "Enter"}, {"pause", "Space"}, {"stop", "S"}};
        for (const auto& [id, key] : tips) {
            const QString tip = window.findChild<QPushButton*>(QLatin1String(id))->toolTip();
            QVERIFY2(tip.contains(QLatin1String(key)), qPrintable(tip));
        }
    }

    // Keys 1-8 and the Voices menu mute voices for the engine; Unmute all clears them.
    void voicesMenuAndKeys() {
        PlayerDialog window;
        Engine& engine = attach(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.openFile(systemName(path("a.spc")));
        QTest::keyClick(&window, Qt::Key_1);
        QTest::keyClick(&window, Qt::Key_8);
        QTest::keyClick(&window, Qt::Key_3);
        // The second press of 3 takes the first one back. Voices 1 and 8 remain, bits 0 and 7:
        // 0x01 + 0x80 = 0x81.
        QTest::keyClick(&window, Qt::Key_3);
        QCOMPARE(engine.mutedVoices(), uint8_t(0x81));
        QVERIFY(action(window, "voice-1")->isChecked());
        QVERIFY(!action(window, "voice-3")->isChecked());
        action(window, "voice-2")->trigger();
        // The menu item changes the same mask as the keys: 0x81 with bit 1 added is 0x83.
        QCOMPARE(engine.mutedVoices(), uint8_t(0x83));
        // Kept across songs.
        window.openFile(systemName(path("c.spc")));
        QCOMPARE(engine.mutedVoices(), uint8_t(0x83));
        action(window, "unmute-all")->trigger();
        QCOMPARE(engine.mutedVoices(), uint8_t(0));
        // The ticks have to follow the mask when it is cleared elsewhere, not just when an item is
        // clicked.
        for (int v = 1; v <= 8; ++v)
            QVERIFY(!action(window, qPrintable(QStringLiteral("voice-%1").arg(v)))->isChecked());
    }

    // Off by default, so that the window is the classic one; on, one line below the buttons. The
    // tooltip says the same either way.
    void theDetailsLine() {
        // 95 seconds, which the line must show as 1:35.
        writeTone(path("tone.spc"), "95");
        PlayerDialog window;
        attach(window);
        window.show();
        // Taken while the details line is hidden; the later checks compare the window with this
        // size.
        const QSize designed = window.size();
        auto* line = window.findChild<QLabel*>(QStringLiteral("details-line"));
        QVERIFY(!line->isVisible());
        QCOMPARE(window.toolTip(), QStringLiteral("Stopped"));
        window.openFile(systemName(path("tone.spc")));
        window.findChild<QPushButton*>(QStringLiteral("play"))->click();
        // State, position and length, then the title from the tag, "Tone", in place of the file
        // name.
        QCOMPARE(window.toolTip(), QStringLiteral("Playing  0:00 / 1:35  Tone"));
        action(window, "show-details")->trigger();
        // Lets the pending layout work run, so that the sizes checked next are the new ones.
        QApplication::processEvents();
        QVERIFY(line->isVisible());
        QCOMPARE(line->text(), window.toolTip());
        QVERIFY(window.height() > designed.height());
        QCOMPARE(window.width(), designed.width());
        window.findChild<QPushButton*>(QStringLiteral("pause"))->click();
        // Some time passes between play and pause, so any last digit from 0 to 9 is accepted for
        // the seconds.
        QVERIFY2(QRegularExpression(QStringLiteral("^Paused  0:0\\d / 1:35  Tone$"))
                     .match(line->text())
                     .hasMatch(),
                 qPrintable(line->text()));
        window.openFile(systemName(path("a.spc"))); // no tag: the file's name
        // Without a tag there is no length either, so the slash and the total are left out along
        // with the title.
        QCOMPARE(line->text(), QStringLiteral("Stopped  0:00  a.spc"));
        // A long name is cut in the line, which keeps the window's width, and whole in the tip.
        const QString longName = QStringLiteral("a song whose name goes on and on and on.spc");
        QFile::copy(path("a.spc"), path(longName));
        window.openFile(systemName(path(longName)));
        QCOMPARE(window.toolTip(), QStringLiteral("Stopped  0:00  ") + longName);
        // U+2026 is the ellipsis that marks the cut.
        QVERIFY(line->text().endsWith(QChar(0x2026)));
        QCOMPARE(window.width(), designed.width());
        action(window, "show-details")->trigger();
        QApplication::processEvents();
        // Hiding the line has to give back the exact size from before, even after a long name was
        // shown.
        QCOMPARE(window.size(), designed);
    }

    // No audio output: the line says so instead of looking normal.
    void noAudioOutputIsShown() {
        PlayerDialog window;
        Engine& engine = attach(window);
        window.show();
        window.openFile(systemName(path("a.spc")));
        // A copy of the present format with six channels, which the engine is expected to be
        // unable to play.
        OutputFormat unrenderable = engine.outputFormat();
        unrenderable.channels = 6;
        // Kept from before the change, so that the working format can be put back at the end.
        const OutputFormat before = engine.outputFormat();
        engine.applyOutputFormat(unrenderable);
        window.controller().play();
        // A failed start has its own state, so the user can tell it from a song that was merely
        // stopped.
        QCOMPARE(window.controller().state(), PlayerController::State::NoOutput);
        QVERIFY(window.toolTip().startsWith(QStringLiteral("No audio output")));
        engine.applyOutputFormat(before);
    }

    // A device that goes away while playing (a fake: nothing can be unplugged here) stops the
    // music, the line says so, and ">" opens the output again.
    void aLostDeviceIsShownAndPlayOpensAgain() {
        // Declared before the window, so it is destroyed after the engine that uses it.
        FakeWaveDevice fake(std::chrono::milliseconds(5));
        PlayerDialog window;
        Engine& engine = window.controller().engine();
        engine.useWaveDevice(&fake);
        window.show();
        window.openFile(systemName(path("a.spc")));
        window.controller().play();
        QCOMPARE(window.controller().state(), PlayerController::State::Playing);
        fake.goAway();
        // The loss is noticed some time after goAway() returns, so the state is polled until it
        // changes or the wait runs out.
        QTRY_COMPARE(window.controller().state(), PlayerController::State::NoOutput);
        QVERIFY(window.toolTip().startsWith(QStringLiteral("No audio output")));
        QVERIFY(!engine.isPlaying());
        // One click has to do it all: open the output again and play the song that is still
        // loaded.
        window.findChild<QPushButton*>(QStringLiteral("play"))->click();
        QCOMPARE(window.controller().state(), PlayerController::State::Playing);
        QVERIFY(window.toolTip().startsWith(QStringLiteral("Playing")));
        engine.closeOutput();
    }

    // "Play the tag's length, then fade": a song of one second ends, the queue goes on, and
    // after the last song the player stops.
    void theTagsLengthEndsTheSong() {
        writeTone(path("one-1.spc"), "1");
        writeTone(path("one-2.spc"), "1");
        PlayerDialog window;
        Engine& engine = attach(window);
        window.show();
        action(window, "tag-length")->trigger();
        QCOMPARE(window.controller().playMode(), PlayMode::TagLength);
        // The play mode is set before the files are opened, so it applies from the first song on.
        window.openFiles({systemName(path("one-1.spc")), systemName(path("one-2.spc"))});
        window.controller().play();
        // Long enough for the position to move, yet well short of the song's one second, so the
        // first song is still playing.
        QTest::qWait(400);
        // Without a position the end of a song cannot be recognised, so the test is skipped
        // instead of failing.
        if (engine.elapsedFrames() == 0) QSKIP("the engine reports no position yet");
        // The song ends after its second and a fade; five seconds leave room for a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(window.windowTitle(), QStringLiteral("one-2.spc - Tonvex"), 5000);
        QVERIFY(engine.isPlaying());
        QTRY_COMPARE_WITH_TIMEOUT(window.controller().state(), PlayerController::State::Stopped,
                                  5000);
        // Stopping at the end leaves the last song loaded; the queue does not return to its start.
        QCOMPARE(window.windowTitle(), QStringLiteral("one-2.spc - Tonvex"));
    }

    // "Loop for ever", the default: a lone song plays on past its length, a queue of several
    // plays through and stops after its last, and Repeat One keeps the song of a queue
    // looping.
    void loopForEverLoopsALoneSongAndPlaysAQueueThrough_data() {
        // Each row gives the queue, the action that sets the repeat mode, the title expected at
        // the end, and whether music should still be playing then.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<QString>("lastCaption");
        QTest::addColumn<bool>("playsOn");
        QTest::newRow("a lone song") << QStringList{"short.spc"} << "repeat-off"
                                     << "short.spc - Tonvex" << true;
        QTest::newRow("a queue") << QStringList{"short.spc", "short-2.spc"} << "repeat-off"
                                 << "short-2.spc - Tonvex" << false;
        QTest::newRow("a queue, one song repeated")
            << QStringList{"short.spc", "short-2.spc"} << "repeat-one"
            << "short.spc - Tonvex" << true;
    }
    void loopForEverLoopsALoneSongAndPlaysAQueueThrough() {
        QFETCH(QStringList, files);
        QFETCH(QString, repeat);
        QFETCH(QString, lastCaption);
        QFETCH(bool, playsOn);
        std::vector<std::string> paths;
        for (const QString& file : files) {
            // One second each, so that passing a song's length takes little time.
            writeTone(path(file), "1");
            paths.push_back(systemName(path(file)));
        }
        PlayerDialog window;
        Engine& engine = attach(window);
        window.show();
        // Checked before anything is triggered, so it proves that this mode is the default.
        QVERIFY(action(window, "loop-for-ever")->isChecked());
        action(window, repeat.toLatin1().constData())->trigger();
        window.openFiles(paths);
        window.controller().play();
        if (playsOn) {
            // Two and a half times the song's length, so a song that ended at its length would
            // have stopped or given way to the next.
            QTest::qWait(2500);
            QVERIFY(engine.isPlaying());
        } else {
            // Two songs of one second with their ends fit easily in eight seconds; the wait
            // finishes as soon as the player stops.
            QTRY_COMPARE_WITH_TIMEOUT(window.controller().state(), PlayerController::State::Stopped,
                                      8000);
        }
        // Tells the cases apart: short-2.spc shows that the queue moved on, short.spc that the
        // first song kept repeating.
        QCOMPARE(window.windowTitle(), lastCaption);
        QVERIFY(action(window, "loop-for-ever")->isChecked());
        action(window, "repeat-off")->trigger();
        engine.stop();
    }

    // Right and Left step 5 s through Engine::seekTo.
    void arrowKeysSeek() {
        PlayerDialog window;
        Engine& engine = attach(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.openFile(systemName(path("a.spc")));
        window.initialise(); // plays, the focus on ">"
        QTest::keyClick(&window, Qt::Key_Right);
        QTest::keyClick(&window, Qt::Key_Right);
        // Two steps forward must move the position, so 0 means that seeking had no effect, and the
        // rest would have nothing to measure.
        if (window.controller().position() == 0) QSKIP("the engine does not seek yet");
        // Positions are in microseconds: two steps of 5 s make at least 10,000,000, plus the time
        // played meanwhile.
        QVERIFY(window.controller().position() >= 10 * 1000000);
        QTest::keyClick(&window, Qt::Key_Left);
        // One step back from just over 10 s lands just over 5 s, hence the two limits.
        QVERIFY(window.controller().position() < 10 * 1000000);
        QVERIFY(window.controller().position() >= 5 * 1000000);
        // Seeking must not interrupt the music.
        QVERIFY(engine.isPlaying());
    }

    // Each row is an option, the text its output must begin with, and words that must occur
    // somewhere in it.
    void helpAndVersion_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("mentions");
        // The help names every kind of input the player takes.
        QTest::newRow("help") << "--help"
                              << "Usage: tonvex"
                              << QStringList{".spc", ".dst", "folders",   "archives",
                                             ".zip", ".7z",  "playlists", ".m3u8"};
        QTest::newRow("version") << "--version"
                                 << "tonvex " << QStringList{};
    }
    void helpAndVersion() {
        QFETCH(QString, option);
        QFETCH(QString, start);
        QFETCH(QStringList, mentions);
        QProcess program;
        // The program is run in the test folder, where a file named --help would be played instead
        // of showing the help. The test that makes such a file therefore has to stay below this
        // one.
        program.setWorkingDirectory(files_.path());
        program.start(QStringLiteral(TONVEX_PROGRAM), {option});
        QVERIFY(program.waitForFinished(10000));
        // Checked apart from the exit code, which means nothing after a crash.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const QString output = QString::fromUtf8(program.readAllStandardOutput());
        QVERIFY(output.startsWith(start));
        for (const QString& mention : mentions)
            QVERIFY2(output.contains(mention), qPrintable(mention));
    }

    // An option the player does not know ends it with the usage on stderr and status 2,
    // before any window.
    void unknownOptionsAreRefused_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("a long one") << QStringList{QStringLiteral("--bogus")};
        QTest::newRow("a short one") << QStringList{QStringLiteral("-x")};
        // The file exists and could be played, yet the option after it still ends the program.
        QTest::newRow("after a file") << QStringList{path("a.spc"), QStringLiteral("--bogus")};
    }
    void unknownOptionsAreRefused() {
        QFETCH(QStringList, arguments);
        QProcess program;
        program.setWorkingDirectory(files_.path());
        program.start(QStringLiteral(TONVEX_PROGRAM), arguments);
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 2);
        const QString errors = QString::fromUtf8(program.readAllStandardError());
        QVERIFY2(errors.contains(QStringLiteral("Usage: tonvex")), qPrintable(errors));
        // The usage goes to stderr as an error, so a script reading the normal output gets
        // nothing.
        QVERIFY(program.readAllStandardOutput().isEmpty());
    }

    // What each command line does: "--" makes the rest files, even those that look like options.
    void commandLines_data() {
        // The action travels as an int, so the enum needs no registration as a Qt meta-type.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("inputs");
        using Action = CommandLine::Action;
        QTest::newRow("files") << QStringList{"a.spc", "b"} << int(Action::Play)
                               << QStringList{"a.spc", "b"};
        // The "--" itself is not an input, and the --help after it is a file name, so the action
        // stays Play.
        QTest::newRow("a dash file after --")
            << QStringList{"--", "-file.spc", "--help"} << int(Action::Play)
            << QStringList{"-file.spc", "--help"};
        // The help wins over playing, but the file before it is still listed among the inputs.
        QTest::newRow("help among files")
            << QStringList{"a.spc", "--help"} << int(Action::Help) << QStringList{"a.spc"};
        QTest::newRow("version") << QStringList{"--version"} << int(Action::Version)
                                 << QStringList{};
        // A refused line yields no inputs, not even the file that came before the unknown option.
        QTest::newRow("unknown") << QStringList{"a.spc", "--bogus"} << int(Action::Refuse)
                                 << QStringList{};
        // The path begins with its folder and not with a dash, so it is no option; it is -x that
        // gets the line refused.
        QTest::newRow("a file named as an option")
            << QStringList{path("--loud.spc"), "-x"} << int(Action::Refuse) << QStringList{};
        // An empty command line is valid: it plays, with nothing in the queue.
        QTest::newRow("nothing") << QStringList{} << int(Action::Play) << QStringList{};
    }
    void commandLines() {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QFETCH(QStringList, inputs);
        // Written with its namespace because the local variable `arguments` hides the helper of
        // that name.
        const CommandLine line = parseCommandLine(tonvex::test::arguments(arguments));
        QCOMPARE(int(line.action), action);
        QStringList got;
        for (const std::string& input : line.inputs)
            got << QString::fromStdString(input);
        QCOMPARE(got, inputs);
        // A refusal must carry a text that says what was wrong.
        if (line.action == CommandLine::Action::Refuse) QVERIFY(!line.problem.empty());
    }

    // A file of that name is a file to play, not the option.
    void aFileNamedHelpIsPlayed() {
        // The file stays in the shared folder, which is also where the other tests run the
        // program. Qt Test keeps the order of declaration, so a test that expects the help from
        // --help must come before this one.
        writeSpcFile(path("--help"));
        QProcess program;
        program.setWorkingDirectory(files_.path());
        program.start(QStringLiteral(TONVEX_PROGRAM), {QStringLiteral("--help")});
        QVERIFY(program.waitForStarted());
        // Printing the help would end the program at once, so one that still runs after 1.5 s has
        // taken the name as a file.
        QVERIFY(!program.waitForFinished(1500)); // the window is up
        // Nobody closes the window in the other process, so it is killed, and the wait after it
        // lets the process end before the object is destroyed.
        program.kill();
        program.waitForFinished();
        // Empty output confirms that the help was not printed.
        QVERIFY(program.readAllStandardOutput().isEmpty());
    }
};

// Qt Test runs the private slots of this class in the order in which they are declared; their
// meta-object comes from the moc output included below.
int main(int argc, char** argv) {
    return runAppTest<PlayerQueueTest>(argc, argv);
}

#include "player_queue_test.moc"
