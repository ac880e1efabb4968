// SPDX-License-Identifier: MIT
// File > Properties: the song's fields, written into its file on OK and read again at once;
// shown without editing where the file cannot be written; a file changed meanwhile is kept.
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

#include <sys/stat.h>

#include "app/now_playing_window.h"
#include "app/player_dialog.h"
#include "app/properties_dialog.h"
#include "app_test.h"
#include "media/spc_tag.h"
#include "support/archive_fixture.h"
#include "support/music_files.h"
#include "support/temp_dir.h"

using namespace tonvex;
using namespace tonvex::test;

// Drives the properties dialog through a real PlayerDialog, as a user would. A test writes a song
// under files_, then withProperties opens it, triggers the window's action and hands the dialog to
// a callback that edits, accepts or rejects it. What the callback collects, the window's own state
// and the bytes on disk are compared once the dialog is gone. The tests share one temporary
// directory, so they keep to different file names.
class PropertiesTest : public QObject {
    Q_OBJECT

    QTemporaryDir files_;

    std::string path(const char* name) const {
        return files_.filePath(QLatin1String(name)).toStdString();
    }
    // Finds an edit line by object name, so renaming one in the dialog breaks these tests. A
    // missing field aborts the whole run through qFatal, which is why callers use the result
    // without a null check.
    static QLineEdit* field(QWidget* dialog, const char* name) {
        auto* line = dialog->findChild<QLineEdit*>(QLatin1String(name));
        if (!line) qFatal("no %s", name);
        return line;
    }
    // The cast is unchecked: pass only the dialog that withProperties hands out.
    static QString reasonOf(QWidget* dialog) {
        return static_cast<PropertiesDialog*>(dialog)->reason();
    }
    // Opens `file` in a window and File > Properties on it, then `act` on the dialog.
    void withProperties(PlayerDialog& window, const std::string& file,
                        std::function<void(QWidget*)> act) {
        window.openFile(file);
        // Armed before the trigger, because the action opens a modal dialog and the callback has
        // to be waiting by then. The callback must also close the dialog, by an accept that
        // succeeds or by reject.
        whenModalNamed(QStringLiteral("properties"), std::move(act));
        window.findChild<QAction*>(QStringLiteral("properties"))->trigger();
    }

  private slots:
    void okWritesTheFieldsAndTheSongReadsThemAtOnce() {
        writeFile(path("ost.spc"), soundtrackSpc());
        PlayerDialog window;
        NowPlayingWindow* panel = window.nowPlayingWindow();
        withProperties(window, path("ost.spc"), [&](QWidget* dialog) {
            QCOMPARE(field(dialog, "title")->text(), QStringLiteral("\u30C6\u30B9\u30C8"));
            // The track is text, not a plain number: the letter after the 3 has to survive.
            QCOMPARE(field(dialog, "track")->text(), QStringLiteral("3b"));
            QCOMPARE(field(dialog, "length")->text(), QStringLiteral("0:40"));
            QCOMPARE(field(dialog, "fade")->text(), QStringLiteral("0:03"));
            QVERIFY(!field(dialog, "title")->isReadOnly());
            // Mixes ASCII with a character outside it, so the write and the read back are both
            // tested on non-ASCII text.
            field(dialog, "title")->setText(QStringLiteral("Edited \u66F2"));
            field(dialog, "length")->setText(QStringLiteral("2:35"));
            static_cast<QDialog*>(dialog)->accept();
        });
        // The file is not opened a second time here, so the new title can only show if accepting
        // the dialog refreshed the window and its panel.
        QCOMPARE(window.controller().title(), QStringLiteral("Edited \u66F2"));
        QVERIFY(window.controller().lengthShown().startsWith(QStringLiteral("2:35")));
        QCOMPARE(panel->findChild<QLabel*>(QStringLiteral("title"))->text(),
                 QStringLiteral("Edited \u66F2"));
        const std::vector<uint8_t> bytes = readFile(path("ost.spc"));
        const SpcTag tag = parseSpcTag(bytes.data(), bytes.size());
        QCOMPARE(QString::fromStdString(tag.song), QStringLiteral("Edited \u66F2"));
        // 2:35 is 2 * 60 + 35 = 155 seconds, which the tag holds in ticks.
        QCOMPARE(tag.playLength, std::optional<uint64_t>(155 * kTagTicksPerSecond));
        // This field was not edited and must come through the rewrite unchanged.
        QCOMPARE(QString::fromStdString(tag.officialTitle), QStringLiteral("Sound Test OST"));
        const std::vector<uint8_t> before = soundtrackSpc();
        // Bytes from 0x100 up to, but not including, 0x10200 must match the original song; only
        // what lies outside that range may differ after a tag edit.
        QVERIFY(
            std::equal(before.begin() + 0x100, before.begin() + 0x10200, bytes.begin() + 0x100));
    }

    // Shown, not editable, with the reason.
    void whatCannotBeWrittenIsShownOnly() {
        writeFile(path("locked.spc"), soundtrackSpc());
        // The mode is changed after the write, since 0444 leaves nobody write permission.
        chmod(path("locked.spc").c_str(), 0444);
        // The archive member is the same song as the locked file, so one expected soundtrack
        // serves both cases.
        QVERIFY(writeArchive(path("set.zip"), ArchiveKind::Zip, {{"a.spc", soundtrackSpc()}}));
        const struct {
            std::string file;
            QString reason;
        } cases[] = {
            {path("locked.spc"),
             QStringLiteral("The file is read-only: its tag cannot be written.")},
            {path("set.zip"),
             QStringLiteral("A member of an archive: unpack it to change its tag.")},
        };
        for (const auto& c : cases) {
            PlayerDialog window;
            withProperties(window, c.file, [&](QWidget* dialog) {
                QCOMPARE(reasonOf(dialog), c.reason);
                QVERIFY(field(dialog, "title")->isReadOnly());
                QCOMPARE(field(dialog, "soundtrack")->text(), QStringLiteral("Sound Test OST"));
                // Accepting a dialog that is only shown must still close it, and without writing:
                // the locked file is compared afterwards.
                static_cast<QDialog*>(dialog)->accept();
            });
        }
        QVERIFY(readFile(path("locked.spc")) == soundtrackSpc());
    }

    // A file changed while the dialog was open stays as it was changed; the dialog says so and
    // stays open. A value a field cannot take is refused the same way.
    void aChangedFileAndABadValueAreRefused() {
        writeFile(path("song.spc"), soundtrackSpc());
        const std::vector<uint8_t> other = toneSpc("30");
        PlayerDialog window;
        // Declared outside the callback because the texts are compared after the dialog has
        // closed.
        QString refusals[2];
        int buttons = 0;
        withProperties(window, path("song.spc"), [&](QWidget* dialog) {
            auto* properties = static_cast<PropertiesDialog*>(dialog);
            field(dialog, "length")->setText(QStringLiteral("soon"));
            // Set up before accept, so that the message box raised by the refusal is caught and
            // its text stored.
            whenMessageBox(refusals[0], buttons);
            properties->accept();
            QTRY_VERIFY(!refusals[0].isEmpty());
            // A valid length again, so that the second accept gets past the field check and
            // reaches the check for a changed file.
            field(dialog, "length")->setText(QStringLiteral("1:00"));
            // Replaces the song while the dialog still holds what it read earlier.
            writeFile(path("song.spc"), other);
            whenMessageBox(refusals[1], buttons);
            properties->accept();
            QTRY_VERIFY(!refusals[1].isEmpty());
            QVERIFY(properties->isVisible());
            // Neither accept closed the dialog, so it has to be rejected for the test to go on.
            properties->reject();
        });
        QCOMPARE(refusals[0],
                 QStringLiteral("length: takes seconds, or minutes and seconds as 2:35"));
        QCOMPARE(refusals[1], QStringLiteral("The tag was not written: changed since it was read: "
                                             "nothing was written; read it again."));
        // Equal to the replacement, so neither the edits nor the earlier contents were put over
        // it.
        QVERIFY(readFile(path("song.spc")) == other);
    }
};

int main(int argc, char** argv) {
    return runAppTest<PropertiesTest>(argc, argv);
}

#include "properties_test.moc"
