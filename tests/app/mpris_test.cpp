// SPDX-License-Identifier: MIT
// The player as an MPRIS 2 media player: the real program on a session bus of the test's own
// (a dbus-daemon started here), driven by real clients (playerctl, gdbus and dbus-send as
// processes, and a second Qt D-Bus connection that watches the signals). With
// --no-session-bus the same program runs with a bus address that leads nowhere.
#include <functional>

#include <signal.h>

#include <QAction>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include "app/mpris_service.h"
#include "app/player_app.h"
#include "app/player_controller.h"
#include "app/player_dialog.h"
#include "app/playlist_window.h"
#include "app/settings_store.h"
#include "app_test.h"
#include "core/sound_module.h"
#include "engine/engine.h"
#include "playback/audio_output.h"

using namespace tonvex;
using namespace tonvex::test;

namespace {

constexpr char kPlayerInterface[] = "org.mpris.MediaPlayer2.Player";

// A session bus of the test's own: dbus-daemon on a socket in a temporary folder, configured
// to let anyone own any name and to start no services. Ends with the object.
class PrivateSessionBus {
  public:
    // True only once the daemon has printed the address it listens on, so clients can connect as
    // soon as this returns. A folder or file that cannot be made, a daemon that does not start,
    // ten seconds of silence and an empty address all give false.
    bool start() {
        if (!folder_.isValid()) return false;
        const QString config = folder_.filePath(QStringLiteral("session.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) return false;
        // With `unix:dir` the daemon picks the socket's name inside the folder itself. That is why
        // the address is read back from its output and not put together here.
        file.write(QStringLiteral(
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                       "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                       "busconfig.dtd\">\n"
                       "<busconfig>\n"
                       "  <type>session</type>\n"
                       "  <listen>unix:dir=%1</listen>\n"
                       "  <auth>EXTERNAL</auth>\n"
                       "  <policy context=\"default\">\n"
                       "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                       "    <allow eavesdrop=\"true\"/>\n"
                       "    <allow own=\"*\"/>\n"
                       "  </policy>\n"
                       "</busconfig>\n")
                       .arg(folder_.path())
                       .toUtf8());
        // Closing flushes the text to disk; the daemon reads the file as soon as it starts.
        file.close();
        // --nofork keeps the daemon the direct child of this QProcess, so that the destructor's
        // terminate() reaches it. --print-address=1 writes the address to standard output, which
        // is read below.
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(10000)) return false;
        // Output can arrive in pieces, so the loop waits for a whole line; half an address would
        // be of no use.
        while (!daemon_.canReadLine())
            if (!daemon_.waitForReadyRead(10000)) return false;
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        return !address_.isEmpty();
    }

    // Asks the daemon to end, gives it five seconds, then kills it. The last wait collects a
    // killed process, and returns at once when the daemon has already ended.
    ~PrivateSessionBus() {
        if (daemon_.state() == QProcess::NotRunning) return;
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) daemon_.kill();
        daemon_.waitForFinished(5000);
    }

    QString address() const { return address_; }

  private:
    // Declared before the process and so destroyed after it: the folder with the socket and the
    // configuration stays until the daemon is gone.
    QTemporaryDir folder_;
    QProcess daemon_;
    QString address_;
};

// Points to the bus that main() owns, and is set before the tests run. It stays null with
// --no-session-bus, so only MprisTest may use what reads it, such as SignalWatcher.
PrivateSessionBus* sessionBus = nullptr;

struct ClientResult {
    // Stays at -1 when the client did not start, crashed or ran out of time, so that a comparison
    // with 0 fails in each of these cases.
    int exitCode = -1;
    QString output; // standard output, trimmed
    QString errors;
};

// Runs a bus client to its end while this process's event loop keeps answering its calls.
ClientResult runClient(const QString& program, const QStringList& arguments) {
    QProcess process;
    // The player lives in this same thread. Blocking in waitForFinished() would keep it from
    // answering the client, and the two would wait for each other until the time limit, so a
    // nested event loop does the waiting.
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    // With the loop as its context, the timer goes away together with the loop: a client that ends
    // early leaves no late quit behind.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    process.start(program, arguments);
    loop.exec();
    ClientResult result;
    // A client that is still running is killed and waited for, so that it does not outlive its
    // QProcess. The result says so in `errors` and keeps the exit code of -1.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        result.errors = QStringLiteral("timed out");
        return result;
    }
    // A client that crashed or never started has no exit code worth reporting.
    if (process.exitStatus() == QProcess::NormalExit && process.error() != QProcess::FailedToStart)
        result.exitCode = process.exitCode();
    result.output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    result.errors += QString::fromUtf8(process.readAllStandardError()).trimmed();
    return result;
}

ClientResult playerctl(const QStringList& arguments) {
    // Naming the player keeps playerctl from choosing one by itself when several are on the bus.
    return runClient(QStringLiteral("playerctl"),
                     QStringList{QStringLiteral("--player=tonvex")} + arguments);
}

// gdbus call on the player's object.
ClientResult gdbusCall(const QString& method, const QStringList& arguments = {}) {
    // gdbus reads its arguments as GVariant text. `<0.5>` is a variant that holds a double, and
    // `int64 -1` begins with the type's name, so that the argument does not begin with a dash as
    // an option would.
    return runClient(QStringLiteral("gdbus"),
                     QStringList{QStringLiteral("call"), QStringLiteral("--session"),
                                 QStringLiteral("--dest"), QLatin1String(kMprisServiceName),
                                 QStringLiteral("--object-path"), QLatin1String(kMprisObjectPath),
                                 QStringLiteral("--method"), method} +
                         arguments);
}

// A property as gdbus prints its value, e.g. "<'Playing'>" or "<int64 3500000>".
QString busProperty(const QString& interface, const QString& name) {
    // Get returns one value and gdbus prints replies as tuples, hence the outer brackets and the
    // comma in the expected texts, as in (<true>,). A call that fails gives an empty text here.
    return gdbusCall(QStringLiteral("org.freedesktop.DBus.Properties.Get"), {interface, name})
        .output;
}

QString playerProperty(const char* name) {
    return busProperty(QLatin1String(kPlayerInterface), QLatin1String(name));
}

// Lets the player's event loop run for a moment, so that what a client asked for takes effect.
void settle(int milliseconds = 50) {
    // qWait() runs the event loop while it waits. A plain sleep would stop the player too, since
    // it runs in this thread.
    QTest::qWait(milliseconds);
}

// Watches the player's signals through a connection of its own, as a desktop widget does.
class SignalWatcher : public QObject {
    Q_OBJECT

  public:
    // The connection's name is known to the whole process, so one watcher can exist at a time; the
    // destructor frees the name for the next test's watcher.
    SignalWatcher()
        : connection_(
              QDBusConnection::connectToBus(sessionBus->address(), QStringLiteral("watcher"))) {
        // The empty service name takes signals from any sender. The tests create the watcher
        // before the player is on the bus, and the player may hold an instance name.
        connection_.connect(QString(), QLatin1String(kMprisObjectPath),
                            QStringLiteral("org.freedesktop.DBus.Properties"),
                            QStringLiteral("PropertiesChanged"), this,
                            SLOT(propertiesChanged(QDBusMessage)));
        // The slot's argument has to match the signal's type, a 64-bit integer; the old SLOT()
        // form is what QDBusConnection::connect takes.
        connection_.connect(QString(), QLatin1String(kMprisObjectPath),
                            QLatin1String(kPlayerInterface), QStringLiteral("Seeked"), this,
                            SLOT(seekedTo(qlonglong)));
    }
    ~SignalWatcher() override { QDBusConnection::disconnectFromBus(QStringLiteral("watcher")); }

    bool connected() const { return connection_.isConnected(); }

    // The player properties changed since the last call, later values over earlier ones.
    QVariantMap takeChanges() {
        // Signals reach the slots through the event loop, so it gets 100 ms to deliver those
        // already on their way.
        settle(100);
        QVariantMap all;
        // Oldest first, so that the last value wins: a Volume of 0.3 followed by one of 1.0 leaves
        // 1.0.
        for (const QVariantMap& changes : changes_)
            for (auto it = changes.begin(); it != changes.end(); ++it)
                all.insert(it.key(), it.value());
        changes_.clear();
        return all;
    }
    QList<qlonglong> takeSeeks() {
        settle(100);
        // Hands out the list and leaves an empty one, so that a seek is reported to one call only.
        return std::exchange(seeks_, {});
    }

  private slots:
    void propertiesChanged(const QDBusMessage& message) {
        const QList<QVariant> arguments = message.arguments();
        // The first argument names the interface whose properties changed. The same object carries
        // others, and their changes would disturb the exact comparisons in the tests.
        if (arguments.size() < 2 || arguments[0].toString() != QLatin1String(kPlayerInterface))
            return;
        // The map arrives still packed as a QDBusArgument inside the variant, so toMap() would not
        // unpack it; qdbus_cast does.
        changes_.append(qdbus_cast<QVariantMap>(arguments[1]));
    }
    void seekedTo(qlonglong position) { seeks_.append(position); }

  private:
    QDBusConnection connection_;
    QList<QVariantMap> changes_;
    QList<qlonglong> seeks_;
};

} // namespace

class MprisTest : public QObject {
    Q_OBJECT

    QTemporaryDir files_;

    QString path(const QString& name) const { return files_.filePath(name); }

    // Runs the whole program on `files` and, once its window is up, `scenario`; closes the
    // window after it unless the scenario ended the program itself.
    void runPlayer(const QStringList& files, const std::function<void(QWidget*)>& scenario) {
        // Tells a scenario that ran from a window that never came up; without the check at the
        // end, a player that returned early would pass the test.
        bool ran = false;
        // Set up before run(), which blocks until the player ends. The scenario therefore runs
        // inside the player's own event loop, while the locals captured here are still alive.
        whenModalNamed(QStringLiteral("player-window"), [&](QWidget* window) {
            ran = true;
            // A check that fails inside the scenario returns from the scenario only, so the window
            // is still closed below and run() can come back.
            scenario(window);
            if (window->isVisible()) window->close();
        });
        std::vector<std::string> arguments;
        for (const QString& file : files)
            arguments.push_back(QFile::encodeName(file).toStdString());
        // A fresh player for each call, gone when the function returns: a test cannot inherit a
        // queue or a playing song from the one before it, only stored settings and files.
        PlayerApp app;
        app.run(arguments);
        QVERIFY(ran);
    }

  private slots:
    void initTestCase() {
        QVERIFY(files_.isValid());
        // Three seconds and a fade of 500 ms make the length of 3,500,000 microseconds that
        // metadata() and seeking() count on. The second song has neither comment nor length, so
        // what stands in for them can be tested.
        writeTaggedSpc(path(QStringLiteral("first.spc")), "Opening", "Space Game", "Composer",
                       "Dumped by hand", "3", "500");
        writeTaggedSpc(path(QStringLiteral("second.spc")), "Boss", "Space Game", "Composer", "");
        writeSpcFile(path(QStringLiteral("untagged.spc")));
        writeDspStreamFile(path(QStringLiteral("stream.dst")), 64000);
    }

    // The application's own properties, the two interfaces, and Raise and Quit on the real
    // program.
    void applicationInterface() {
        runPlayer({path(QStringLiteral("first.spc"))}, [](QWidget* window) {
            const ClientResult players =
                runClient(QStringLiteral("playerctl"), {QStringLiteral("--list-all")});
            // playerctl lists names without the common MPRIS prefix. The private bus has no other
            // player on it, so the whole output can be compared.
            QCOMPARE(players.output, QStringLiteral("tonvex"));

            const QString root = QStringLiteral("org.mpris.MediaPlayer2");
            QCOMPARE(busProperty(root, QStringLiteral("Identity")),
                     QStringLiteral("(<'Tonvex'>,)"));
            QCOMPARE(busProperty(root, QStringLiteral("DesktopEntry")),
                     QStringLiteral("(<'tonvex'>,)"));
            QCOMPARE(busProperty(root, QStringLiteral("SupportedUriSchemes")),
                     QStringLiteral("(<['file']>,)"));
            QCOMPARE(
                busProperty(root, QStringLiteral("SupportedMimeTypes")),
                QStringLiteral("(<['audio/x-spc', 'audio/x-tonvex-dst', 'audio/x-tonvex-rsn']>,)"));
            for (const char* name : {"CanQuit", "CanRaise"})
                QCOMPARE(busProperty(root, QLatin1String(name)), QStringLiteral("(<true>,)"));
            QCOMPARE(busProperty(root, QStringLiteral("HasTrackList")),
                     QStringLiteral("(<false>,)"));

            const ClientResult introspection =
                gdbusCall(QStringLiteral("org.freedesktop.DBus.Introspectable.Introspect"));
            // The member's name is the failure message, which says what is absent without printing
            // the whole description.
            for (const char* member :
                 {"<interface name=\"org.mpris.MediaPlayer2\">", "<method name=\"Raise\">"})
                QVERIFY2(introspection.output.contains(QLatin1String(member)), member);

            // Hidden first, so that the check after Raise can only pass if Raise showed the window
            // again.
            window->hide();
            QCOMPARE(gdbusCall(QStringLiteral("org.mpris.MediaPlayer2.Raise")).exitCode, 0);
            settle();
            QVERIFY(window->isVisible());

            // --print-reply makes dbus-send wait for the answer, so an exit code of 0 shows that
            // Quit was answered before the player left the bus.
            const ClientResult quit = runClient(
                QStringLiteral("dbus-send"),
                {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                 QStringLiteral("--dest=") + QLatin1String(kMprisServiceName),
                 QLatin1String(kMprisObjectPath), QStringLiteral("org.mpris.MediaPlayer2.Quit")});
            QCOMPARE(quit.exitCode, 0);
            // The window may close a little after the reply, so the check is repeated for some
            // seconds before it fails.
            QTRY_VERIFY(!window->isVisible());
        });
        // The program has ended and given its name back.
        const ClientResult players =
            runClient(QStringLiteral("playerctl"), {QStringLiteral("--list-all")});
        // Looks for the word anywhere in the list, so an instance name left behind would fail too.
        QVERIFY(!players.output.contains(QStringLiteral("tonvex")));
    }

    // With the name held by another player, this one takes the instance name of its process.
    void secondPlayerTakesAnInstanceName() {
        // A second connection is a separate client to the bus even within one process. It can
        // therefore own the name and make the player's own request for it fail.
        QDBusConnection other =
            QDBusConnection::connectToBus(sessionBus->address(), QStringLiteral("other player"));
        QVERIFY(other.registerService(QLatin1String(kMprisServiceName)));
        runPlayer({path(QStringLiteral("first.spc"))}, [](QWidget*) {
            const ClientResult players =
                runClient(QStringLiteral("playerctl"), {QStringLiteral("--list-all")});
            // Sorted, so that the test does not rest on the order in which playerctl lists
            // players; the shorter name sorts before the one that extends it.
            QStringList names = players.output.split(QLatin1Char('\n'));
            names.sort();
            // The player runs inside the test program, so the number in its instance name is this
            // process's own ID.
            QCOMPARE(
                names,
                QStringList(
                    {QStringLiteral("tonvex"),
                     QStringLiteral("tonvex.instance%1").arg(QCoreApplication::applicationPid())}));
        });
        // Gives the plain name back, which the later tests need for their own player.
        QDBusConnection::disconnectFromBus(QStringLiteral("other player"));
    }

    // What the tag gives, and what stands in where it gives nothing, as the bus types say.
    void metadata() {
        runPlayer(
            {path(QStringLiteral("first.spc")), path(QStringLiteral("second.spc")),
             path(QStringLiteral("untagged.spc")), path(QStringLiteral("stream.dst"))},
            [this](QWidget*) {
                // Taken as gdbus prints it, because that text shows the types as well: the track
                // ID has to be an object path, the length an int64 and the artist a list, as the
                // square brackets tell.
                const QString first = playerProperty("Metadata");
                for (const QString& entry :
                     {QStringLiteral("'mpris:trackid': <objectpath '/org/tonvex/track/"),
                      QStringLiteral("'mpris:length': <int64 3500000>"),
                      QStringLiteral("'xesam:title': <'Opening'>"),
                      QStringLiteral("'xesam:album': <'Space Game'>"),
                      QStringLiteral("'xesam:artist': <['Composer']>"),
                      QStringLiteral("'xesam:comment': <['Dumped by hand']>"),
                      QStringLiteral("'xesam:url': <'") +
                          QUrl::fromLocalFile(path(QStringLiteral("first.spc"))).toString() +
                          QStringLiteral("'>")})
                    QVERIFY2(first.contains(entry), qPrintable(entry + " in " + first));

                // `format` is a playerctl template in which a key the song does not have turns
                // into nothing. "{{xesam:comment}}|{{mpris:length}}" thus gives just "|" when both
                // are absent.
                struct Case {
                    const char* format;
                    const char* value;
                };
                // Then the song without comment or length, the one without a tag and
                // the stream: the title falls back to the file's name.
                const QList<QList<Case>> songs = {
                    {{"{{xesam:title}}", "Boss"},
                     {"{{xesam:album}}", "Space Game"},
                     {"{{xesam:comment}}|{{mpris:length}}", "|"}},
                    {{"{{xesam:title}}", "untagged.spc"},
                     {"{{xesam:album}}|{{xesam:artist}}", "|"}},
                    {{"{{xesam:title}}", "stream.dst"}, {"{{mpris:length}}", ""}},
                };
                QString lastTrack = first;
                for (const QList<Case>& song : songs) {
                    // Each round starts with Next, so the cases apply to the second, third and
                    // fourth file of the queue; the first was checked above.
                    QCOMPARE(playerctl({QStringLiteral("next")}).exitCode, 0);
                    settle();
                    for (const Case& c : song)
                        QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("--format"),
                                            QLatin1String(c.format)})
                                     .output,
                                 QLatin1String(c.value));
                    const QString track =
                        playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:trackid")})
                            .output;
                    // A song must not share its ID with the one before it: SetPosition tells a
                    // stale request from a current one by this ID.
                    QVERIFY2(track != lastTrack, qPrintable(track));
                    lastTrack = track;
                }
            });
    }

    // Settings are written as they change: a logout's SIGTERM to the real program loses
    // nothing, and in the running player the store has each change at once.
    void settingsSurviveATerm() {
        QProcess program;
        // The child inherits this process's environment, and with it the private bus and the
        // temporary homes. So playerctl can reach it, and the settings it writes can be read here.
        program.start(QStringLiteral(TONVEX_PROGRAM), {path(QStringLiteral("first.spc"))});
        QVERIFY(program.waitForStarted());
        // Until the child has joined the bus and started the song, playerctl finds no player and
        // prints no status, so the question is repeated for up to ten seconds.
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("status")}).output,
                                  QStringLiteral("Playing"), 10000);
        QCOMPARE(playerctl({QStringLiteral("volume"), QStringLiteral("0.4")}).exitCode, 0);
        // Reading the value back makes sure that the player has handled the change before the
        // signal is sent.
        QCOMPARE(playerctl({QStringLiteral("volume")}).output, QStringLiteral("0.400000"));
        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(10000));
        // QProcess reports a death by signal as CrashExit. The program therefore did not leave in
        // the ordinary way, and the volume found below must have been stored before the signal
        // came.
        QCOMPARE(program.exitStatus(), QProcess::CrashExit);
        // The bus counts volume from 0 to 1 and the settings from 0 to 100, so 0.4 is stored as
        // 40.
        QCOMPARE(readSettings(QStringLiteral("tonvex")).volume, 40);

        runPlayer({path(QStringLiteral("first.spc"))}, [](QWidget* window) {
            window->findChild<QAction*>(QStringLiteral("show-details"))->trigger();
            window->findChild<QAction*>(QStringLiteral("tag-length"))->trigger();
            const Settings stored = readSettings();
            QVERIFY(stored.showDetails);
            QCOMPARE(stored.playMode, PlayMode::TagLength);
            // Switches both choices again: this shows that turning the details off is stored too,
            // and keeps the tag-length mode from reaching the next test's player, which reads the
            // same settings.
            window->findChild<QAction*>(QStringLiteral("show-details"))->trigger();
            window->findChild<QAction*>(QStringLiteral("loop-for-ever"))->trigger();
            QVERIFY(!readSettings().showDetails);
        });
    }

    // A path named relative to where the program started still reads as an absolute file URI.
    void theUrlIsAbsolute_data() {
        QTest::addColumn<QString>("argument");
        QTest::newRow("a bare name") << QStringLiteral("first.spc");
        QTest::newRow("dots on the way") << QStringLiteral("./album/../first.spc");
    }
    void theUrlIsAbsolute() {
        QFETCH(QString, argument);
        // The folder has to exist for the system to follow "./album/../first.spc". mkpath() also
        // succeeds when it is already there, as in the second row.
        QVERIFY(QDir().mkpath(path(QStringLiteral("album"))));
        const QString before = QDir::currentPath();
        // The working directory belongs to the whole process, the player included, so the relative
        // argument is resolved against the test's folder. It is put back after the run for the
        // tests that follow.
        QVERIFY(QDir::setCurrent(files_.path()));
        runPlayer({argument}, [this](QWidget*) {
            QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:url")}).output,
                     QUrl::fromLocalFile(path(QStringLiteral("first.spc"))).toString());
        });
        QDir::setCurrent(before);
    }

    // Each method through playerctl, each change signalled with just what changed, and the
    // window's own buttons signalled the same way.
    void transport() {
        SignalWatcher watcher;
        QVERIFY(watcher.connected());
        runPlayer(
            {path(QStringLiteral("first.spc")), path(QStringLiteral("second.spc"))},
            [this, &watcher](QWidget* window) {
                PlayerController& controller = static_cast<PlayerDialog*>(window)->controller();
                QCOMPARE(playerctl({QStringLiteral("status")}).output, QStringLiteral("Playing"));
                // The watcher was there before the player, so it has collected the signals of the
                // start. They are thrown away here, and the first step sees its own change only.
                watcher.takeChanges();

                struct Step {
                    const char* command;
                    const char* status;
                    PlayerController::State state;
                };
                // The order matters, as each step starts from the state the last one left: the
                // first play-pause finds the song playing and pauses it, the second resumes it.
                // Each step changes the status, so each must bring a signal.
                const Step steps[] = {
                    {"pause", "Paused", PlayerController::State::Paused},
                    {"play", "Playing", PlayerController::State::Playing},
                    {"play-pause", "Paused", PlayerController::State::Paused},
                    {"play-pause", "Playing", PlayerController::State::Playing},
                    {"stop", "Stopped", PlayerController::State::Stopped},
                    {"play", "Playing", PlayerController::State::Playing},
                };
                for (const Step& step : steps) {
                    QCOMPARE(playerctl({QLatin1String(step.command)}).exitCode, 0);
                    QCOMPARE(controller.state(), step.state);
                    QCOMPARE(playerctl({QStringLiteral("status")}).output,
                             QLatin1String(step.status));
                    const QVariantMap changes = watcher.takeChanges();
                    // Compares the whole list of keys, so a step that also sent an unchanged
                    // Volume or Metadata again would fail.
                    QCOMPARE(changes.keys(), QStringList{QStringLiteral("PlaybackStatus")});
                    QCOMPARE(changes.value(QStringLiteral("PlaybackStatus")).toString(),
                             QLatin1String(step.status));
                }

                // The first of two songs with repeat off: there is one after it and none before.
                QCOMPARE(playerProperty("CanGoNext"), QStringLiteral("(<true>,)"));
                QCOMPARE(playerProperty("CanGoPrevious"), QStringLiteral("(<false>,)"));
                QCOMPARE(playerctl({QStringLiteral("next")}).exitCode, 0);
                settle();
                QCOMPARE(controller.currentIndex(), 1);
                QCOMPARE(playerctl({QStringLiteral("status")}).output, QStringLiteral("Playing"));
                QVariantMap changes = watcher.takeChanges();
                // Metadata is a map within the map of changes and still packed, so it needs a cast
                // of its own before the title can be read.
                QCOMPARE(qdbus_cast<QVariantMap>(changes.value(QStringLiteral("Metadata")))
                             .value(QStringLiteral("xesam:title"))
                             .toString(),
                         QStringLiteral("Boss"));
                QCOMPARE(changes.value(QStringLiteral("CanGoNext")), QVariant(false));
                QCOMPARE(changes.value(QStringLiteral("CanGoPrevious")), QVariant(true));
                // At the end of the queue Next does nothing (playerctl would not ask).
                QCOMPARE(gdbusCall(QStringLiteral("org.mpris.MediaPlayer2.Player.Next")).exitCode,
                         0);
                // Gives a wrongly accepted Next the time to show itself before the index is
                // checked.
                settle();
                QCOMPARE(controller.currentIndex(), 1);
                QCOMPARE(playerctl({QStringLiteral("previous")}).exitCode, 0);
                settle();
                QCOMPARE(controller.currentIndex(), 0);
                QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("title")}).output,
                         QStringLiteral("Opening"));
                watcher.takeChanges();

                // The window's "||" and ">" as a desktop widget sees them.
                window->findChild<QPushButton*>(QStringLiteral("pause"))->click();
                // Only the signal is looked at here, since a desktop widget learns of the button
                // in no other way.
                changes = watcher.takeChanges();
                QCOMPARE(changes.value(QStringLiteral("PlaybackStatus")).toString(),
                         QStringLiteral("Paused"));
                window->findChild<QPushButton*>(QStringLiteral("play"))->click();
                changes = watcher.takeChanges();
                QCOMPARE(changes.value(QStringLiteral("PlaybackStatus")).toString(),
                         QStringLiteral("Playing"));

                // The volume slider's place, both ways, signalled; muting reads as 0.
                QCOMPARE(playerctl({QStringLiteral("volume"), QStringLiteral("0.3")}).exitCode, 0);
                QCOMPARE(playerctl({QStringLiteral("volume")}).output, QStringLiteral("0.300000"));
                QCOMPARE(controller.volume(), 30);
                // The gain is the cube of the slider's place: 0.3 * 0.3 * 0.3 = 0.027. At full
                // volume the cube is exactly 1, which is why the later check needs no tolerance.
                QVERIFY(qAbs(controller.engine().gain() - 0.027) < 1e-4);
                QCOMPARE(watcher.takeChanges().value(QStringLiteral("Volume")).toDouble(), 0.3);
                // Muting is not the same as a volume of 0: the bus reads 0 meanwhile, and a client
                // that then writes a volume lifts the mute, as the checks below show.
                controller.setVolumeMuted(true);
                QCOMPARE(playerctl({QStringLiteral("volume")}).output, QStringLiteral("0.000000"));
                QCOMPARE(playerctl({QStringLiteral("volume"), QStringLiteral("1.0")}).exitCode, 0);
                QVERIFY(!controller.volumeMuted());
                QCOMPARE(controller.engine().gain(), 1.0);
                watcher.takeChanges();
                // One speed, whatever a client writes.
                QCOMPARE(gdbusCall(QStringLiteral("org.freedesktop.DBus.Properties.Set"),
                                   {QLatin1String(kPlayerInterface), QStringLiteral("Rate"),
                                    QStringLiteral("<2.0>")})
                             .exitCode,
                         0);
                // The write above was answered without an error, yet the rate and both its limits
                // still have to read 1.0.
                for (const char* name : {"Rate", "MinimumRate", "MaximumRate"})
                    QCOMPARE(playerProperty(name), QStringLiteral("(<1.0>,)"));
                for (const char* name : {"CanPlay", "CanPause", "CanSeek", "CanControl"})
                    QCOMPARE(playerProperty(name), QStringLiteral("(<true>,)"));

                // A song dropped on the window joins the queue: there is a next one again.
                watcher.takeChanges();
                QCOMPARE(controller.currentIndex(), 0);
                // Moves to the last song first. Only there is CanGoNext false, so that the dropped
                // file can turn it true and cause a signal.
                QCOMPARE(gdbusCall(QStringLiteral("org.mpris.MediaPlayer2.Player.Next")).exitCode,
                         0);
                settle();
                QCOMPARE(playerProperty("CanGoNext"), QStringLiteral("(<false>,)"));
                watcher.takeChanges();
                QMimeData drop;
                drop.setUrls({QUrl::fromLocalFile(path(QStringLiteral("untagged.spc")))});
                // A drop is preceded by a drag entering the window, so both events are sent in
                // that order. sendEvent() returns after the event is handled, so the local `drop`
                // lives long enough.
                QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &drop, Qt::LeftButton,
                                      Qt::NoModifier);
                QApplication::sendEvent(window, &enter);
                QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &drop, Qt::LeftButton,
                                   Qt::NoModifier);
                QApplication::sendEvent(window, &dropped);
                QCOMPARE(controller.queue().size(), size_t{3});
                // The map must hold CanGoNext and nothing else: the current song plays on, so
                // neither Metadata nor the status may be signalled.
                QCOMPARE(watcher.takeChanges(),
                         QVariantMap({{QStringLiteral("CanGoNext"), QVariant(true)}}));
            });
    }

    // Seek and SetPosition: where they go, what they refuse, Seeked after each, and a seek
    // past the song's end moving on.
    void seeking() {
        SignalWatcher watcher;
        runPlayer(
            {path(QStringLiteral("first.spc")), path(QStringLiteral("second.spc"))},
            [&watcher](QWidget* window) {
                PlayerController& controller = static_cast<PlayerDialog*>(window)->controller();
                const QString track =
                    playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:trackid")}).output;
                // One song repeated keeps the queue from moving on at the tag's 3.5 s while
                // the seeks below take their time on a loaded machine.
                window->findChild<QAction*>(QStringLiteral("repeat-one"))->trigger();
                // Drops what the start may have signalled, so that the counts below belong to the
                // seeks made here.
                watcher.takeSeeks();

                QCOMPARE(gdbusCall(QStringLiteral("org.mpris.MediaPlayer2.Player.SetPosition"),
                                   {track, QStringLiteral("2000000")})
                             .exitCode,
                         0);
                // There, to the frame, as Seeked and Position say.
                QList<qlonglong> seeks = watcher.takeSeeks();
                QCOMPARE(seeks.size(), 1);
                // The seek may land on the frame just before the target, so up to 100 microseconds
                // less are allowed; a frame at 44,100 Hz lasts about 23. Landing past the target
                // is not accepted.
                QVERIFY2(seeks.first() >= 1999900 && seeks.first() <= 2000000,
                         qPrintable(QString::number(seeks.first())));
                const QString position = playerProperty("Position");
                QVERIFY2(position.startsWith(QStringLiteral("(<int64 ")), qPrintable(position));
                // Cuts the number out of the printed value: "(<int64 " has 8 characters and ">,)"
                // has 3, so "(<int64 2000000>,)" leaves 2000000. The song plays on, so the
                // position may be later than the seek but not earlier.
                QVERIFY2(position.mid(8).chopped(3).toLongLong() >= seeks.first(),
                         qPrintable(position));

                // A stale track, a position before the start or past the end: nothing moves.
                for (const QStringList& refused :
                     {QStringList{QStringLiteral("/org/tonvex/track/999"), QStringLiteral("0")},
                      QStringList{track, QStringLiteral("int64 -1")},
                      QStringList{track, QStringLiteral("3500001")}}) {
                    // A refused position is no error to the caller: the call succeeds, and the
                    // missing Seeked signal shows that nothing moved. 3500001 is one microsecond
                    // past the song's length.
                    QCOMPARE(gdbusCall(QStringLiteral("org.mpris.MediaPlayer2.Player.SetPosition"),
                                       refused)
                                 .exitCode,
                             0);
                    QCOMPARE(watcher.takeSeeks(), QList<qlonglong>());
                }
                // Still at or after the place of the accepted seek; had the stale track's request
                // for 0 been taken, the position would have fallen back.
                QVERIFY(controller.position() >= 2000000);

                // A second on from where it is, then back before the start, which lands on it.
                QCOMPARE(playerctl({QStringLiteral("position"), QStringLiteral("1+")}).exitCode, 0);
                seeks = watcher.takeSeeks();
                QCOMPARE(seeks.size(), 1);
                // One second on from about 2,000,000, with the same 100 microseconds allowed
                // below. There is no upper limit, because the song went on playing while the
                // clients ran.
                QVERIFY2(seeks.first() >= 2999900, qPrintable(QString::number(seeks.first())));
                QCOMPARE(playerctl({QStringLiteral("position"), QStringLiteral("100-")}).exitCode,
                         0);
                // 100 seconds back would be far below zero, so the result is the start itself,
                // which can be compared exactly.
                QCOMPARE(watcher.takeSeeks(), QList<qlonglong>{0});

                // The window's jumps are told of too: a step on with the key, "<<".
                QTest::keyClick(window, Qt::Key_Right);
                seeks = watcher.takeSeeks();
                QCOMPARE(seeks.size(), 1);
                // The key is expected to move five seconds on from just after the start. That is
                // past the tag's 3.5 s, and it works out here because repeat-one is still on and
                // the queue does not move on.
                QVERIFY2(seeks.first() >= 4999900, qPrintable(QString::number(seeks.first())));
                window->findChild<QPushButton*>(QStringLiteral("rewind"))->click();
                QCOMPARE(watcher.takeSeeks(), QList<qlonglong>{0});
                // Back to no repeat, as the next check needs a song that gives way to the
                // following one at its end.
                window->findChild<QAction*>(QStringLiteral("repeat-off"))->trigger();

                // Past the tag's 3.5 s: the next song.
                QCOMPARE(gdbusCall(QStringLiteral("org.mpris.MediaPlayer2.Player.Seek"),
                                   {QStringLiteral("3600000")})
                             .exitCode,
                         0);
                settle();
                // From near the start, 3,600,000 is past the length of 3,500,000, so the seek acts
                // like Next and does not stop at the end.
                QCOMPARE(controller.currentIndex(), 1);
                QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("title")}).output,
                         QStringLiteral("Boss"));

                // The extremes saturate: the farthest back is the start; the farthest on is
                // past the end of a song without a length, and after the last song it stops.
                QCOMPARE(playerctl({QStringLiteral("play")}).exitCode, 0);
                // The smallest and, below, the largest 64-bit numbers. Adding the largest to any
                // position above 0 no longer fits in 64 bits, so a plain sum would wrap round to a
                // negative position and land on the start instead of the end.
                QCOMPARE(gdbusCall(QStringLiteral("org.mpris.MediaPlayer2.Player.Seek"),
                                   {QStringLiteral("int64 -9223372036854775808")})
                             .exitCode,
                         0);
                QCOMPARE(controller.position(), 0);
                QCOMPARE(gdbusCall(QStringLiteral("org.mpris.MediaPlayer2.Player.Seek"),
                                   {QStringLiteral("9223372036854775807")})
                             .exitCode,
                         0);
                settle();
                // The index stays on the last song although playing has stopped: with repeat off
                // there is nothing to go on to.
                QCOMPARE(controller.currentIndex(), 1);
                QCOMPARE(playerctl({QStringLiteral("status")}).output, QStringLiteral("Stopped"));
            });
    }

    // OpenUri makes the file or folder the queue and plays it; what names nothing to open is
    // refused with a D-Bus error.
    void openUri() {
        // The space and the # need escaping in a URI: a bare # would begin a fragment and cut the
        // path off after "a song ". The test therefore sends the fully encoded form.
        const QString spaced = path(QStringLiteral("a song #1.spc"));
        writeTaggedSpc(spaced, "Spaced", "", "", "");
        const QString album = path(QStringLiteral("album"));
        QVERIFY(QDir().mkpath(album));
        // Written in the reverse of name order, so that a folder read in the order of creation
        // would not give "Track one" first by chance.
        writeTaggedSpc(album + QStringLiteral("/2.spc"), "Track two", "", "", "");
        writeTaggedSpc(album + QStringLiteral("/1.spc"), "Track one", "", "", "");
        runPlayer(
            {path(QStringLiteral("first.spc")), path(QStringLiteral("second.spc"))},
            [&](QWidget* window) {
                PlayerController& controller = static_cast<PlayerDialog*>(window)->controller();
                // Stopped first, so that the status of Playing below can only come from the open.
                playerctl({QStringLiteral("stop")});
                QCOMPARE(playerctl({QStringLiteral("open"),
                                    QUrl::fromLocalFile(spaced).toString(QUrl::FullyEncoded)})
                             .exitCode,
                         0);
                settle();
                // One song and not three: the opened file replaces the queue and does not join it.
                QCOMPARE(controller.queue().size(), size_t{1});
                QCOMPARE(window->windowTitle(), QStringLiteral("a song #1.spc - Tonvex"));
                QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("title")}).output,
                         QStringLiteral("Spaced"));
                QCOMPARE(playerctl({QStringLiteral("status")}).output, QStringLiteral("Playing"));

                const QString openUri = QStringLiteral("org.mpris.MediaPlayer2.Player.OpenUri");
                // One URI for each way to be refused: a scheme other than file, a file that is not
                // there, a text that is no URI, and a device, which exists but has no end to read
                // to.
                for (const QString& refused :
                     {QStringLiteral("http://example.org/song.spc"),
                      QUrl::fromLocalFile(path(QStringLiteral("missing.spc"))).toString(),
                      QStringLiteral("not a uri at all"), QStringLiteral("file:///dev/zero")}) {
                    const ClientResult result = gdbusCall(openUri, {refused});
                    QVERIFY2(result.exitCode != 0, qPrintable(refused));
                    QVERIFY2(result.errors.contains(
                                 QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs")),
                             qPrintable(result.errors));
                }
                settle();
                // The song opened before is still the current one; a refused URI must not clear
                // the queue on its way out.
                QCOMPARE(window->windowTitle(), QStringLiteral("a song #1.spc - Tonvex"));

                // A folder: its songs in name order.
                QCOMPARE(playerctl({QStringLiteral("open"), QUrl::fromLocalFile(album).toString()})
                             .exitCode,
                         0);
                settle();
                QCOMPARE(controller.queue().size(), size_t{2});
                // Opening the folder while another song played went straight to its first file by
                // name.
                QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("title")}).output,
                         QStringLiteral("Track one"));
            });
    }

    // A song that fails to load on Next is passed over for the one after it, its reason in the
    // playlist's status bar; no box comes up and the caller has its answer at once.
    void aFailingSongIsPassedOverWithoutABox() {
        // The file has to exist when the player starts, so that it gets into the queue. It is
        // removed only once the window is up, so the failure comes when Next tries to load it.
        const QString gone = path(QStringLiteral("gone.spc"));
        writeSpcFile(gone);
        runPlayer(
            {path(QStringLiteral("first.spc")), gone, path(QStringLiteral("second.spc"))},
            [&](QWidget* window) {
                auto* dialog = static_cast<PlayerDialog*>(window);
                QVERIFY(QFile::remove(gone));
                QCOMPARE(gdbusCall(QStringLiteral("org.mpris.MediaPlayer2.Player.Next")).exitCode,
                         0);
                settle();
                // A message box would be the active modal window in place of the player's own.
                QCOMPARE(QApplication::activeModalWidget(), window);
                QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("title")}).output,
                         QStringLiteral("Boss"));
                QCOMPARE(playerctl({QStringLiteral("status")}).output, QStringLiteral("Playing"));
                QVERIFY(dialog->playlistWindow().status().contains(QStringLiteral("gone.spc")));
                // The current song is now the third of three; had the player stopped at the
                // removed file, there would still be one to go to.
                QCOMPARE(playerProperty("CanGoNext"), QStringLiteral("(<false>,)"));
            });
    }

    // Thousands of OpenUri calls for what cannot be loaded, as fast as a client can send them:
    // each is answered with an error, no box comes up, the player plays on, and Quit ends it.
    void aFloodOfFailingOpenUriCalls() {
        const QString empty = path(QStringLiteral("no music"));
        QVERIFY(QDir().mkpath(empty));
        // An archive of a kind the player reads, damaged past its first bytes.
        const QString bad = path(QStringLiteral("broken.zip"));
        {
            // The inner block closes the file, so its bytes are on disk before the player is asked
            // to open it.
            QFile file(bad);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("PK\x03\x04") + QByteArray(60, '\xff'));
        }
        const QStringList uris = {QUrl::fromLocalFile(empty).toString(QUrl::FullyEncoded),
                                  QUrl::fromLocalFile(bad).toString(QUrl::FullyEncoded)};
        runPlayer({path(QStringLiteral("first.spc"))}, [&](QWidget* window) {
            // Runs in the player's own process and thread but on a connection of its own, so the
            // calls travel over the bus as those of any other client. Being asynchronous, they
            // leave the thread free to answer them.
            QDBusConnection client =
                QDBusConnection::connectToBus(sessionBus->address(), QStringLiteral("flood"));
            QVERIFY(client.isConnected());
            constexpr int kCalls = 5000;
            // 64 calls are started at once and each answer sends the next one, so as many stay
            // under way until all 5000 are sent.
            constexpr int kInFlight = 64;
            int sent = 0, failed = 0, answered = 0;
            QString lastError;
            // A std::function and not a plain lambda, because the handler of an answer calls it
            // again by name. What it captures by reference stays valid, as the scenario waits for
            // the answers below.
            std::function<void()> send = [&] {
                QDBusMessage call = QDBusMessage::createMethodCall(
                    QLatin1String(kMprisServiceName), QLatin1String(kMprisObjectPath),
                    QLatin1String(kPlayerInterface), QStringLiteral("OpenUri"));
                // Even calls name the empty folder and odd ones the damaged archive, so both kinds
                // of failure are mixed.
                call << uris[sent % 2];
                ++sent;
                // 60 seconds for each call and not the shorter default, since an answer may have
                // to wait behind those of the other calls under way.
                auto* watch = new QDBusPendingCallWatcher(client.asyncCall(call, 60000));
                QObject::connect(watch, &QDBusPendingCallWatcher::finished, [&, watch] {
                    ++answered;
                    // Counts just the general Failed error. A call that ran out of time or was
                    // refused for its arguments is answered but not counted here, and the
                    // comparison with kCalls below then fails.
                    if (watch->isError() && watch->error().type() == QDBusError::Failed) {
                        ++failed;
                        lastError = watch->error().message();
                    }
                    // Deleted later and not here, because this runs inside the watcher's own
                    // signal.
                    watch->deleteLater();
                    if (sent < kCalls) send();
                });
            };
            for (int i = 0; i < kInFlight; ++i)
                send();
            QTRY_COMPARE_WITH_TIMEOUT(answered, kCalls, 240000);
            QCOMPARE(failed, kCalls);
            QVERIFY2(lastError.startsWith(QStringLiteral("Unable to load SPC file : ")),
                     qPrintable(lastError));
            QDBusConnection::disconnectFromBus(QStringLiteral("flood"));
            QCOMPARE(QApplication::activeModalWidget(), window);
            QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("title")}).output,
                     QStringLiteral("Opening"));
            QCOMPARE(playerctl({QStringLiteral("status")}).output, QStringLiteral("Playing"));

            // With File > Open's box up, Quit still ends the player.
            QProcess quitter;
            bool quitSent = false;
            // Set up before openFile(), which does not return while its message box is up. The
            // handler only starts dbus-send and does not wait for it: the box's event loop has to
            // run on for the player to answer Quit.
            whenModal([](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; },
                      [&](QWidget*) {
                          quitSent = true;
                          quitter.start(
                              QStringLiteral("dbus-send"),
                              {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                               QStringLiteral("--dest=") + QLatin1String(kMprisServiceName),
                               QLatin1String(kMprisObjectPath),
                               QStringLiteral("org.mpris.MediaPlayer2.Quit")});
                      });
            static_cast<PlayerDialog*>(window)->openFile(QFile::encodeName(bad).toStdString());
            // openFile() has returned, so the box is gone; this shows that it did come up and that
            // Quit was sent while it was there.
            QVERIFY(quitSent);
            // dbus-send may have ended inside the box's own event loop already.
            QVERIFY(quitter.state() == QProcess::NotRunning || quitter.waitForFinished(20000));
            QCOMPARE(quitter.exitStatus(), QProcess::NormalExit);
            QCOMPARE(quitter.exitCode(), 0);
            QTRY_VERIFY(!window->isVisible());
            // Quit has to take the box away together with the player's window, not leave it
            // behind.
            QVERIFY(!QApplication::activeModalWidget());
        });
    }

    // LoopStatus and Shuffle are Audio > Repeat and Shuffle: either side changes both, and
    // clients are told.
    void loopStatusAndShuffle() {
        SignalWatcher watcher;
        runPlayer(
            {path(QStringLiteral("first.spc")), path(QStringLiteral("second.spc")),
             path(QStringLiteral("untagged.spc"))},
            [&](QWidget* window) {
                PlayerController& controller = static_cast<PlayerDialog*>(window)->controller();
                const auto menu = [window](const char* name) {
                    return window->findChild<QAction*>(QLatin1String(name));
                };
                QCOMPARE(playerctl({QStringLiteral("loop")}).output, QStringLiteral("None"));
                QCOMPARE(playerctl({QStringLiteral("shuffle")}).output, QStringLiteral("Off"));
                watcher.takeChanges();

                QCOMPARE(playerctl({QStringLiteral("loop"), QStringLiteral("Playlist")}).exitCode,
                         0);
                settle();
                // MPRIS has its own words for the three settings: None for no repeat, Track for
                // Repeat::One and Playlist for Repeat::Queue.
                QCOMPARE(controller.repeat(), Repeat::Queue);
                QVERIFY(menu("repeat-queue")->isChecked());
                QCOMPARE(watcher.takeChanges().value(QStringLiteral("LoopStatus")).toString(),
                         QStringLiteral("Playlist"));
                // The queue goes round: from the last song on to the first.
                QVERIFY(controller.openAt(2));
                // At index 2 of three songs there is a next one only because the queue repeats;
                // transport() shows the opposite with repeat off.
                QCOMPARE(playerProperty("CanGoNext"), QStringLiteral("(<true>,)"));
                QCOMPARE(playerctl({QStringLiteral("next")}).exitCode, 0);
                settle();
                QCOMPARE(controller.currentIndex(), 0);

                menu("repeat-one")->trigger();
                // The other direction: the choice is made in the menu, and the client has to read
                // it and be told of it.
                QCOMPARE(playerctl({QStringLiteral("loop")}).output, QStringLiteral("Track"));
                QCOMPARE(watcher.takeChanges().value(QStringLiteral("LoopStatus")).toString(),
                         QStringLiteral("Track"));
                // A word MPRIS does not have changes nothing.
                gdbusCall(QStringLiteral("org.freedesktop.DBus.Properties.Set"),
                          {QLatin1String(kPlayerInterface), QStringLiteral("LoopStatus"),
                           QStringLiteral("<'Sometimes'>")});
                settle();
                // Still the value from the menu: an unknown word must not fall back to some
                // default.
                QCOMPARE(controller.repeat(), Repeat::One);

                QCOMPARE(playerctl({QStringLiteral("shuffle"), QStringLiteral("On")}).exitCode, 0);
                settle();
                QVERIFY(controller.shuffle());
                QVERIFY(menu("shuffle")->isChecked());
                QCOMPARE(watcher.takeChanges().value(QStringLiteral("Shuffle")), QVariant(true));
                // The action is checked by now, so triggering it switches shuffle off again.
                menu("shuffle")->trigger();
                QCOMPARE(playerProperty("Shuffle"), QStringLiteral("(<false>,)"));
                QCOMPARE(watcher.takeChanges().value(QStringLiteral("Shuffle")), QVariant(false));
            });
    }

    // A property call that cannot be carried out gets the standard error that says why, and
    // changes nothing; the properties interface is described once.
    void propertyErrors() {
        runPlayer({path(QStringLiteral("first.spc"))}, [](QWidget* window) {
            PlayerController& controller = static_cast<PlayerDialog*>(window)->controller();
            const QString player = QLatin1String(kPlayerInterface);
            const QString set = QStringLiteral("org.freedesktop.DBus.Properties.Set");
            const QString get = QStringLiteral("org.freedesktop.DBus.Properties.Get");
            const QString getAll = QStringLiteral("org.freedesktop.DBus.Properties.GetAll");
            struct Case {
                QString method;
                QStringList arguments;
                // The last part of the error's name; the common org.freedesktop.DBus.Error. is put
                // before it in the loop.
                const char* error;
            };
            // The kinds of failure are kept apart: a value of the wrong type, where even a list
            // holding a valid number counts as wrong, a property that does not exist, one that may
            // only be read, and an interface that does not exist, though Volume is a real property
            // of another one.
            const QList<Case> cases = {
                {set,
                 {player, QStringLiteral("Volume"), QStringLiteral("<'loud'>")},
                 "InvalidArgs"},
                {set, {player, QStringLiteral("Volume"), QStringLiteral("<[0.5]>")}, "InvalidArgs"},
                {set,
                 {player, QStringLiteral("Shuffle"), QStringLiteral("<'yes'>")},
                 "InvalidArgs"},
                {set,
                 {player, QStringLiteral("LoopStatus"), QStringLiteral("<true>")},
                 "InvalidArgs"},
                {set,
                 {player, QStringLiteral("Loudness"), QStringLiteral("<0.5>")},
                 "UnknownProperty"},
                {set,
                 {player, QStringLiteral("PlaybackStatus"), QStringLiteral("<'Paused'>")},
                 "PropertyReadOnly"},
                {set,
                 {QStringLiteral("org.example.Nothing"), QStringLiteral("Volume"),
                  QStringLiteral("<0.5>")},
                 "UnknownInterface"},
                {get, {player, QStringLiteral("Loudness")}, "UnknownProperty"},
                {get,
                 {QStringLiteral("org.example.Nothing"), QStringLiteral("Volume")},
                 "UnknownInterface"},
                {getAll, {QStringLiteral("org.example.Nothing")}, "UnknownInterface"},
            };
            // A known value that differs from the 0.5 in some of the cases: had one of those been
            // carried out, the check after the loop would find 50 and not 40.
            controller.setVolume(40);
            const QString status = playerProperty("PlaybackStatus");
            for (const Case& call : cases) {
                const ClientResult result = gdbusCall(call.method, call.arguments);
                const QString expected =
                    QStringLiteral("org.freedesktop.DBus.Error.") + QLatin1String(call.error);
                // The failure message carries the arguments and what gdbus printed, as the loop
                // would otherwise not say which case failed.
                const QString what =
                    call.arguments.join(QLatin1Char(' ')) + QStringLiteral(": ") + result.errors;
                QVERIFY2(result.exitCode != 0, qPrintable(what));
                QVERIFY2(result.errors.contains(expected), qPrintable(what));
            }
            settle();
            QCOMPARE(controller.volume(), 40);
            QCOMPARE(playerProperty("PlaybackStatus"), status);

            // The right type still works, through Set and GetAll alike.
            QCOMPARE(gdbusCall(set, {player, QStringLiteral("Volume"), QStringLiteral("<0.5>")})
                         .exitCode,
                     0);
            QCOMPARE(controller.volume(), 50);
            // The empty interface name asks for the properties of all interfaces, so Identity of
            // the application and Volume of the player have to come in one reply.
            const ClientResult all = gdbusCall(getAll, {QString()});
            for (const char* entry :
                 {"'Volume': <0.5>", "'Identity'", "'Position': <int64 ", "'Metadata': <{"})
                QVERIFY2(all.output.contains(QLatin1String(entry)), qPrintable(all.output));
            const QString introspection =
                gdbusCall(QStringLiteral("org.freedesktop.DBus.Introspectable.Introspect")).output;
            // Counted and not just looked for, because a second description of the same interface
            // would still pass a simple search.
            QCOMPARE(introspection.count(
                         QStringLiteral("interface name=\"org.freedesktop.DBus.Properties\"")),
                     1);
            // "d" is the D-Bus type of a double, the type that the cases above had to match.
            QVERIFY(introspection.contains(QStringLiteral("property name=\"Volume\" type=\"d\" "
                                                          "access=\"readwrite\"")));
        });
    }

    // With no audio output nothing plays, and clients are told so.
    void noAudioOutput() {
        SignalWatcher watcher;
        runPlayer({path(QStringLiteral("first.spc"))}, [&watcher](QWidget* window) {
            PlayerController& controller = static_cast<PlayerDialog*>(window)->controller();
            Engine& engine = controller.engine();
            watcher.takeChanges();
            const OutputFormat usable = engine.outputFormat();
            OutputFormat unusable = usable;
            unusable.bitsPerSample = 12; // no output renders it
            engine.applyOutputFormat(unusable);
            // The state may follow the failed opening with some delay, so it is asked for
            // repeatedly.
            QTRY_COMPARE(controller.state(), PlayerController::State::NoOutput);
            // MPRIS knows only Playing, Paused and Stopped, so a player without output reports
            // Stopped.
            QCOMPARE(playerctl({QStringLiteral("status")}).output, QStringLiteral("Stopped"));
            QCOMPARE(watcher.takeChanges().value(QStringLiteral("PlaybackStatus")).toString(),
                     QStringLiteral("Stopped"));
            // With a usable format the output works again, and Play has to start the song as
            // before.
            engine.applyOutputFormat(usable);
            QCOMPARE(playerctl({QStringLiteral("play")}).exitCode, 0);
            QCOMPARE(playerctl({QStringLiteral("status")}).output, QStringLiteral("Playing"));
        });
    }
};

// The program without a session bus: it plays as before, with no message box.
class NoSessionBusTest : public QObject {
    Q_OBJECT

    QTemporaryDir files_;

  private slots:
    void playsWithoutABus() {
        const QString file = files_.filePath(QStringLiteral("song.spc"));
        writeSpcFile(file);
        // Collected in the window's callback and checked after run(): a check that failed inside
        // the callback would return before close() and leave the player running.
        bool shown = false, playing = false;
        QWidget* modal = nullptr;
        whenModalNamed(QStringLiteral("player-window"), [&](QWidget* window) {
            shown = true;
            // Gives a late message box time to appear before the active window is looked at.
            settle(200);
            // Null when the player's own window is still the active one; anything else is a window
            // on top of it.
            modal = QApplication::activeModalWidget() == window ? nullptr
                                                                : QApplication::activeModalWidget();
            playing = static_cast<PlayerDialog*>(window)->controller().engine().isPlaying();
            window->close();
        });
        PlayerApp app;
        QCOMPARE(app.run({QFile::encodeName(file).toStdString()}), 0);
        QVERIFY(shown);
        QVERIFY(playing);
        QVERIFY2(!modal, "a window came up over the player");
        // Shows that the run above was really without a bus; otherwise the test would prove
        // nothing.
        QVERIFY(!QDBusConnection::sessionBus().isConnected());
    }
};

int main(int argc, char** argv) {
    QTemporaryDir root;
    prepareEnvironment(root);
    const bool noBus = argc > 1 && qstrcmp(argv[1], "--no-session-bus") == 0;
    if (noBus) {
        // The bus address leads nowhere already; no runtime folder to find a bus in either.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root.path()));
        // Without a display the D-Bus library cannot find or start a bus through the X server
        // either.
        qunsetenv("DISPLAY");
        // Takes the test's own switch out of the arguments, as Qt Test would stop at an option it
        // does not know. "mpris_test --no-session-bus -v2" becomes "mpris_test -v2" with argc 2.
        for (int i = 1; i + 1 < argc; ++i)
            argv[i] = argv[i + 1];
        --argc;
        QApplication application(argc, argv);
        NoSessionBusTest test;
        return QTest::qExec(&test, argc, argv);
    }
    // Before anything in Qt can reach for a session bus.
    PrivateSessionBus bus;
    if (!bus.start()) qFatal("dbus-daemon did not start a private session bus");
    // Replaces the address that leads nowhere, set by prepareEnvironment. The player reads it from
    // here, and the client programs inherit it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    sessionBus = &bus;
    // Created after the bus and so destroyed before it: the application does not outlive the
    // daemon it talks to.
    QApplication application(argc, argv);
    MprisTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "mpris_test.moc"
