// SPDX-License-Identifier: MIT
// View > Playlist and the queue behind it, in the real widgets: what the rows show, playing,
// removing and reordering rows while music plays, files dropped where they fall, songs that
// fail marked and passed over without a box, M3U8 playlists saved and opened again, repeat and
// shuffle, and the queue with its song and position taken up at the next start.
#include <filesystem>

#include <sys/stat.h>

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QUrl>

#include "app/loop_store.h"
#include "app/player_app.h"
#include "app/player_dialog.h"
#include "app/playlist_model.h"
#include "app/playlist_window.h"
#include "app/properties_dialog.h"
#include "app/settings_store.h"
#include "app_test.h"
#include "core/sound_module.h"
#include "engine/engine.h"
#include "platform/sdl/sdl_wave_device.h"
#include "support/archive_fixture.h"
#include "support/loop_songs.h"
#include "support/music_files.h"
#include "support/temp_dir.h"

using namespace tonvex;
using namespace tonvex::test;

namespace {

QStringList column(PlaylistModel& model, int column) {
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row, column).data().toString();
    return texts;
}

QStringList queueNames(const PlayerController& controller) {
    QStringList names;
    for (const MusicItem& item : controller.queue())
        names << QString::fromStdString(item.name());
    return names;
}

// Drags `mime` over the view and drops it at `at` (viewport coordinates), as a mouse would.
void dropOnView(QTableView& view, QMimeData& mime, QPoint at) {
    QWidget* target = view.viewport();
    QDragEnterEvent enter(at, Qt::MoveAction | Qt::CopyAction, &mime, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::MoveAction | Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), Qt::MoveAction | Qt::CopyAction, &mime, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

// Just above the lower edge of `row`: a drop there lands after it.
QPoint belowRow(QTableView& view, int row) {
    const QRect rect = view.visualRect(view.model()->index(row, 1));
    return QPoint(rect.center().x(), rect.bottom() - 1);
}

QPoint aboveRow(QTableView& view, int row) {
    const QRect rect = view.visualRect(view.model()->index(row, 1));
    return QPoint(rect.center().x(), rect.top() + 1);
}

// Fails when a modal window comes up while `during` runs, and closes it.
bool anyBoxDuring(const std::function<void()>& during) {
    bool boxed = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget();
            modal && qobject_cast<QMessageBox*>(modal)) {
            boxed = true;
            modal->close();
        }
    });
    watch.start(5);
    during();
    QTest::qWait(50);
    return boxed;
}

} // namespace

class PlaylistTest : public QObject {
    Q_OBJECT

    QTemporaryDir files_;
    SdlWaveDevice device_;

    QString path(const QString& name) const { return files_.filePath(name); }
    QString path(const char* name) const { return path(QLatin1String(name)); }

    // A window with the queue `names` (files of the test's folder), the playlist shown.
    void openQueue(PlayerDialog& window, const QStringList& names) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList paths;
        for (const QString& name : names)
            paths << path(name);
        window.openFiles(arguments(paths));
        window.findChild<QAction*>(QStringLiteral("show-playlist"))->trigger();
        QVERIFY(window.playlistWindow().isVisible());
        window.playlistWindow().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window.playlistWindow()));
    }

  private slots:
    void initTestCase() {
        QVERIFY(files_.isValid());
        writeTaggedSpc(path("opening.spc"), "Opening", "Space Game", "Composer", "", "3", "500");
        writeTaggedSpc(path("boss.spc"), "Boss", "Space Game", "", "", "65");
        writeSpcFile(path("untagged.spc"));
        writeSpcFile(path("d.spc"));
        QFile noHeader(path("noheader.spc"));
        QVERIFY(noHeader.open(QIODevice::WriteOnly));
        noHeader.write(QByteArray(0x10200, '\0'));
    }

    void init() {
        QFile::remove(queueFile());
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tonvex"),
                  settingsGroup())
            .clear();
    }

    // Position, title (tag, else file name), game, length by the tag rule (its fade beside it,
    // a length no tag gives marked) and file name; the song loaded marked; the footer counts
    // the songs and adds their lengths.
    void rowsShowTheQueue() {
        PlayerDialog window;
        window.controller().engine().useWaveDevice(&device_);
        openQueue(window, {"opening.spc", "boss.spc", "untagged.spc", "noheader.spc"});
        PlaylistModel& model = *window.playlistWindow().model();
        QTRY_COMPARE(column(model, PlaylistModel::Length),
                     (QStringList{"0:03 + 0.5 s fade", "1:05", "3:00?", "3:00?"}));
        QCOMPARE(column(model, PlaylistModel::Position), (QStringList{"\u25B6 1", "2", "3", "4"}));
        QCOMPARE(column(model, PlaylistModel::Title),
                 (QStringList{"Opening", "Boss", "untagged.spc", "noheader.spc (no SPC header)"}));
        QCOMPARE(column(model, PlaylistModel::Game),
                 (QStringList{"Space Game", "Space Game", "", ""}));
        QCOMPARE(column(model, PlaylistModel::File),
                 (QStringList{"opening.spc", "boss.spc", "untagged.spc", "noheader.spc"}));
        QVERIFY(model.index(0, 1).data(Qt::FontRole).value<QFont>().bold());
        auto* footer =
            window.playlistWindow().findChild<QLabel*>(QStringLiteral("playlist-footer"));
        QTRY_COMPARE(footer->text(), QStringLiteral("1 of 4 \u00B7 7:08"));
        QCOMPARE(window.playlistWindow().windowTitle(), QStringLiteral("Playlist - Tonvex"));
    }

    // Audio > Song Length > "Intro + 2 loops, then fade": the songs are measured in the
    // background, their lengths marked; a song that ends shows its end, one the finder cannot
    // tell keeps its tag's length. The choice is kept, and what was measured is found again in
    // the cache by the file's content.
    void measuredLengthsAreShownAndKept() {
        LoopSongPlan plan;
        plan.intro = {{1, 1, 0x0900, 50}, {1, 1, 0x0C00, 51}};
        for (uint16_t pitch : {0x1000, 0x1400, 0x1800, 0x1300, 0x0C00})
            plan.loop.push_back({0, 0, pitch, 40});
        const std::vector<uint8_t> loops = loopSongSpc(plan);
        plan.ends = true;
        const std::vector<uint8_t> ends = loopSongSpc(plan);
        for (const auto& [name, bytes] : {std::pair{"loops.spc", &loops}, {"ends.spc", &ends}}) {
            QFile file(path(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(reinterpret_cast<const char*>(bytes->data()), qint64(bytes->size()));
        }
        const QString measured = QString::fromUtf16(kMeasuredMark);
        {
            PlayerDialog window;
            window.controller().engine().useWaveDevice(&device_);
            openQueue(window, {"loops.spc", "ends.spc", "opening.spc"});
            PlaylistModel& model = *window.playlistWindow().model();
            QTRY_COMPARE(column(model, PlaylistModel::Length),
                         (QStringList{"3:00?", "3:00?", "0:03 + 0.5 s fade"}));
            window.findChild<QAction*>(QStringLiteral("tag-length"))->trigger();
            window.findChild<QAction*>(QStringLiteral("length-loops-2"))->trigger();
            // Measuring takes a moment, more under the sanitizers.
            QTRY_COMPARE_WITH_TIMEOUT(column(model, PlaylistModel::Length),
                                      (QStringList{measured + "0:05 + 10 s fade", measured + "0:03",
                                                   "0:03 + 0.5 s fade"}),
                                      120000);
            const qint64 expected =
                std::llround((plan.introSeconds() + 2 * plan.loopSeconds() + 10) * 1e6);
            QVERIFY(std::abs(window.controller().songLength() - expected) < 150000);
            Settings settings = readSettings();
            window.storeSettingsIn(settings);
            QCOMPARE(settings.lengthLoops, 2);
            writeSettings(settings);
        }
        QCOMPARE(readSettings().lengthLoops, 2);
        const auto cacheOf = [](const std::vector<uint8_t>& bytes) {
            return LoopStore::cacheFile(
                QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())),
                                         QCryptographicHash::Sha256),
                SoundModel::Design);
        };
        const QString cache = cacheOf(loops);
        QVERIFY(QFile::exists(cache));
        QVERIFY(QFile::exists(cacheOf(ends)));
        // A cache file is taken as it stands: this one says 1:40 loops.
        QFile changed(cache);
        QVERIFY(changed.open(QIODevice::WriteOnly | QIODevice::Truncate));
        changed.write(R"({"outcome":"loops","intro_s":0,"length_s":50,"ends_s":0,)"
                      R"("confidence":1,"reason":""})");
        changed.close();
        PlayerDialog again;
        Settings stored = readSettings();
        stored.showPlaylist = false; // openQueue shows it
        again.applySettings(stored);
        again.controller().engine().useWaveDevice(&device_);
        openQueue(again, {"loops.spc"});
        QTRY_COMPARE(column(*again.playlistWindow().model(), PlaylistModel::Length),
                     QStringList{measured + "1:40 + 10 s fade"});
        again.controller().engine().stop();
    }

    // A cache file that is not one of ours, or holds what no measurement gives, is measured
    // again and written anew.
    void badCacheFilesAreMeasuredAgain() {
        LoopSongPlan plan;
        plan.intro = {{1, 1, 0x0900, 60}};
        for (uint16_t pitch : {0x1000, 0x1400, 0x1800})
            plan.loop.push_back({0, 0, pitch, 50});
        const std::vector<uint8_t> song = loopSongSpc(plan);
        QFile file(path("bad-cache.spc"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(song.data()), qint64(song.size()));
        file.close();
        const QString cache = LoopStore::cacheFile(
            QCryptographicHash::hash(QByteArrayView(song.data(), qsizetype(song.size())),
                                     QCryptographicHash::Sha256),
            SoundModel::Design);
        QDir().mkpath(QFileInfo(cache).path());
        const QByteArray cases[] = {
            "not json",
            R"({"outcome":"loops","intro_s":0,"length_s":0,"ends_s":0,"confidence":1})",
            R"({"outcome":"loops","intro_s":-5,"length_s":3,"ends_s":0,"confidence":1})",
            R"({"outcome":"maybe","intro_s":0,"length_s":3,"ends_s":0,"confidence":1})",
            R"({"outcome":"ends","intro_s":0,"length_s":0,"ends_s":1e300,"confidence":1})",
            QByteArray(8192, '{'),
        };
        for (const QByteArray& bad : cases) {
            QFile written(cache);
            QVERIFY(written.open(QIODevice::WriteOnly | QIODevice::Truncate));
            written.write(bad);
            written.close();
            PlayerDialog window;
            window.controller().engine().useWaveDevice(&device_);
            window.controller().setLengthLoops(1);
            openQueue(window, {"bad-cache.spc"});
            QTRY_COMPARE_WITH_TIMEOUT(
                column(*window.playlistWindow().model(), PlaylistModel::Length),
                QStringList{QString::fromUtf16(kMeasuredMark) + "0:02 + 10 s fade"}, 120000);
            QFile again(cache);
            QVERIFY(again.open(QIODevice::ReadOnly));
            QVERIFY(again.readAll().contains("\"outcome\":\"loops\""));
            window.controller().engine().stop();
        }
    }

    // Enter and a double-click play the row at once; Ctrl+A, then Delete, empties the queue
    // while the song plays on.
    void enterAndDoubleClickPlayDeleteRemoves() {
        PlayerDialog window;
        window.controller().engine().useWaveDevice(&device_);
        openQueue(window, {"opening.spc", "boss.spc", "untagged.spc"});
        QTableView& view = *window.playlistWindow().view();
        view.setFocus();
        view.setCurrentIndex(view.model()->index(1, 1));
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(window.controller().currentIndex(), 1);
        QVERIFY(window.controller().engine().isPlaying());
        const QRect third = view.visualRect(view.model()->index(2, 1));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, third.center());
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, third.center());
        QCOMPARE(window.controller().currentIndex(), 2);
        QCOMPARE(window.windowTitle(), QStringLiteral("untagged.spc - Tonvex"));

        // Shift and Ctrl pick rows as usual.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                          view.visualRect(view.model()->index(0, 1)).center());
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, third.center());
        QCOMPARE(view.selectionModel()->selectedRows().size(), 2);
        QTest::keyClick(&view, Qt::Key_Delete);
        QCOMPARE(queueNames(window.controller()), QStringList{"boss.spc"});
        QVERIFY(window.controller().engine().isPlaying());
        QCOMPARE(window.controller().currentIndex(), -1);
        QCOMPARE(window.windowTitle(), QStringLiteral("untagged.spc - Tonvex"));

        QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&view, Qt::Key_Delete);
        QCOMPARE(window.controller().queueSize(), 0);
        QVERIFY(window.controller().engine().isPlaying());
        window.controller().engine().stop();
    }

    // Rows dragged within the list move in the queue; the song playing plays on and keeps its
    // mark, and Next goes on from where it now stands.
    void dragReordersWhilePlaying() {
        PlayerDialog window;
        window.controller().engine().useWaveDevice(&device_);
        openQueue(window, {"opening.spc", "boss.spc", "untagged.spc", "d.spc"});
        PlayerController& controller = window.controller();
        QVERIFY(controller.openAt(1, true));
        QTableView& view = *window.playlistWindow().view();
        PlaylistModel& model = *window.playlistWindow().model();

        std::unique_ptr<QMimeData> rows(model.mimeData({model.index(0, 0), model.index(1, 0)}));
        dropOnView(view, *rows, belowRow(view, 2));
        QCOMPARE(queueNames(controller),
                 (QStringList{"untagged.spc", "opening.spc", "boss.spc", "d.spc"}));
        QCOMPARE(controller.currentIndex(), 2);
        QCOMPARE(column(model, PlaylistModel::Position), (QStringList{"1", "2", "\u25B6 3", "4"}));
        QCOMPARE(view.selectionModel()->selectedRows().size(), 2);
        QCOMPARE(view.selectionModel()->selectedRows().front().row(), 1);
        QVERIFY(window.controller().engine().isPlaying());

        rows.reset(model.mimeData({model.index(3, 0)}));
        dropOnView(view, *rows, aboveRow(view, 0));
        QCOMPARE(queueNames(controller),
                 (QStringList{"d.spc", "untagged.spc", "opening.spc", "boss.spc"}));
        QVERIFY(controller.next() == false); // boss.spc was the last
        QCOMPARE(window.controller().engine().loadedFileName(), std::string("boss.spc"));
        QVERIFY(window.controller().engine().isPlaying());

        // Rows of another list are no move.
        PlayerDialog other;
        std::unique_ptr<QMimeData> foreign(other.playlistWindow().model()->mimeData({}));
        QVERIFY(!model.dropMimeData(foreign.get(), Qt::MoveAction, 0, 0, {}));
        window.controller().engine().stop();
    }

    // Files, folders, archives and playlists dropped on the list join the queue where they
    // fall; the first of them is selected.
    void dropsJoinWhereTheyFall() {
        PlayerDialog window;
        window.controller().engine().useWaveDevice(&device_);
        openQueue(window, {"opening.spc", "boss.spc"});
        const QString zip = path("set.zip");
        QVERIFY(writeArchive(systemName(zip), ArchiveKind::Zip,
                             {{"y.spc", toneSpc()}, {"x.spc", toneSpc()}}));
        QTableView& view = *window.playlistWindow().view();
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(path("d.spc")), QUrl::fromLocalFile(zip)});
        dropOnView(view, files, aboveRow(view, 1));
        QCOMPARE(queueNames(window.controller()),
                 (QStringList{"opening.spc", "d.spc", "x.spc", "y.spc", "boss.spc"}));
        QCOMPARE(view.selectionModel()->selectedRows().front().row(), 1);
        QCOMPARE(window.controller().currentIndex(), 0);

        // Below the last row: the end.
        QMimeData more;
        more.setUrls({QUrl::fromLocalFile(path("untagged.spc"))});
        dropOnView(view, more, QPoint(5, view.viewport()->height() - 2));
        QCOMPARE(queueNames(window.controller()).back(), QStringLiteral("untagged.spc"));
    }

    // A song that fails to load is marked in its row, with its reason in the status bar, and
    // the walk goes past it to the next that loads; no box comes up for it.
    void aFailingSongIsMarkedAndPassedOver() {
        const QString gone = path("gone.spc");
        writeSpcFile(gone);
        PlayerDialog window;
        window.controller().engine().useWaveDevice(&device_);
        openQueue(window, {"opening.spc", "gone.spc", "boss.spc"});
        QVERIFY(QFile::remove(gone));
        window.controller().engine().play();
        QVERIFY(!anyBoxDuring([&] { QVERIFY(window.controller().next()); }));
        QCOMPARE(window.controller().currentIndex(), 2);
        QVERIFY(window.controller().engine().isPlaying());
        PlaylistModel& model = *window.playlistWindow().model();
        QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("\u2715 2"));
        QVERIFY(!model.index(1, 0).data(Qt::ToolTipRole).toString().isEmpty());
        QVERIFY(window.playlistWindow().status().contains(QStringLiteral("gone.spc")));
        // Back from boss.spc: past gone.spc again, to the first.
        QVERIFY(!anyBoxDuring([&] { QVERIFY(window.controller().previous()); }));
        QCOMPARE(window.controller().currentIndex(), 0);

        // Played at the user's word from the list, it still brings up no box.
        QVERIFY(!anyBoxDuring([&] { QVERIFY(!window.controller().openAt(1, true)); }));
        QCOMPARE(window.controller().currentIndex(), 0);
        window.controller().engine().stop();
    }

    // An archive with many members of one name: one song plays, the rest are summed up once in
    // the status bar, with no box.
    void skippedMembersAreSummedUpOnce() {
        std::vector<Member> members;
        for (int i = 0; i < 60; ++i)
            members.push_back({"same.spc", toneSpc()});
        const QString zip = path("same.zip");
        QVERIFY(writeArchive(systemName(zip), ArchiveKind::Zip, members));
        PlayerDialog window;
        window.controller().engine().useWaveDevice(&device_);
        window.show();
        QVERIFY(!anyBoxDuring([&] { window.openFile(systemName(zip)); }));
        QCOMPARE(window.controller().queueSize(), 1);
        const QString status = window.playlistWindow().status();
        QVERIFY2(status.startsWith(QStringLiteral("59 left out: ")), qPrintable(status));
        QVERIFY2(status.endsWith(QStringLiteral("; and 56 more")), qPrintable(status));
    }

    // File > Open of one file that cannot be loaded keeps the one box; several that cannot
    // are one box too.
    void fileOpenKeepsOneBox() {
        PlayerDialog window;
        window.controller().engine().useWaveDevice(&device_);
        window.show();
        int boxes = 0;
        QString text, informative;
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ++boxes;
                text = box->text();
                informative = box->informativeText();
                box->close();
            }
        });
        watch.start(5);
        window.openFiles(arguments({path("missing-1.spc"), path("missing-2.spc")}));
        QTest::qWait(50);
        QCOMPARE(boxes, 1);
        QCOMPARE(text, QStringLiteral("Unable to load SPC file :\n") + path("missing-1.spc"));
        QVERIFY2(informative.contains(QStringLiteral("1 more could not be loaded")),
                 qPrintable(informative));
    }

    // Saved as M3U8 and opened again, the queue is the same songs, whatever their names and
    // archive members; a bad line added by hand is left out with one note.
    void playlistsSaveAndOpenAgain() {
        const QString folder = path("odd names");
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/sub")));
        const QStringList names = {QStringLiteral("a song #1.spc"), QStringLiteral("#first.spc"),
                                   QStringLiteral("100% \u00FC\u30BD.spc"),
                                   QStringLiteral("sub/inner.spc")};
        QStringList paths;
        for (const QString& name : names)
            writeSpcFile(paths.emplace_back(folder + QLatin1Char('/') + name));
        const std::string shiftJis = systemName(folder) + "/\x83\x5e.spc";
        writeFile(shiftJis, toneSpc());
        const QString zip = folder + QStringLiteral("/set #2.zip");
        QVERIFY(writeArchive(systemName(zip), ArchiveKind::Zip,
                             {{"01 %41.spc", toneSpc()}, {"dir/02 #b.spc", toneSpc()}}));
        std::vector<std::string> inputs = arguments(paths);
        inputs.push_back(shiftJis);
        inputs.push_back(systemName(zip));
        inputs.push_back(systemName(path("opening.spc")));

        PlayerDialog window;
        window.controller().engine().useWaveDevice(&device_);
        window.show();
        window.openFiles(inputs);
        const std::vector<MusicItem> saved = window.controller().queue();
        QCOMPARE(saved.size(), size_t(8));

        const QString list = folder + QStringLiteral("/list.m3u8");
        whenModalNamed(QStringLiteral("save-playlist-dialog"), [&](QWidget* shown) {
            auto* dialog = static_cast<QFileDialog*>(shown);
            dialog->setDirectory(folder);
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                ->setText(QStringLiteral("list"));
            QMetaObject::invokeMethod(dialog, "accept");
            QTimer::singleShot(2000, dialog, &QDialog::reject); // a test that fails, not hangs
        });
        window.findChild<QAction*>(QStringLiteral("save-playlist"))->trigger();
        QFile written(list);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray text = written.readAll();
        QVERIFY(text.startsWith("#EXTM3U\n"));
        QVERIFY(text.contains("#EXTINF:3,Composer - Opening\n"));
        QVERIFY(text.contains("\n./#first.spc\n"));
        QVERIFY(text.contains("#EXTTONVEX-MEMBER:01 %2541.spc\n"));
        written.close();

        PlayerDialog again;
        again.show();
        QVERIFY(!anyBoxDuring([&] { again.openFile(systemName(list)); }));
        QCOMPARE(again.controller().queue(), saved);

        QVERIFY(written.open(QIODevice::Append));
        written.write("gone.spc\n");
        written.close();
        whenModalNamed(QStringLiteral("open-playlist-dialog"), [&](QWidget* shown) {
            auto* dialog = static_cast<QFileDialog*>(shown);
            dialog->setDirectory(folder);
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                ->setText(QStringLiteral("list.m3u8"));
            QMetaObject::invokeMethod(dialog, "accept");
            QTimer::singleShot(2000, dialog, &QDialog::reject);
        });
        QVERIFY(!anyBoxDuring(
            [&] { again.findChild<QAction*>(QStringLiteral("open-playlist"))->trigger(); }));
        QCOMPARE(again.controller().queue(), saved);
        QVERIFY2(again.playlistWindow().status().startsWith(QStringLiteral("Left out: ")),
                 qPrintable(again.playlistWindow().status()));
        QVERIFY2(again.playlistWindow().status().contains(QStringLiteral("line 20: ")),
                 qPrintable(again.playlistWindow().status()));
        std::filesystem::remove(shiftJis); // no name Qt could remove it by
    }

    // A playlist named on the command line is the queue; its first song plays at once.
    void aPlaylistOnTheCommandLineIsTheQueue() {
        QFile list(path("list.m3u"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("#EXTM3U\r\nboss.spc\r\n" + QFile::encodeName(path("opening.spc")) + "\r\n");
        list.close();
        QStringList queue;
        QString caption;
        bool playing = false;
        whenModalNamed(QStringLiteral("player-window"), [&](QWidget* shown) {
            auto* window = static_cast<PlayerDialog*>(shown);
            queue = queueNames(window->controller());
            caption = window->windowTitle();
            playing = window->controller().engine().isPlaying();
            window->close();
        });
        PlayerApp().run(arguments({path("list.m3u")}));
        QCOMPARE(queue, (QStringList{"boss.spc", "opening.spc"}));
        QCOMPARE(caption, QStringLiteral("boss.spc - Tonvex"));
        QVERIFY(playing);
    }

    // File > Add Files... puts the chosen files at the end while the song plays on; File >
    // Open Folder... makes the folder's songs the queue, as File > Open does.
    void addFilesAppendsAndOpenFolderReplaces() {
        QDir().mkpath(path("folder"));
        writeSpcFile(path("folder/x.spc"));
        writeSpcFile(path("folder/y.spc"));
        PlayerDialog window;
        window.controller().engine().useWaveDevice(&device_);
        openQueue(window, {"opening.spc", "boss.spc"});
        PlayerController& controller = window.controller();
        controller.play();
        whenModalNamed(QStringLiteral("open-dialog"), [&](QWidget* shown) {
            auto* dialog = static_cast<QFileDialog*>(shown);
            dialog->setDirectory(files_.path());
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                ->setText(QStringLiteral("\"untagged.spc\" \"d.spc\""));
            QMetaObject::invokeMethod(dialog, "accept");
        });
        window.findChild<QAction*>(QStringLiteral("add-files"))->trigger();
        QCOMPARE(queueNames(controller),
                 (QStringList{"opening.spc", "boss.spc", "untagged.spc", "d.spc"}));
        QCOMPARE(controller.currentIndex(), 0);
        QVERIFY(controller.engine().isPlaying());

        whenModalNamed(QStringLiteral("open-folder-dialog"), [&](QWidget* shown) {
            auto* dialog = static_cast<QFileDialog*>(shown);
            dialog->setDirectory(files_.path());
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                ->setText(QStringLiteral("folder"));
            QMetaObject::invokeMethod(dialog, "accept");
        });
        window.findChild<QAction*>(QStringLiteral("open-folder"))->trigger();
        QCOMPARE(queueNames(controller), (QStringList{"x.spc", "y.spc"}));
        QCOMPARE(window.windowTitle(), QStringLiteral("x.spc - Tonvex"));
        controller.engine().stop();
    }

    // A click on a header sorts the queue by that column, a second click the other way; the
    // song playing plays on. The search field hides the rows that do not match as it is typed.
    void sortAndSearch() {
        PlayerDialog window;
        window.controller().engine().useWaveDevice(&device_);
        openQueue(window, {"untagged.spc", "boss.spc", "opening.spc", "d.spc"});
        PlayerController& controller = window.controller();
        QVERIFY(controller.openAt(1, true)); // boss.spc
        PlaylistWindow& list = window.playlistWindow();
        QHeaderView* header = list.view()->horizontalHeader();
        const auto clickHeader = [&](int section) {
            QTest::mouseClick(
                header->viewport(), Qt::LeftButton, {},
                QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
        };
        clickHeader(PlaylistModel::Length);
        QCOMPARE(queueNames(controller),
                 (QStringList{"opening.spc", "boss.spc", "untagged.spc", "d.spc"}));
        clickHeader(PlaylistModel::Length);
        QCOMPARE(queueNames(controller),
                 (QStringList{"untagged.spc", "d.spc", "boss.spc", "opening.spc"}));
        QCOMPARE(controller.currentIndex(), 2);
        QVERIFY(controller.engine().isPlaying());
        clickHeader(PlaylistModel::File);
        QCOMPARE(queueNames(controller),
                 (QStringList{"boss.spc", "d.spc", "opening.spc", "untagged.spc"}));

        const auto shownRows = [&] {
            QStringList names;
            for (int row = 0; row < list.model()->rowCount(); ++row)
                if (!list.view()->isRowHidden(row))
                    names << QString::fromStdString(controller.itemAt(row).name());
            return names;
        };
        list.activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == &list);
        QTest::keyClick(list.view(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(list.search()->hasFocus());
        QTest::keyClicks(list.search(), QStringLiteral("space g"));
        QCOMPARE(shownRows(), (QStringList{"boss.spc", "opening.spc"}));
        QCOMPARE(controller.state(), PlayerController::State::Playing); // typing is no key
        list.search()->clear();
        QCOMPARE(shownRows().size(), 4);
        controller.engine().stop();
    }

    // A right-click on a row offers play, remove, show in folder and properties for it.
    void theRowsContextMenu() {
        PlayerDialog window;
        window.controller().engine().useWaveDevice(&device_);
        openQueue(window, {"opening.spc", "boss.spc", "d.spc"});
        PlayerController& controller = window.controller();
        PlaylistWindow& list = window.playlistWindow();
        const auto selectRow = [&list](int row) {
            list.view()->selectionModel()->setCurrentIndex(list.model()->index(row, 0),
                                                           QItemSelectionModel::ClearAndSelect |
                                                               QItemSelectionModel::Rows);
        };
        selectRow(1);
        std::unique_ptr<QMenu> menu(list.contextMenu());
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << action->text();
        QCOMPARE(texts, (QStringList{"&Play", "&Remove", "Show in &Folder", "Pr&operties..."}));
        for (QAction* action : menu->actions())
            if (action->objectName() == QLatin1String("playlist-play")) action->trigger();
        QCOMPARE(controller.currentIndex(), 1);
        QVERIFY(controller.engine().isPlaying());
        selectRow(2);
        menu.reset(list.contextMenu());
        for (QAction* action : menu->actions())
            if (action->objectName() == QLatin1String("playlist-remove")) action->trigger();
        QCOMPARE(queueNames(controller), (QStringList{"opening.spc", "boss.spc"}));
        // Properties of a row that does not play: its own tag.
        selectRow(0);
        QString title;
        whenModal([](QWidget* w) { return qobject_cast<PropertiesDialog*>(w) != nullptr; },
                  [&](QWidget* dialog) {
                      title = dialog->findChild<QLineEdit*>(QStringLiteral("title"))->text();
                      static_cast<QDialog*>(dialog)->reject();
                  });
        menu.reset(list.contextMenu());
        for (QAction* action : menu->actions())
            if (action->objectName() == QLatin1String("playlist-properties")) action->trigger();
        QCOMPARE(title, QStringLiteral("Opening"));
        list.view()->clearSelection();
        menu.reset(list.contextMenu());
        for (QAction* action : menu->actions())
            QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
        controller.engine().stop();
    }

    // The status bar tells of a song that failed while it stays in the queue marked so, and of
    // what an addition left out until another queue takes its place.
    void aStatusGoesWhenItNoLongerHolds() {
        writeSpcFile(path("lost.spc"));
        PlayerDialog window;
        window.controller().engine().useWaveDevice(&device_);
        openQueue(window, {"opening.spc", "lost.spc", "boss.spc"});
        QVERIFY(QFile::remove(path("lost.spc")));
        PlayerController& controller = window.controller();
        QVERIFY(!controller.openAt(1));
        PlaylistWindow& list = window.playlistWindow();
        QVERIFY(list.status().contains(QStringLiteral("lost.spc")));
        controller.openAt(2);
        QVERIFY(list.status().contains(QStringLiteral("lost.spc")));
        controller.removeRows({1});
        QCOMPARE(list.status(), QString());

        std::vector<Member> members{{"same.spc", toneSpc()}, {"same.spc", toneSpc()}};
        const QString zip = path("twice.zip");
        QVERIFY(writeArchive(systemName(zip), ArchiveKind::Zip, members));
        controller.appendInputs({systemName(zip)});
        QVERIFY2(list.status().startsWith(QStringLiteral("Left out: ")), qPrintable(list.status()));
        window.openFiles({systemName(path("d.spc"))});
        QCOMPARE(list.status(), QString());
    }

    // Repeat and Shuffle from the Audio menu: the whole queue goes round, one song plays
    // again at its end, and a shuffled round plays every song once.
    void repeatAndShuffle() {
        PlayerDialog window;
        window.controller().engine().useWaveDevice(&device_);
        openQueue(window, {"opening.spc", "boss.spc", "untagged.spc", "d.spc"});
        PlayerController& controller = window.controller();
        QVERIFY(window.findChild<QAction*>(QStringLiteral("repeat-off"))->isChecked());
        QVERIFY(controller.openAt(3));
        QVERIFY(!controller.next());
        window.findChild<QAction*>(QStringLiteral("repeat-queue"))->trigger();
        QCOMPARE(controller.repeat(), Repeat::Queue);
        QVERIFY(controller.next());
        QCOMPARE(controller.currentIndex(), 0);
        QVERIFY(controller.previous());
        QCOMPARE(controller.currentIndex(), 3);

        // One song, in the tag-length mode: opening.spc ends after 3.5 s and starts again.
        window.findChild<QAction*>(QStringLiteral("repeat-one"))->trigger();
        window.findChild<QAction*>(QStringLiteral("tag-length"))->trigger();
        QVERIFY(controller.openAt(0, true));
        controller.seek(3400000);
        QTRY_VERIFY_WITH_TIMEOUT(controller.position() < 1000000, 5000);
        QCOMPARE(controller.currentIndex(), 0);
        QVERIFY(window.controller().engine().isPlaying());
        window.findChild<QAction*>(QStringLiteral("loop-for-ever"))->trigger();

        window.findChild<QAction*>(QStringLiteral("repeat-off"))->trigger();
        window.findChild<QAction*>(QStringLiteral("shuffle"))->trigger();
        QVERIFY(controller.shuffle());
        QSet<int> played{controller.currentIndex()};
        while (controller.next())
            played.insert(controller.currentIndex());
        QCOMPARE(played.size(), 4);
        window.controller().engine().stop();
    }

    // Without a file named, the queue of the last run comes back with its song at its place,
    // waiting for ">"; the playlist window shows again where it was. RestoreQueue=0 switches
    // it off.
    void theQueueComesBackAtTheNextStart() {
        const QStringList names = {"opening.spc", "boss.spc", "untagged.spc"};
        QStringList paths;
        for (const QString& name : names)
            paths << path(name);
        QSize playlistSize;
        whenModalNamed(QStringLiteral("player-window"), [&](QWidget* shown) {
            auto* window = static_cast<PlayerDialog*>(shown);
            window->findChild<QAction*>(QStringLiteral("show-playlist"))->trigger();
            window->findChild<QAction*>(QStringLiteral("repeat-queue"))->trigger();
            window->playlistWindow().resize(500, 260);
            playlistSize = window->playlistWindow().size();
            QVERIFY(window->controller().openAt(1, true));
            window->controller().seek(2000000);
            window->close();
        });
        PlayerApp().run(arguments(paths));

        Repeat repeat = Repeat::Off;
        bool playsOnPlay = false;
        const auto restarted = [&](QStringList& queue, int& index, qint64& position,
                                   QString& caption, bool& playing, bool& playlistShown) {
            whenModalNamed(QStringLiteral("player-window"), [&](QWidget* shown) {
                auto* window = static_cast<PlayerDialog*>(shown);
                queue = queueNames(window->controller());
                index = window->controller().currentIndex();
                position = window->controller().position();
                caption = window->windowTitle();
                playing = window->controller().engine().isPlaying();
                playlistShown = window->playlistWindow().isVisible();
                repeat = window->controller().repeat();
                window->controller().play();
                playsOnPlay = window->controller().engine().isPlaying();
                if (playlistShown) QCOMPARE(window->playlistWindow().size(), playlistSize);
                window->close();
            });
            PlayerApp().run({});
        };
        QStringList queue;
        int index = -1;
        qint64 position = 0;
        QString caption;
        bool playing = true, playlistShown = false;
        restarted(queue, index, position, caption, playing, playlistShown);
        QCOMPARE(queue, (QStringList{"opening.spc", "boss.spc", "untagged.spc"}));
        QCOMPARE(index, 1);
        QVERIFY2(position >= 1900000 && position <= 2500000, qPrintable(QString::number(position)));
        QCOMPARE(caption, QStringLiteral("boss.spc - Tonvex"));
        QVERIFY(!playing);
        QVERIFY(playlistShown);
        QCOMPARE(repeat, Repeat::Queue);
        QVERIFY(playsOnPlay);

        // The song that played has gone: the others come back, nothing loaded.
        const QString moved = path("boss-moved.spc");
        QVERIFY(QFile::rename(path("boss.spc"), moved));
        restarted(queue, index, position, caption, playing, playlistShown);
        QVERIFY(QFile::rename(moved, path("boss.spc")));
        QCOMPARE(queue, (QStringList{"opening.spc", "untagged.spc"}));
        QCOMPARE(index, -1);
        QCOMPARE(caption, QStringLiteral("Tonvex"));

        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tonvex"),
                  settingsGroup())
            .setValue(QStringLiteral("Settings/RestoreQueue"), 0);
        restarted(queue, index, position, caption, playing, playlistShown);
        QVERIFY(queue.isEmpty());
        QCOMPARE(caption, QStringLiteral("Tonvex"));
    }

    // Playlists that name themselves or each other, a line that is no UTF-8, and lines naming a
    // FIFO, a folder and a device: a clear result for each, and nothing waits.
    void hostileLinesGiveAClearResult() {
        const QString fifo = path("pipe.spc");
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0644) == 0);
        QVERIFY(QDir(files_.path()).mkpath(QStringLiteral("empty")));
        const auto writeList = [](const QString& at, const QByteArray& text) {
            QFile file(at);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        };
        writeList(path("self.m3u8"), "self.m3u8\nother.m3u8\nopening.spc\n\xff\xfe.spc\n"
                                     "pipe.spc\nempty\n/dev/zero\n");
        writeList(path("other.m3u8"), "self.m3u8\n");
        PlayerController controller;
        controller.engine().useWaveDevice(&device_);
        QStringList leftOut, failed;
        connect(&controller, &PlayerController::inputsLeftOut,
                [&](const QStringList& problems) { leftOut << problems; });
        connect(
            &controller, &PlayerController::loadFailed,
            [&](const QString& file, const QString& reason) { failed << file + ": " + reason; });
        QVERIFY(controller.openInputs({QFile::encodeName(path("self.m3u8")).toStdString()},
                                      ExtensionRule::LastDotOfName, false, false));
        QCOMPARE(queueNames(controller), (QStringList{"opening.spc", "pipe.spc", "zero"}));
        const QString list = path("self.m3u8") + QStringLiteral(": line ");
        QCOMPARE(leftOut, (QStringList{list + "1: " + path("self.m3u8") +
                                           ": a playlist inside a playlist is not followed",
                                       list + "2: " + path("other.m3u8") +
                                           ": a playlist inside a playlist is not followed",
                                       list + "4: " + path(QStringLiteral(u"\uFFFD\uFFFD.spc")) +
                                           ": no such file or folder"}));
        QVERIFY(!controller.next());
        QCOMPARE(failed,
                 (QStringList{fifo + ": not a regular file", "/dev/zero: not a regular file"}));
        QFile::remove(fifo);
    }

    // A list of any length opens while the event loop runs on; the queue keeps 100,000 songs
    // and says what it left out. Cancel leaves the queue as it was.
    void aHugeListOpensWhileTheWindowAnswersAndIsCut() {
        QFile list(path("huge.m3u8"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        const int lines = PlayerController::kMaxQueueSongs + 5;
        list.write(QByteArray("opening.spc\n").repeated(lines));
        list.close();
        PlayerController controller;
        controller.engine().useWaveDevice(&device_);
        controller.setShuffle(true);
        QStringList leftOut;
        connect(&controller, &PlayerController::inputsLeftOut,
                [&](const QStringList& problems) { leftOut << problems; });
        int ticks = 0;
        QTimer beat;
        connect(&beat, &QTimer::timeout, [&ticks] { ++ticks; });
        beat.start(0);
        const std::string huge = QFile::encodeName(list.fileName()).toStdString();
        QVERIFY(controller.openInputs({huge}, ExtensionRule::LastDotOfName, false, false));
        QVERIFY(ticks > 0);
        QCOMPARE(controller.queueSize(), PlayerController::kMaxQueueSongs);
        QCOMPARE(leftOut, QStringList{"the queue holds at most 100000 songs: 5 were left out"});

        // Cancel as soon as the progress dialog is there (it shows itself after a second).
        leftOut.clear();
        QTimer::singleShot(0, [] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* progress = qobject_cast<QProgressDialog*>(top);
                    progress && progress->objectName() == QStringLiteral("opening-progress"))
                    progress->findChild<QPushButton*>()->click();
        });
        QVERIFY(!controller.openInputs({huge, QFile::encodeName(path("boss.spc")).toStdString()},
                                       ExtensionRule::LastDotOfName, false, false));
        QCOMPARE(controller.queueSize(), PlayerController::kMaxQueueSongs);
        QCOMPARE(leftOut.size(), 1);
        QVERIFY2(leftOut[0].startsWith(QStringLiteral("opening was cancelled")),
                 qPrintable(leftOut[0]));
    }
};

int main(int argc, char** argv) {
    return runAppTest<PlaylistTest>(argc, argv);
}

#include "playlist_test.moc"
