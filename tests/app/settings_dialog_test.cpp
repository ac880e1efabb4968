// SPDX-License-Identifier: MIT
// Audio > Settings: what the dialog shows for the format in force, and what OK does to the
// format and to the audio output.
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>

#include "app/control_ids.h"
#include "app/player_app.h"
#include "app/player_dialog.h"
#include "app_test.h"
#include "core/sound_module.h"
#include "engine/engine.h"
#include "platform/sdl/sdl_wave_device.h"
#include "playback/audio_output.h"
#include "playback/player.h"

using namespace tonvex;
using namespace tonvex::test;

namespace {

// Drives the real settings dialog and checks two results: what its controls show for a given
// output format, and what the engine holds after OK or Cancel. A typical test creates a
// PlayerDialog, gives its engine the shared device and a starting format through attach(), and
// hands runSettings() a callback that reads or sets the controls and clicks the closing button.
// The assertions on the engine follow once the dialog has closed. Widgets are found by object
// name. The last two tests run PlayerApp instead and look at the stored settings after the window
// closes.
QString checkedText(QWidget* dialog, const char* first, const char* second) {
    for (const char* name : {first, second})
        if (auto* button = dialog->findChild<QRadioButton*>(QLatin1String(name));
            button->isChecked())
            return button->text();
    // Neither button is checked when the format has no button of its own, such as 24 bits or six
    // channels; the tables expect an empty text for that.
    return QString();
}

// The callers use the result without a null check, so `name` has to be the object name of a combo
// box in the dialog.
QComboBox* list(QWidget* dialog, const char* name) {
    return dialog->findChild<QComboBox*>(QLatin1String(name));
}

// The choices to make in the dialog: a rate and a multiplier by their texts, and the two radio
// buttons by name.
struct Choice {
    QString rate;
    // Borrowed pointers: okSetsTheChosenFormat passes the temporaries of qPrintable(), which live
    // until the end of the statement that calls choose(). A Choice must not be kept beyond that
    // call.
    const char* depth;
    const char* channels;
    QString multiplier;
};

// In a list that can't be edited, setCurrentText() leaves the selection alone if no entry has that
// text, so a misspelt choice shows up as an unchanged value in the later comparison.
void choose(QWidget* dialog, const Choice& choice) {
    list(dialog, "sample-rate")->setCurrentText(choice.rate);
    dialog->findChild<QRadioButton*>(QLatin1String(choice.depth))->click();
    dialog->findChild<QRadioButton*>(QLatin1String(choice.channels))->click();
    list(dialog, "volume-multiplier")->setCurrentText(choice.multiplier);
}

} // namespace

// Lets OutputFormat be a column type in the data tables below. The macro has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(OutputFormat)

class SettingsDialogTest : public QObject {
    Q_OBJECT

    QTemporaryDir files_;
    // Engines get the address of this device. As a member it outlives the windows, which are
    // locals of the test functions.
    SdlWaveDevice device_;

    QString song() const { return files_.filePath(QStringLiteral("song.spc")); }

    // Opens Audio > Settings on `window`, lets `act` work on the dialog, and returns once the
    // dialog has closed.
    static void runSettings(PlayerDialog& window, std::function<void(QWidget*)> act) {
        // The callback has to be registered first, because trigger() comes back only after the
        // dialog has closed. For the same reason `act` must end by clicking OK or Cancel.
        whenModalNamed(QStringLiteral("settings-dialog"), std::move(act));
        window.findChild<QAction*>(QStringLiteral("audio-settings"))->trigger();
    }

    // The window's engine, playing on the test's device, in `format` as a stored setting.
    Engine& attach(PlayerDialog& window, const OutputFormat& format) {
        Engine& engine = window.controller().engine();
        engine.useWaveDevice(&device_);
        // Assigned straight to the player's field, past the dialog, so that values the dialog has
        // no control for, such as depth 24 or exponent -1, can be in force when it opens.
        engine.player().outputFormat = format;
        return engine;
    }

  private slots:
    // Qt Test calls this before each test function and each data row, so a row starts with a
    // freshly written song.
    void init() { writeSpcFile(song()); }

    // Opening the dialog changes nothing: it shows the format in force (a rate the list lacks
    // as an extra entry at its place, a multiplier as the mixer applies it), Cancel leaves the
    // format as it was and OK without a change keeps it, unusual values included.
    void openingChangesNothing_data() {
        QTest::addColumn<OutputFormat>("before");
        // The texts in the order the test collects them: rate, depth, channels, multiplier.
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("rates");
        QTest::addColumn<bool>("ok");
        const QStringList eight{"4000 Hz",  "8000 Hz",  "16000 Hz", "23900 Hz (SNES)",
                                "24000 Hz", "32000 Hz", "44100 Hz", "48000 Hz"};
        QStringList withDefault = eight;
        // Index 5 is where "32000 Hz" stands, so 29300 lands between 24000 and 32000 and the list
        // stays in ascending order.
        withDefault.insert(5, QStringLiteral("29300 Hz"));
        QStringList withLow = eight;
        withLow.prepend(QStringLiteral("1000 Hz"));
        QStringList withHigh = eight;
        withHigh.append(QStringLiteral("96000 Hz"));
        // The eight formats below are run with both buttons, giving 16 rows; the expected result
        // is the same for OK and Cancel.
        for (const bool ok : {false, true}) {
            const char* how = ok ? "OK" : "Cancel";
            // The last argument is an exponent of two, not the factor itself: 1 is shown as x2,
            // and 3 in the next row as x8.
            QTest::addRow("the defaults, %s", how)
                << makeOutputFormat(29300, 16, 2, 1)
                << QStringList{"29300 Hz", "16 bit", "Stereo", "x2"} << withDefault << ok;
            QTest::addRow("all in the lists, %s", how)
                << makeOutputFormat(23900, 8, 1, 3)
                << QStringList{"23900 Hz (SNES)", "8 bit", "Mono", "x8"} << eight << ok;
            QTest::addRow("rate below the list, %s", how)
                << makeOutputFormat(1000, 16, 2, 0)
                << QStringList{"1000 Hz", "16 bit", "Stereo", "x1"} << withLow << ok;
            QTest::addRow("rate above the list, %s", how)
                << makeOutputFormat(96000, 16, 1, 0)
                << QStringList{"96000 Hz", "16 bit", "Mono", "x1"} << withHigh << ok;
            // No radio button stands for 24 bits, so none is checked. OK must take that as "no
            // change" and leave 24 in the format rather than fall back to 8 or 16.
            QTest::addRow("depth 24, %s", how)
                << makeOutputFormat(44100, 24, 2, 0) << QStringList{"44100 Hz", "", "Stereo", "x1"}
                << eight << ok;
            QTest::addRow("six channels, %s", how)
                << makeOutputFormat(48000, 16, 6, 2) << QStringList{"48000 Hz", "16 bit", "", "x4"}
                << eight << ok;
            // Exponent 7 would be a factor of 128, but the list shows x8. The engine must still
            // hold 7 after OK, not the 3 that x8 stands for.
            QTest::addRow("multiplier x128, %s", how)
                << makeOutputFormat(4000, 16, 2, 7)
                << QStringList{"4000 Hz", "16 bit", "Stereo", "x8"} << eight << ok;
            // The other end of the range: -1 is shown as x1, yet stays -1 after OK.
            QTest::addRow("negative multiplier, %s", how)
                << makeOutputFormat(16000, 8, 2, -1)
                << QStringList{"16000 Hz", "8 bit", "Stereo", "x1"} << eight << ok;
        }
    }
    void openingChangesNothing() {
        QFETCH(OutputFormat, before);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, rates);
        QFETCH(bool, ok);
        PlayerDialog window;
        Engine& engine = attach(window, before);
        window.show();
        // The callback gathers values and the checks come after the dialog has closed. A failing
        // QVERIFY inside the callback would return from it before the click that closes the
        // dialog.
        QStringList seen, listed;
        // Starts as false so that the test also fails if the callback is not run.
        bool unchangedWhileOpen = false;
        runSettings(window, [&](QWidget* dialog) {
            const OutputFormat& now = engine.outputFormat();
            // Compared before the click, which separates a change made by opening the dialog from
            // one made by closing it.
            unchangedWhileOpen =
                now.sampleRate == before.sampleRate && now.bitsPerSample == before.bitsPerSample &&
                now.channels == before.channels && now.volumeExponent == before.volumeExponent;
            QComboBox* rateList = list(dialog, "sample-rate");
            seen << rateList->currentText() << checkedText(dialog, "8-bit", "16-bit")
                 << checkedText(dialog, "mono", "stereo")
                 << list(dialog, "volume-multiplier")->currentText();
            for (int i = 0; i < rateList->count(); ++i)
                listed << rateList->itemText(i);
            dialog->findChild<QPushButton*>(QLatin1String(ok ? "ok" : "cancel"))->click();
        });
        QVERIFY(unchangedWhileOpen);
        QCOMPARE(seen, shown);
        QCOMPARE(listed, rates);
        const OutputFormat& format = engine.outputFormat();
        QCOMPARE(format.sampleRate, before.sampleRate);
        QCOMPARE(format.bitsPerSample, before.bitsPerSample);
        QCOMPARE(format.channels, before.channels);
        QCOMPARE(format.volumeExponent, before.volumeExponent);
    }

    // A rate the list lacks can still be left for one of the eight, and back is not offered.
    void anExtraRateCanBeLeft() {
        PlayerDialog window;
        // Both starting values lack an entry of their own: 29300 is an extra one and exponent 7
        // appears as x8. An actual choice must replace them, so x4 gives exponent 2.
        Engine& engine = attach(window, makeOutputFormat(29300, 16, 2, 7));
        window.show();
        runSettings(window, [](QWidget* dialog) {
            choose(dialog, {QStringLiteral("32000 Hz"), "16-bit", "stereo", QStringLiteral("x4")});
            dialog->findChild<QPushButton*>(QStringLiteral("ok"))->click();
        });
        QCOMPARE(engine.outputFormat().sampleRate, 32000u);
        QCOMPARE(engine.outputFormat().volumeExponent, 2);
    }

    void okSetsTheChosenFormat_data() {
        QTest::addColumn<QString>("rate");
        // Depth and channels hold the object names of the radio buttons ("8-bit"), not their
        // labels ("8 bit"), while rate and multiplier hold the texts of list entries.
        QTest::addColumn<QString>("depth");
        QTest::addColumn<QString>("channels");
        QTest::addColumn<QString>("multiplier");
        QTest::addColumn<OutputFormat>("expected");
        // The suffix in the entry's text must not disturb the rate: "23900 Hz (SNES)" has to give
        // 23900.
        QTest::newRow("SNES rate") << "23900 Hz (SNES)"
                                   << "16-bit"
                                   << "stereo"
                                   << "x2" << makeOutputFormat(23900, 16, 2, 1);
        QTest::newRow("x8") << "32000 Hz"
                            << "16-bit"
                            << "stereo"
                            << "x8" << makeOutputFormat(32000, 16, 2, 3);
        QTest::newRow("smallest") << "4000 Hz"
                                  << "8-bit"
                                  << "mono"
                                  << "x1" << makeOutputFormat(4000, 8, 1, 0);
        QTest::newRow("largest") << "48000 Hz"
                                 << "16-bit"
                                 << "stereo"
                                 << "x4" << makeOutputFormat(48000, 16, 2, 2);
        QTest::newRow("8-bit stereo") << "44100 Hz"
                                      << "8-bit"
                                      << "stereo"
                                      << "x1" << makeOutputFormat(44100, 8, 2, 0);
    }
    void okSetsTheChosenFormat() {
        QFETCH(QString, rate);
        QFETCH(QString, depth);
        QFETCH(QString, channels);
        QFETCH(QString, multiplier);
        QFETCH(OutputFormat, expected);
        PlayerDialog window;
        // No row chooses 8000 Hz, so each row has at least the rate to change, even "smallest",
        // which shares the depth, channels and multiplier set here.
        Engine& engine = attach(window, makeOutputFormat(8000, 8, 1, 0));
        window.show();
        runSettings(window, [&](QWidget* dialog) {
            choose(dialog, {rate, qPrintable(depth), qPrintable(channels), multiplier});
            dialog->findChild<QPushButton*>(QStringLiteral("ok"))->click();
        });
        const OutputFormat& format = engine.outputFormat();
        QCOMPARE(format.sampleRate, expected.sampleRate);
        QCOMPARE(format.bitsPerSample, expected.bitsPerSample);
        QCOMPARE(format.channels, expected.channels);
        QCOMPARE(format.volumeExponent, expected.volumeExponent);
    }

    // OK reopens the output for the new format if a file is loaded, and goes on playing only
    // if it was playing.
    void okReopensTheOutputAsTheTransportStands_data() {
        // `state` is where the transport stands before the dialog opens; the other two columns are
        // what is expected after OK.
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<bool>("playing");
        QTest::newRow("no file") << QStringLiteral("no file") << false << false;
        QTest::newRow("paused") << QStringLiteral("paused") << true << false;
        QTest::newRow("playing") << QStringLiteral("playing") << true << true;
    }
    void okReopensTheOutputAsTheTransportStands() {
        QFETCH(QString, state);
        QFETCH(bool, opened);
        QFETCH(bool, playing);
        PlayerDialog window;
        Engine& engine = attach(window, makeOutputFormat(32000, 16, 2, 1));
        window.show();
        if (state != QLatin1String("no file")) {
            window.openFile(systemName(song()));
            engine.play();
            // Pausing after play() gives the case where a file is loaded but nothing plays: the
            // output must be open after OK and the engine must stay paused.
            if (state == QLatin1String("paused")) engine.pause();
        }
        runSettings(window, [](QWidget* dialog) {
            choose(dialog, {QStringLiteral("16000 Hz"), "8-bit", "mono", QStringLiteral("x1")});
            dialog->findChild<QPushButton*>(QStringLiteral("ok"))->click();
        });
        QCOMPARE(engine.outputState() == OutputState::Open, opened);
        QCOMPARE(engine.isPlaying(), playing);
        // One byte per sample at 16000 Hz is 16000 bytes a second, so 4000 bytes are a quarter of
        // a second. The size shows that the layout was worked out from the new format, not from
        // the 32000 Hz 16-bit stereo one.
        if (opened)
            QCOMPARE(engine.player().audioOutput.layout.bufferBytes, 4000u); // 16000 Hz, 8-bit mono
        if (state == QLatin1String("paused")) {
            engine.play(); // ">" then plays in the new format
            QVERIFY(engine.isPlaying());
        }
    }

    // Below the format's controls, "Sound :" shows the model in force, As designed at first;
    // OK makes the one chosen the engine's, Cancel keeps the one there was, and a playing song
    // plays on under the new model.
    void soundModelIsChosenBelowTheFormat() {
        PlayerDialog window;
        Engine& engine = attach(window, makeOutputFormat(32000, 16, 2, 1));
        window.show();
        window.openFile(systemName(song()));
        engine.play();
        // Opens the dialog, chooses `model`, closes with `button` and returns the model that was
        // shown before the choice. Each call thereby also checks what the previous one left
        // behind.
        const auto pick = [&](const QString& model, const char* button) {
            QString shown;
            runSettings(window, [&](QWidget* dialog) {
                QComboBox* models = list(dialog, "sound-model");
                QCOMPARE(models->property(kControlIdProperty).toInt(), 1006);
                // Vertical positions grow downwards, so these checks place the list under the
                // multiplier, above OK and inside the dialog's height.
                QVERIFY(models->geometry().top() >
                        list(dialog, "volume-multiplier")->geometry().bottom());
                QVERIFY(models->geometry().bottom() <
                        dialog->findChild<QPushButton*>(QStringLiteral("ok"))->geometry().top());
                QVERIFY(models->geometry().bottom() < dialog->height());
                shown = models->currentText();
                QCOMPARE(models->count(), 2);
                models->setCurrentText(model);
                dialog->findChild<QPushButton*>(QLatin1String(button))->click();
            });
            return shown;
        };
        QCOMPARE(pick(QStringLiteral("Like the console"), "cancel"), QStringLiteral("As designed"));
        QCOMPARE(engine.soundModel(), SoundModel::Design);
        // Expecting "As designed" again proves that the choice cancelled just before did not stay
        // in the dialog.
        QCOMPARE(pick(QStringLiteral("Like the console"), "ok"), QStringLiteral("As designed"));
        QCOMPARE(engine.soundModel(), SoundModel::Console);
        QVERIFY(engine.isPlaying());
        QCOMPARE(pick(QStringLiteral("As designed"), "ok"), QStringLiteral("Like the console"));
        QCOMPARE(engine.soundModel(), SoundModel::Design);
        QVERIFY(engine.isPlaying());
    }

    // The model chosen is stored at exit and in force at the next start.
    void theSoundModelIsStoredAtExit() {
        // Registered before run(), which shows the window and returns after it closes. The
        // settings dialog is then opened from inside this callback, and close() ends the run so
        // that the settings get stored.
        whenModalNamed(QStringLiteral("player-window"), [](QWidget* shown) {
            runSettings(*static_cast<PlayerDialog*>(shown), [](QWidget* dialog) {
                list(dialog, "sound-model")->setCurrentText(QStringLiteral("Like the console"));
                dialog->findChild<QPushButton*>(QStringLiteral("ok"))->click();
            });
            shown->close();
        });
        PlayerApp().run(arguments({song()}));
        // The application name is the file name of the running test program, so this opens the
        // store that PlayerApp has just written.
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tonvex"),
                        QFileInfo(QCoreApplication::applicationFilePath()).fileName());
        QCOMPARE(store.value(QStringLiteral("Settings/SoundModel")).toInt(), 1);
        // Starts with the other model, so the final comparison holds only if the second run called
        // back and found the console's model in force.
        SoundModel atStart = SoundModel::Design;
        whenModalNamed(QStringLiteral("player-window"), [&](QWidget* shown) {
            atStart = static_cast<PlayerDialog*>(shown)->controller().engine().soundModel();
            shown->close();
        });
        PlayerApp().run(arguments({song()}));
        QCOMPARE(atStart, SoundModel::Console);
        // The store outlives this function; without the reset, the next run of PlayerApp would
        // start with the console's model.
        store.setValue(QStringLiteral("Settings/SoundModel"), 0);
    }

    // The store holds the exponent, so x8 is written as 3. Only the multiplier is changed, and OK
    // must pass on the rate of 29300, an extra entry in the list, without altering it.
    void x8IsStoredAsVm3AtExit() {
        whenModalNamed(QStringLiteral("player-window"), [](QWidget* shown) {
            runSettings(*static_cast<PlayerDialog*>(shown), [](QWidget* dialog) {
                list(dialog, "volume-multiplier")->setCurrentText(QStringLiteral("x8"));
                dialog->findChild<QPushButton*>(QStringLiteral("ok"))->click();
            });
            shown->close();
        });
        PlayerApp().run(arguments({song()}));
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tonvex"),
                        QFileInfo(QCoreApplication::applicationFilePath()).fileName());
        QCOMPARE(store.value(QStringLiteral("Settings/VM")).toInt(), 3);
        QCOMPARE(store.value(QStringLiteral("Settings/Frequency")).toInt(), 29300); // as it was
    }
};

int main(int argc, char** argv) {
    return runAppTest<SettingsDialogTest>(argc, argv);
}

#include "settings_dialog_test.moc"
