// SPDX-License-Identifier: MIT
// View > Now Playing: a window of its own with the tag, the state, a seek bar and the volume;
// and the classic window's Details line when it is narrow or there is no audio output.
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <QStatusBar>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QWheelEvent>

#include <cstring>

#include "app/now_playing_window.h"
#include "app/player_dialog.h"
#include "app/voices_window.h"
#include "app_test.h"
#include "core/sound_module.h"
#include "platform/sdl/sdl_wave_device.h"
#include "playback/audio_output.h"
#include "support/music_files.h"

using namespace tonvex;
using namespace tonvex::test;

namespace {

constexpr qint64 kSecond = 1000000;

// The tone with every text field of the tag filled (ID666 text layout).
void writeTaggedTone(const QString& path, const std::string& seconds) {
    std::vector<uint8_t> bytes = toneSpc(seconds);
    const std::pair<size_t, const char*> fields[] = {
        {0x4E, "Forest of Mana"}, {0x6E, "Dumped by us"}, {0x7E, "Loops well"},
        {0x9E, "12/18/2026"},     {0xB1, "A Composer"},
    };
    for (const auto& [offset, text] : fields)
        std::memcpy(&bytes[offset], text, std::strlen(text));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

} // namespace

class NowPlayingTest : public QObject {
    Q_OBJECT

    QTemporaryDir files_;
    SdlWaveDevice device_;
    const QByteArray driver_ = qgetenv("SDL_AUDIODRIVER");

    QString path(const char* name) const { return files_.filePath(QLatin1String(name)); }

    template <typename T> static T* child(QWidget* window, const char* name) {
        T* found = window->findChild<T*>(QLatin1String(name));
        if (!found) qFatal("no %s", name);
        return found;
    }
    static QAction* action(QWidget& window, const char* name) {
        return child<QAction>(&window, name);
    }

    // The window's engine, playing on the test's device in the tests' format.
    Engine& attach(PlayerDialog& window) {
        Engine& engine = window.controller().engine();
        engine.useWaveDevice(&device_);
        engine.applyOutputFormat(makeOutputFormat(32000, 16, 2, 1));
        return engine;
    }

  private slots:
    void init() {
        writeTaggedTone(path("tone.spc"), "95");
        writeTaggedTone(path("short.spc"), "2");
    }

    void cleanup() { qputenv("SDL_AUDIODRIVER", driver_); }

    // Off by default; View > Now Playing shows a top-level window beside the classic one, and
    // closing it unticks the item.
    void aWindowOfItsOwnFromTheViewMenu() {
        PlayerDialog window;
        attach(window);
        window.show();
        NowPlayingWindow* panel = window.nowPlayingWindow();
        QVERIFY(!panel->isVisible());
        QVERIFY(!action(window, "show-now-playing")->isChecked());
        action(window, "show-now-playing")->trigger();
        QVERIFY(panel->isVisible());
        QVERIFY(panel->isWindow());
        QVERIFY(panel->window() != &window);
        panel->close();
        QVERIFY(!action(window, "show-now-playing")->isChecked());
        // Shown or not, where and how large, through the settings.
        action(window, "show-now-playing")->trigger();
        panel->resize(500, 300);
        Settings settings;
        window.storeSettingsIn(settings);
        QVERIFY(settings.showNowPlaying);
        PlayerDialog again;
        again.applySettings(settings);
        again.show();
        QVERIFY(again.nowPlayingWindow()->isVisible());
        QCOMPARE(again.nowPlayingWindow()->size(), QSize(500, 300));
    }

    void showsTheTagAndTheState() {
        PlayerDialog window;
        attach(window);
        window.show();
        window.openFile(systemName(path("tone.spc")));
        NowPlayingWindow* panel = window.nowPlayingWindow();
        const std::pair<const char*, const char*> fields[] = {
            {"title", "Tone"},          {"game", "Forest of Mana"}, {"artist", "A Composer"},
            {"dumper", "Dumped by us"}, {"comment", "Loops well"},  {"date", "12/18/2026"},
            {"state", "Stopped"},
        };
        for (const auto& [name, text] : fields)
            QCOMPARE(child<QLabel>(panel, name)->text(), QLatin1String(text));
        window.controller().play();
        QCOMPARE(child<QLabel>(panel, "state")->text(), QStringLiteral("Playing"));
        window.controller().pause();
        QCOMPARE(child<QLabel>(panel, "state")->text(), QStringLiteral("Paused"));
    }

    // Tag text by the text rule and by View > Tag Text; xid6's soundtrack fields, shown only
    // where a song has them; the fade beside the length, and a length no tag gives marked.
    void tagTextAndTheSoundtracksFields() {
        const auto write = [this](const char* name, const std::vector<uint8_t>& bytes) {
            QFile file(path(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        };
        write("ost.spc", soundtrackSpc());
        write("untimed.spc", toneSpc());
        PlayerDialog window;
        attach(window);
        window.show();
        NowPlayingWindow* panel = window.nowPlayingWindow();
        panel->show();
        window.openFile(systemName(path("ost.spc")));
        QCOMPARE(child<QLabel>(panel, "title")->text(), QStringLiteral("\u30C6\u30B9\u30C8"));
        QCOMPARE(child<QLabel>(panel, "soundtrack")->text(), QStringLiteral("Sound Test OST"));
        QCOMPARE(child<QLabel>(panel, "track")->text(), QStringLiteral("3b, disc 2"));
        QCOMPARE(child<QLabel>(panel, "publisher")->text(),
                 QStringLiteral("Tonvex Records, \u00A9 1995"));
        QCOMPARE(child<QLabel>(panel, "loop")->text(),
                 QStringLiteral("intro 0:20 + loop 0:10 \u00D7 2"));
        QVERIFY(child<QLabel>(panel, "track")->isVisible());
        QCOMPARE(child<QLabel>(panel, "time")->text(), QStringLiteral("0:00 / 0:40 + 3 s fade"));
        QVERIFY(window.controller().summary().contains(QStringLiteral("/ 0:40 + 3 s fade")));

        action(window, "tag-text-windows-1252")->trigger();
        QCOMPARE(child<QLabel>(panel, "title")->text(), QStringLiteral("\u0192e\u0192X\u0192g"));
        Settings settings;
        window.storeSettingsIn(settings);
        QCOMPARE(settings.tagEncoding, TagEncoding::Windows1252);
        PlayerDialog again;
        again.applySettings(settings);
        QVERIFY(action(again, "tag-text-windows-1252")->isChecked());
        QCOMPARE(again.controller().tagEncoding(), TagEncoding::Windows1252);

        window.openFile(systemName(path("untimed.spc")));
        QVERIFY(!child<QLabel>(panel, "track")->isVisible());
        QCOMPARE(child<QLabel>(panel, "time")->text(), QStringLiteral("0:00 / 3:00?"));
    }

    // Keys and the wheel seek at once, as a slider steps; a drag seeks where it is let go.
    void theSeekBarSeeks() {
        PlayerDialog window;
        Engine& engine = attach(window);
        window.show();
        window.openFile(systemName(path("tone.spc")));
        window.controller().play();
        NowPlayingWindow* panel = window.nowPlayingWindow();
        panel->show();
        auto* seek = child<QSlider>(panel, "seek");
        QCOMPARE(seek->maximum(), 95 * 1000); // the tag's play length, no fade
        QTest::keyClick(seek, Qt::Key_Right);
        QVERIFY(window.controller().position() >= 5 * kSecond);
        QVERIFY(window.controller().position() < 6 * kSecond);
        QWheelEvent wheel(QPointF(5, 5), seek->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(seek, &wheel);
        QTRY_VERIFY(!window.controller().seeking());
        QVERIFY(window.controller().position() >= 10 * kSecond);

        seek->setSliderDown(true);
        seek->setSliderPosition(60 * 1000);
        QVERIFY2(window.controller().position() < 30 * kSecond, "no seek while dragging");
        QVERIFY(child<QLabel>(panel, "time")->text().startsWith(QStringLiteral("1:00 / ")));
        seek->setSliderDown(false);
        QTRY_VERIFY(!window.controller().seeking());
        QVERIFY(window.controller().position() >= 60 * kSecond);
        QVERIFY(window.controller().position() < 61 * kSecond);
        QVERIFY(engine.isPlaying());
        QCOMPARE(seek->value(), int(window.controller().position() / 1000));

        // A click goes where it falls, not 30 s towards it: a quarter of the way along is
        // about a quarter of the song.
        QStyleOptionSlider option;
        option.initFrom(seek);
        option.orientation = Qt::Horizontal;
        option.minimum = seek->minimum();
        option.maximum = seek->maximum();
        const QRect groove = seek->style()->subControlRect(QStyle::CC_Slider, &option,
                                                           QStyle::SC_SliderGroove, seek);
        QTest::mouseClick(seek, Qt::LeftButton, {},
                          QPoint(groove.left() + groove.width() / 4, groove.center().y()));
        QTRY_VERIFY(!window.controller().seeking());
        const qint64 quarter = 95 * kSecond / 4;
        QVERIFY2(std::abs(window.controller().position() - quarter) < 6 * kSecond,
                 qPrintable(QString::number(window.controller().position())));
    }

    // A far seek runs in slices from the event loop: the call returns long before the
    // emulation is there, the status shows how far it has come, and the music goes on from
    // there as the transport chose meanwhile; stop abandons one under way.
    void aFarSeekRunsInSlices() {
        PlayerDialog window;
        Engine& engine = attach(window);
        window.show();
        window.openFile(systemName(path("tone.spc")));
        PlayerController& controller = window.controller();
        NowPlayingWindow* panel = window.nowPlayingWindow();
        controller.play();
        const qint64 far = 40 * 60 * kSecond;
        controller.seek(far);
        QVERIFY(controller.seeking());
        QVERIFY(controller.position() < far);
        QCOMPARE(controller.state(), PlayerController::State::Playing);
        QTRY_VERIFY(panel->status().startsWith(QStringLiteral("Seeking to 40:00")));
        QTRY_VERIFY_WITH_TIMEOUT(!controller.seeking(), 60000);
        QVERIFY(controller.position() >= far && controller.position() < far + kSecond);
        QVERIFY(engine.isPlaying());
        QVERIFY(panel->status().isEmpty());

        // Back to a checkpoint of the render (by then one every 80 s): at once.
        controller.seek(far / 2);
        QVERIFY(!controller.seeking());
        QVERIFY(controller.position() >= far / 2 && controller.position() < far / 2 + kSecond);

        // Farther from one, paused on the way: it arrives and waits there.
        const qint64 between = far / 2 + 50 * kSecond;
        controller.seek(between);
        QVERIFY(controller.seeking());
        controller.pause();
        QTRY_VERIFY_WITH_TIMEOUT(!controller.seeking(), 60000);
        QCOMPARE(controller.state(), PlayerController::State::Paused);
        QVERIFY(!engine.isPlaying());
        QVERIFY(controller.position() >= between && controller.position() < between + kSecond);

        // Stopped on the way: back at the start, and it stays there.
        controller.play();
        controller.seek(far);
        controller.stop();
        QVERIFY(!controller.seeking());
        QTest::qWait(50);
        QCOMPARE(controller.position(), 0);
        QCOMPARE(controller.state(), PlayerController::State::Stopped);
    }

    // View > Voices: meters of what is heard, measured only while the window is open; a click
    // mutes as Audio > Voices and the keys do; pausing lets them fall, a seek brings them back.
    // Under either sound model.
    void theVoicesWindow_data() {
        QTest::addColumn<int>("model");
        QTest::newRow("as designed") << int(SoundModel::Design);
        QTest::newRow("like the console") << int(SoundModel::Console);
    }
    void theVoicesWindow() {
        QFETCH(int, model);
        PlayerDialog window;
        attach(window);
        window.controller().engine().setSoundModel(SoundModel(model));
        window.show();
        PlayerController& controller = window.controller();
        VoicesWindow* voices = window.voicesWindow();
        QVERIFY(!voices->isVisible());
        window.openFile(systemName(path("tone.spc")));
        controller.play();
        ChunkMeters meters;
        QVERIFY2(!window.controller().engine().metersOf(0, 1000, meters),
                 "nothing measured while it is closed");
        controller.stop();

        action(window, "show-voices")->trigger();
        QVERIFY(voices->isVisible() && voices->isWindow());
        controller.play();
        voices->refresh(); // the first chunk: voice 1 keyed on
        QVERIFY(voices->meter(0)->meter().flags & kMeterKeyedOn);
        QVERIFY(voices->meter(0)->keyMarkShown());
        QTRY_VERIFY(voices->meter(0)->shownLevel() > 0.5);
        for (int v = 1; v < kVoiceCount; ++v)
            QCOMPARE(voices->meter(v)->shownLevel(), 0.0);
        QVERIFY(child<QProgressBar>(voices, "master-left")->value() > 0);
        QCOMPARE(voices->meter(0)->meter().source, uint8_t(0));

        QTest::mouseClick(voices->meter(0), Qt::LeftButton);
        QCOMPARE(controller.mutedVoices(), uint8_t(1));
        QVERIFY(action(window, "voice-1")->isChecked());
        QVERIFY(voices->meter(0)->muted());
        action(window, "voice-1")->trigger();
        QVERIFY(!voices->meter(0)->muted());

        controller.pause();
        QTRY_COMPARE(voices->meter(0)->shownLevel(), 0.0);
        controller.play();
        controller.seek(5 * kSecond);
        QTRY_VERIFY(voices->meter(0)->shownLevel() > 0.5);
        QVERIFY(!voices->meter(0)->keyMarkShown());

        voices->close();
        QVERIFY(!action(window, "show-voices")->isChecked());
        controller.stop();
        controller.play();
        QVERIFY2(!window.controller().engine().metersOf(0, 1000, meters),
                 "closed again: nothing measured");
        Settings settings;
        window.storeSettingsIn(settings);
        QVERIFY(!settings.showVoices);
    }

    // "Loop for ever" plays on past the tag's length: the bar holds at its end, the time runs on
    // and says so.
    void pastTheLengthTheBarHoldsAndTheTimeCounts() {
        PlayerDialog window;
        attach(window);
        window.show();
        window.openFile(systemName(path("short.spc")));
        NowPlayingWindow* panel = window.nowPlayingWindow();
        auto* seek = child<QSlider>(panel, "seek");
        window.controller().seek(30 * kSecond);
        QTRY_VERIFY(!window.controller().seeking());
        QCOMPARE(seek->value(), seek->maximum());
        const QString time = child<QLabel>(panel, "time")->text();
        QVERIFY2(time.startsWith(QStringLiteral("0:30 / 0:02")), qPrintable(time));
        QVERIFY2(time.contains(QStringLiteral("looping")), qPrintable(time));
    }

    // A cubic curve from the slider to the gain, a mute that keeps the volume, both stored.
    void theVolumeSliderAndMute() {
        PlayerDialog window;
        Engine& engine = attach(window);
        window.show();
        NowPlayingWindow* panel = window.nowPlayingWindow();
        auto* volume = child<QSlider>(panel, "volume");
        auto* mute = child<QToolButton>(panel, "mute");
        QCOMPARE(volume->value(), 100);
        QCOMPARE(engine.gain(), 1.0);
        const std::pair<int, double> steps[] = {{50, 0.125}, {0, 0.0}, {80, 0.512}, {100, 1.0}};
        for (const auto& [percent, gain] : steps) {
            volume->setValue(percent);
            QVERIFY(qAbs(engine.gain() - gain) < 1e-4);
            QCOMPARE(child<QLabel>(panel, "volume-text")->text(),
                     QStringLiteral("%1%").arg(percent));
        }
        volume->setValue(50);
        mute->click();
        QCOMPARE(engine.gain(), 0.0);
        QCOMPARE(volume->value(), 50);
        Settings settings;
        window.storeSettingsIn(settings);
        QCOMPARE(settings.volume, 50);
        QVERIFY(settings.volumeMuted);
        mute->click();
        QVERIFY(qAbs(engine.gain() - 0.125) < 1e-4);

        PlayerDialog again;
        again.applySettings(settings);
        QCOMPARE(child<QSlider>(again.nowPlayingWindow(), "volume")->value(), 50);
        QVERIFY(child<QToolButton>(again.nowPlayingWindow(), "mute")->isChecked());
        QCOMPARE(again.controller().engine().gain(), 0.0);
    }

    // When the line is too narrow for the whole summary, the state and the times come first;
    // the tooltip keeps it whole.
    void aNarrowDetailsLineLeadsWithTheTimes() {
        const QString longName = QStringLiteral("a song whose name goes on and on and on.spc");
        QFile::copy(path("tone.spc"), files_.filePath(longName));
        PlayerDialog window;
        attach(window);
        window.show();
        action(window, "show-details")->trigger();
        window.openFile(systemName(path("tone.spc")));
        window.controller().play();
        auto* line = child<QLabel>(&window, "details-line");
        QVERIFY2(line->text().startsWith(QStringLiteral("\u25B6 0:0")), qPrintable(line->text()));
        QVERIFY2(line->text().contains(QStringLiteral("/ 1:35")), qPrintable(line->text()));
        QVERIFY(window.toolTip().startsWith(QStringLiteral("Playing  0:0")));
        QVERIFY(window.toolTip().endsWith(QStringLiteral("Tone - Forest of Mana")));
    }

    // A file without the SPC header text loads as any other, and the line says it lacks it.
    void aFileWithoutTheHeaderIsMarked_data() {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<bool>("marked");
        QTest::newRow("the header") << QByteArray("SNES-SPC700 Sound File Data v0.30") << false;
        QTest::newRow("zeros") << QByteArray(33, '\0') << true;
        QTest::newRow("almost") << QByteArray("SNES-SPC701 Sound File Data v0.30") << true;
    }
    void aFileWithoutTheHeaderIsMarked() {
        QFETCH(QByteArray, start);
        QFETCH(bool, marked);
        QFile file(path("tone.spc"));
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.write(start);
        file.close();
        PlayerDialog window;
        attach(window);
        window.openFile(systemName(path("tone.spc")));
        QVERIFY(window.controller().canPlay());
        QCOMPARE(window.toolTip().endsWith(QStringLiteral(" (no SPC header)")), marked);
        QCOMPARE(window.controller().shortSummary().endsWith(QStringLiteral(" (no SPC header)")),
                 marked);
    }

    // No audio output shows in the classic window even with Details off, the reason in the
    // Now Playing window's status; both go when the output works again.
    void noAudioOutputShowsWithTheReason_data() {
        QTest::addColumn<bool>("sdlFails");
        QTest::newRow("SDL cannot start") << true;
        QTest::newRow("a format the engine cannot render") << false;
    }
    void noAudioOutputShowsWithTheReason() {
        QFETCH(bool, sdlFails);
        PlayerDialog window;
        Engine& engine = attach(window);
        window.show();
        auto* line = child<QLabel>(&window, "details-line");
        NowPlayingWindow* panel = window.nowPlayingWindow();
        window.openFile(systemName(path("tone.spc")));
        const OutputFormat good = engine.outputFormat();
        if (sdlFails) {
            qputenv("SDL_AUDIODRIVER", "no-such-driver");
            engine.applyOutputFormat(good); // opens the output again
        } else {
            OutputFormat sixChannels = good;
            sixChannels.channels = 6;
            engine.applyOutputFormat(sixChannels);
        }
        window.controller().play();
        QCOMPARE(window.controller().state(), PlayerController::State::NoOutput);
        QApplication::processEvents();
        QVERIFY(line->isVisible());
        QVERIFY(line->text().startsWith(QStringLiteral("No audio output")));
        const QString status = panel->status();
        QVERIFY2(status.startsWith(QStringLiteral("No audio output: ")), qPrintable(status));
        if (sdlFails)
            QVERIFY2(status.contains(QStringLiteral("no-such-driver")), qPrintable(status));
        else
            QVERIFY2(status.contains(QStringLiteral("6 channels")), qPrintable(status));

        qputenv("SDL_AUDIODRIVER", driver_);
        engine.applyOutputFormat(good);
        window.controller().play();
        QCOMPARE(window.controller().state(), PlayerController::State::Playing);
        QApplication::processEvents();
        QVERIFY(!line->isVisible());
        QVERIFY(panel->status().isEmpty());
    }
};

int main(int argc, char** argv) {
    return runAppTest<NowPlayingTest>(argc, argv);
}

#include "now_playing_test.moc"
