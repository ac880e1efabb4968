// SPDX-License-Identifier: MIT
// Start-up: the settings store, the command-line file and the window run until it closes.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

#include "app/now_playing_window.h"
#include "app/player_app.h"
#include "app/player_dialog.h"
#include "app/settings_store.h"
#include "app_test.h"
#include "core/sound_module.h"
#include "engine/engine.h"
#include "playback/audio_output.h"
#include "playback/player.h"
#include "support/unprivileged.h"

using namespace tonvex;
using namespace tonvex::test;

namespace {

// The name keeps any extension, since fileName() drops only the directories. storeSettings,
// storedSettings and settingsFile all take it from here, so that the three reach the same store.
QString settingsApplication() {
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

// What the window saw while it was up, before the test closed it.
struct WindowState {
    // Stays false when the watching callback never ran; the other fields then hold just their
    // initial values and prove nothing.
    bool shown = false;
    QString caption;
    bool playing = false;
    bool playingAfterButtons = false;
    OutputFormat format;
    QString status; // of the Now Playing window
    bool fileLoaded = false;
    PlaybackMode playbackMode = PlaybackMode::Spc;
    int32_t outputRate = 0;
    int32_t firstEnvelopeStep = 0;
};

// Watches the main window once it is up, presses its four buttons if asked, then closes it.
void observeWindow(WindowState& state, bool pressButtons = false) {
    // The callback is registered here and runs later, inside PlayerApp::run, so a test has to call
    // this before run. The state is captured by reference and must outlive the run; pressButtons
    // is copied because the parameter is gone by the time the window shows.
    whenModalNamed(QStringLiteral("player-window"), [&state, pressButtons](QWidget* window) {
        Engine& engine = static_cast<PlayerDialog*>(window)->controller().engine();
        state.shown = true;
        state.caption = window->windowTitle();
        state.playing = engine.isPlaying();
        state.format = engine.outputFormat();
        state.status = static_cast<PlayerDialog*>(window)->nowPlayingWindow()->status();
        state.fileLoaded = engine.fileLoaded();
        state.playbackMode = engine.playbackMode();
        state.outputRate = engine.player().module.dsp.mixer.outputRate;
        state.firstEnvelopeStep = engine.player().module.dsp.mixer.voices[0].envelopeStep;
        // The fields above are read before the clicks, so they describe the window as it opened,
        // and playingAfterButtons alone reflects the buttons.
        if (pressButtons)
            for (const char* id : {"rewind", "play", "pause", "stop"})
                window->findChild<QPushButton*>(QLatin1String(id))->click();
        state.playingAfterButtons = engine.isPlaying();
        // Closing the window is what lets PlayerApp::run return to the test.
        window->close();
    });
}

} // namespace

// A test here prepares the store and the files, registers a callback for the window, runs a whole
// PlayerApp, and then compares what the callback saved and what the store holds. The tests share
// one temporary directory, so files written by an earlier test or data row are still there later.
class StartupTest : public QObject {
    Q_OBJECT

    QTemporaryDir files_;

    QString path(const QString& name) const { return files_.filePath(name); }

    // Values go by position: Frequency, BitDepth, Channels, VM. A shorter list leaves the
    // remaining keys absent, and an empty one only clears the store. The list may not be longer
    // than the four keys.
    void storeSettings(const QStringList& values) {
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tonvex"),
                        settingsApplication());
        store.clear();
        const char* keys[] = {"Frequency", "BitDepth", "Channels", "VM"};
        // A null string skips its key, while an empty but non-null one would be stored. {"44100",
        // QString(), QString(), "2"} writes Frequency and VM and leaves BitDepth and Channels
        // absent.
        for (int i = 0; i < values.size(); ++i)
            if (!values[i].isNull())
                store.setValue(QStringLiteral("Settings/") + QLatin1String(keys[i]), values[i]);
    }

    // QSettings keeps a native user-scope store here on Linux: with XDG_CONFIG_HOME at /tmp/c and
    // an executable named startup_test, the path is /tmp/c/Tonvex/startup_test.conf.
    QString settingsFile() const {
        return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Tonvex/") +
               settingsApplication() + QStringLiteral(".conf");
    }

    // Writes raw bytes, so the store can hold lines QSettings itself would not produce. The store
    // is cleared first through a QSettings object that is gone, its changes flushed, before the
    // file is opened, so no pending write can replace the text.
    void writeSettingsFile(const QByteArray& text) {
        storeSettings({});
        QDir().mkpath(QFileInfo(settingsFile()).path());
        QFile file(settingsFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // size() counts an embedded NUL byte too, so text holding one is checked over its full
        // length.
        QCOMPARE(file.write(text), text.size());
    }

    // A file that cannot be opened gives an empty array, just as an empty file does.
    static QByteArray fileBytes(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Returns the values in the order storeSettings takes them, so the two lists compare directly.
    // An absent key comes back as an empty string.
    QStringList storedSettings() const {
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tonvex"),
                        settingsApplication());
        QStringList values;
        for (const char* key : {"Frequency", "BitDepth", "Channels", "VM"})
            values.append(store.value(QStringLiteral("Settings/") + QLatin1String(key)).toString());
        return values;
    }

  private slots:
    // Qt Test calls init() before every test function and again before every data row, so a song
    // patched or a store filled by one case does not reach the next.
    void init() {
        storeSettings({});
        QFile::remove(queueFile()); // a user with nothing kept from an earlier run
        writeSpcFile(path(QStringLiteral("song.spc")));
    }

    void withoutFileTheButtonsAreInert() {
        WindowState state;
        observeWindow(state, true);
        // The PlayerApp is a temporary destroyed at the end of this statement, so the checks below
        // come after its destructor as well as its run.
        PlayerApp().run({});
        QVERIFY(state.shown);
        QCOMPARE(state.caption, QStringLiteral("Tonvex"));
        QVERIFY(!state.playing);
        QVERIFY(!state.playingAfterButtons);
        QVERIFY(!state.fileLoaded);
    }

    void goodFilePlaysAtOnceAndStopsAtExit() {
        WindowState state;
        observeWindow(state);
        PlayerApp().run(
            arguments({path(QStringLiteral("song.spc")), QStringLiteral("ignored.spc")}));
        QCOMPARE(state.caption, QStringLiteral("song.spc - Tonvex"));
        QVERIFY(state.playing);
    }

    void badFileShowsTheMessageAndTheWindowStillOpens_data() {
        QTest::addColumn<QString>("argument");
        QTest::newRow("missing") << path(QStringLiteral("nosuch.spc"));
        QTest::newRow("directory") << path(QStringLiteral("folder.spc"));
        // This file exists and has SPC content, so what is tested is the name without a ".".
        QTest::newRow("no dot, not opened") << path(QStringLiteral("song"));
        QTest::newRow("empty") << QString();
    }
    void badFileShowsTheMessageAndTheWindowStillOpens() {
        QFETCH(QString, argument);
        // mkpath also succeeds when the folder is already there, which matters as this runs once
        // per data row.
        QDir().mkpath(path(QStringLiteral("folder.spc")));
        writeSpcFile(path(QStringLiteral("song")));
        // The files dir holds a "." only if the temporary directory's name has none.
        QVERIFY(!files_.path().contains(QLatin1Char('.')));

        QString message;
        int buttons = 0;
        whenMessageBox(message, buttons);
        WindowState state;
        // The message comes first; the window is watched once it has been answered.
        whenModalNamed(QStringLiteral("player-window"), [&state](QWidget* window) {
            Engine& engine = static_cast<PlayerDialog*>(window)->controller().engine();
            state.shown = true;
            state.caption = window->windowTitle();
            state.playing = engine.isPlaying();
            state.fileLoaded = engine.fileLoaded();
            window->close();
        });
        PlayerApp().run(arguments({argument}));
        // The message ends with the argument exactly as given; in the "empty" row it therefore
        // ends with the line break.
        QCOMPARE(message, QStringLiteral("Unable to load SPC file :\n") + argument);
        QCOMPARE(buttons, int(QMessageBox::Ok));
        QVERIFY(state.shown);
        QCOMPARE(state.caption, QStringLiteral("Tonvex"));
        QVERIFY(!state.playing);
        QVERIFY(!state.fileLoaded);
    }

    // The loader is chosen by the text after the argument's first ".", directories included:
    // a stream file read by the SPC loader plays as SPC, by content as a stream.
    void extensionStartsAtTheFirstDot_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("mode");
        // The playback mode tells how the file was read, because the rows all write the same
        // stream content and differ only in the name.
        const int spc = int(PlaybackMode::Spc), stream = int(PlaybackMode::DspStream);
        QTest::newRow("spc") << QStringLiteral("stream.spc") << spc;
        QTest::newRow("SPC, any case") << QStringLiteral("stream.SPC") << spc;
        QTest::newRow("dst") << QStringLiteral("stream.dst") << stream;
        QTest::newRow("other: by content") << QStringLiteral("stream.sp3") << stream;
        // After the first "." comes "tar.spc", which is not "spc", so the content decides.
        QTest::newRow("two dots: tar.spc") << QStringLiteral("stream.tar.spc") << stream;
        // The first "." is in the folder name, which leaves "2/stream.spc" as the text to match.
        QTest::newRow("dot in a directory") << QStringLiteral("v1.2/stream.spc") << stream;
    }
    void extensionStartsAtTheFirstDot() {
        QFETCH(QString, name);
        QFETCH(int, mode);
        // Creates v1.2 for the last row; in the others the folder exists already. The path handed
        // to the player is absolute, so a "." in the temporary directory's own path would become
        // the first one and change the outcome.
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        writeDspStreamFile(path(name));
        WindowState state;
        observeWindow(state);
        PlayerApp().run(arguments({path(name)}));
        QCOMPARE(state.caption, QFileInfo(name).fileName() + QStringLiteral(" - Tonvex"));
        QCOMPARE(int(state.playbackMode), mode);
        QVERIFY(state.playing);
    }

    // A voice keyed on by the snapshot gets its attack slope for the stored rate, although the
    // file is loaded before the window opens the output.
    void commandLineFileDerivesEnvelopesAtTheStoredRate() {
        // The stored rate differs from the default 29300, so the voice's step can show which of
        // the two it was derived from.
        storeSettings({"32000", "16", "2", "1"});
        QFile file(path(QStringLiteral("song.spc")));
        // ReadWrite keeps the content init() wrote; WriteOnly would truncate the file and leave
        // nothing to patch.
        QVERIFY(file.open(QIODevice::ReadWrite));
        const auto poke = [&file](qint64 at, char value) {
            file.seek(at);
            file.write(&value, 1);
        };
        // In an SPC file the DSP registers follow the 0x100-byte header and the 64 KiB of RAM:
        // 0x100 + 0x10000 = 0x10100. ADSR1 of voice 0 is register 0x05, so its byte is at 0x10105.
        poke(0x10100 + 0x05, char(0x80)); // ADSR1: ADSR, attack 4100 ms
        poke(0x10100 + 0x4C, 0x01);       // KON: voice 0
        // Closing flushes both bytes to disk before the player opens the file.
        file.close();

        WindowState state;
        observeWindow(state);
        PlayerApp().run(arguments({path(QStringLiteral("song.spc"))}));
        QVERIFY(state.playing);
        QCOMPARE(state.outputRate, 32000);
        QCOMPARE(state.firstEnvelopeStep, 15);
    }

    void emptyStoreGivesTheDefaultsAndTheyAreWrittenAtExit() {
        WindowState state;
        observeWindow(state);
        PlayerApp().run({});
        QCOMPARE(state.format.sampleRate, 29300u);
        QCOMPARE(state.format.bitsPerSample, 16);
        QCOMPARE(state.format.channels, 2);
        QCOMPARE(state.format.volumeExponent, 1);
        QCOMPARE(storedSettings(), (QStringList{"29300", "16", "2", "1"}));
        QVERIFY(QFileInfo::exists(qEnvironmentVariable("XDG_CONFIG_HOME") +
                                  QStringLiteral("/Tonvex/") + settingsApplication() +
                                  QStringLiteral(".conf")));
    }

    // Whatever the store holds, the program starts and plays: what cannot be played is played
    // with the default and said, and the store keeps what the user wrote.
    void storedValuesAreReadWideAndKept_data() {
        // "stored" goes into the store before the run, "used" is the format expected while the
        // window is up, "written" is the store after exit, and "note" is a piece of the status
        // text.
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("used");
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QString>("note");
        // An empty "written" means the store must come back exactly as stored, and an empty note
        // means that the status must not start with a settings message.
        auto row = [](const char* name, QStringList stored, QStringList used,
                      QStringList written = {}, const char* note = "") {
            QTest::newRow(name) << stored << used << (written.isEmpty() ? stored : written)
                                << QString::fromLatin1(note);
        };
        const QStringList defaultRate{"29300", "16", "2", "1"};
        row("x8", {"32000", "16", "2", "3"}, {"32000", "16", "2", "3"});
        row("rate not in the list", {"22050", "8", "1", "0"}, {"22050", "8", "1", "0"});
        row("rate 0", {"0", "16", "2", "1"}, defaultRate, {}, "Frequency 0 cannot be played");
        row("rate 1: no whole frame in a buffer", {"1", "16", "2", "1"}, defaultRate, {},
            "Frequency 1 cannot be played");
        row("rate 150", {"150", "16", "2", "1"}, {"150", "16", "2", "1"});
        row("rate 96000", {"96000", "16", "2", "1"}, {"96000", "16", "2", "1"});
        row("rate 2147483647", {"2147483647", "16", "2", "1"}, defaultRate, {},
            "Frequency 2147483647 cannot be played");
        // 4000000000 fits an unsigned 32-bit number but not a signed one, whose largest value is
        // 2147483647.
        row("rate too high", {"4000000000", "16", "2", "1"}, defaultRate, {}, "Frequency");
        row("rate past 32 bits", {"4000000000000", "16", "2", "1"}, defaultRate, {},
            "Frequency 4000000000000 cannot be played: 29300 Hz instead");
        row("negative rate", {"-1", "16", "2", "1"}, defaultRate, {}, "Frequency -1");
        row("depth 0", {"32000", "0", "2", "1"}, {"32000", "16", "2", "1"}, {},
            "BitDepth 0 cannot be played: 16 bits instead");
        row("depth 24", {"32000", "24", "2", "1"}, {"32000", "16", "2", "1"}, {}, "BitDepth 24");
        // 65552 is 65536 + 16, so its low 16 bits give a depth of 16. That is playable, hence no
        // note, and the store keeps 65552.
        row("depth cut to 16 bits", {"32000", "65552", "2", "1"}, {"32000", "16", "2", "1"});
        row("no channels", {"32000", "16", "0", "1"}, {"32000", "16", "2", "1"}, {},
            "Channels 0 cannot be played: 2 instead");
        row("three channels", {"32000", "16", "3", "1"}, {"32000", "16", "2", "1"}, {},
            "Channels 3");
        // The note is matched as one piece of text, so this row also fixes the order of the two
        // messages and the "; " between them.
        row("six channels and rate 0", {"0", "16", "6", "1"}, defaultRate, {},
            "Channels 6 cannot be played: 2 instead; Frequency 0");
        row("multiplier too large", {"32000", "16", "2", "9"}, {"32000", "16", "2", "9"});
        row("multiplier -1", {"32000", "16", "2", "-1"}, {"32000", "16", "2", "-1"});
        // One more than the largest signed 32-bit number, so it falls back to 1, whereas 9 and -1
        // above are used as they stand.
        row("multiplier past 32 bits", {"32000", "16", "2", "2147483648"},
            {"32000", "16", "2", "1"}, {}, "VM 2147483648 cannot be used: 1 instead");
        // Text that is no number counts as absent: there is no note, and the defaults replace it
        // in the store, unlike a number that cannot be played.
        row("not numbers", {"fast", "deep", "many", "loud"}, defaultRate, defaultRate);
        row("partly absent", {"44100", QString(), QString(), "2"}, {"44100", "16", "2", "2"},
            {"44100", "16", "2", "2"});
    }
    void storedValuesAreReadWideAndKept() {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, used);
        QFETCH(QStringList, written);
        QFETCH(QString, note);
        storeSettings(stored);
        WindowState state;
        observeWindow(state);
        PlayerApp().run(arguments({path(QStringLiteral("song.spc"))}));
        QVERIFY(state.shown);
        QCOMPARE(QString::number(state.format.sampleRate), used[0]);
        QCOMPARE(QString::number(state.format.bitsPerSample), used[1]);
        QCOMPARE(QString::number(state.format.channels), used[2]);
        QCOMPARE(QString::number(state.format.volumeExponent), used[3]);
        QVERIFY(state.playing);
        QCOMPARE(storedSettings(), written);
        if (note.isEmpty())
            QVERIFY2(!state.status.startsWith(QStringLiteral("Settings")),
                     qPrintable(state.status));
        else
            QVERIFY2(state.status.contains(note), qPrintable(state.status));
    }

    // A store edited by hand or by other programs: lines that mean nothing are passed over,
    // values that are no number count as absent, and what the player does not own is written
    // back as it was.
    void garbageInTheStoreIsPassedOverAndOtherKeysStay() {
        // Only Frequency and Channels hold usable numbers. "sixteen" and "2 3" are not numbers, so
        // the depth becomes 16 and VM becomes 1. The "top" line precedes the first section and is
        // read back without a group.
        QByteArray text("top=level\n"
                        "[Settings]\n"
                        "Frequency=32000\n"
                        "this line means nothing\n"
                        "BitDepth=sixteen\n"
                        "=\n"
                        "Channels=1\n"
                        "VM=2 3\n"
                        "Extra=someone else's\n");
        // The length is passed explicitly and the NUL is appended as a single character, because
        // appending a plain C string stops at its first NUL.
        text.append("\x01\x02\xff\xfe", 4).append('\0').append("binary\n");
        text.append("[Other]\n"
                    "Key=value\n"
                    "[[[\n");
        writeSettingsFile(text);
        WindowState state;
        observeWindow(state);
        PlayerApp().run(arguments({path(QStringLiteral("song.spc"))}));
        QVERIFY(state.shown);
        QVERIFY(state.playing);
        QCOMPARE(state.format.sampleRate, 32000u);
        QCOMPARE(state.format.bitsPerSample, 16);
        QCOMPARE(state.format.channels, 1);
        QCOMPARE(state.format.volumeExponent, 1);
        QCOMPARE(storedSettings(), (QStringList{"32000", "16", "1", "1"}));
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tonvex"),
                        settingsApplication());
        QCOMPARE(store.value(QStringLiteral("Settings/Extra")).toString(),
                 QStringLiteral("someone else's"));
        QCOMPARE(store.value(QStringLiteral("Other/Key")).toString(), QStringLiteral("value"));
        QCOMPARE(store.value(QStringLiteral("top")).toString(), QStringLiteral("level"));
    }

    // A store the player may read but not write: it starts and plays with what it reads,
    // exits cleanly, and the file stays as it was.
    void readOnlyStoreIsUsedAndLeftAsItWas() {
        writeSettingsFile("[Settings]\nFrequency=44100\nBitDepth=8\nChannels=1\nVM=3\n"
                          "[Other]\nKey=value\n");
        const QString store = settingsFile();
        const QByteArray before = fileBytes(store);
        const auto readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        QVERIFY(QFile::setPermissions(store, readable));
        // Without root the player must still reach the store and the song.
        const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
        // A directory needs its execute bit before anything inside it can be reached, so it is
        // added for owner, group and others; writing is left to the owner.
        const auto open =
            readable | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther | QFile::WriteOwner;
        for (const QString& dir :
             {QFileInfo(configHome).path(), configHome, QFileInfo(store).path(), files_.path()})
            QVERIFY(QFile::setPermissions(dir, open));

        // The checks inside come back as a number: 2 when the window did not show or nothing
        // played, 3 when the format differs from the store, and otherwise the exit status of
        // PlayerApp::run, which has to be 0.
        const int status = runWithoutRoot([this] {
            WindowState state;
            observeWindow(state);
            const int exitStatus = PlayerApp().run(arguments({path(QStringLiteral("song.spc"))}));
            if (!state.shown || !state.playing) return 2;
            const OutputFormat& f = state.format;
            if (f.sampleRate != 44100 || f.bitsPerSample != 8 || f.channels != 1 ||
                f.volumeExponent != 3)
                return 3;
            return exitStatus;
        });
        // Write permission returns before the skip and the comparisons, which may leave the test
        // early, so that later tests can clear and rewrite the store.
        QVERIFY(QFile::setPermissions(store, readable | QFile::WriteOwner));
        if (status == kCannotDropRoot) QSKIP("cannot give up root here");
        QCOMPARE(status, 0);
        QCOMPARE(fileBytes(store), before);
    }
};

int main(int argc, char** argv) {
    return runAppTest<StartupTest>(argc, argv);
}

#include "startup_test.moc"
