// SPDX-License-Identifier: MIT
// File > Options: the freedesktop files that Register writes for the user, and what the
// desktop's own tools make of them.
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>

#include "app/file_types.h"
#include "app/player_dialog.h"
#include "app/resources.h"
#include "app_test.h"

using namespace tonvex;
using namespace tonvex::test;

namespace {

// A file that cannot be opened reads as a null string, so a missing file shows as no matches and a
// count of zero in the checks below, not as an error of its own.
QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Makes the parent directories first, because QFile creates the file but not its path. QVERIFY
// returns without a value when it fails, so a helper that uses it has to return void.
void writeText(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// Read from the environment at each call: init() moves both homes for every case, so a value kept
// from an earlier case would point at the wrong directory.
QString dataHome() {
    return qEnvironmentVariable("XDG_DATA_HOME");
}
QString configHome() {
    return qEnvironmentVariable("XDG_CONFIG_HOME");
}
QString package(const char* name) {
    return dataHome() + QStringLiteral("/mime/packages/") + QLatin1String(name);
}
QString desktopEntry() {
    return dataHome() + QStringLiteral("/applications/tonvex.desktop");
}

// Searches the PATH of this process as it stands at the call. The checks that need a desktop tool
// are left out where this returns false.
bool installed(const char* tool) {
    return !QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty();
}

// Output of a tool, trimmed; `environment` entries are added to the test's own.
QString runTool(const QString& program, const QStringList& arguments,
                const QStringList& environment = {}) {
    QProcess process;
    // Taken from the live environment, so the tool sees the XDG homes that init() set with
    // qputenv.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Splits at the first equals sign only: "A=b=c" sets A to "b=c".
    for (const QString& entry : environment)
        env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    // A tool that fails to start ends up here too. The marker text matters for
    // desktop-file-validate, where empty output means success: returning an empty string would
    // make a hung tool pass.
    if (!process.waitForFinished(30000)) return QStringLiteral("(timed out)");
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Runs File > Options on a main window and answers the dialog with `answer`; the message that
// tells the result, if one showed.
QString runOptions(std::function<void(QWidget*)> answer) {
    PlayerDialog window;
    window.show();
    // The answer has to be in place before the action is triggered, since the result is looked for
    // as soon as trigger() returns.
    whenModalNamed(QStringLiteral("options-dialog"), std::move(answer));
    window.findChild<QAction*>(QStringLiteral("options"))->trigger();
    // The message box is found as a descendant of the main window, so its text is copied out
    // before the window goes at the end of this function and takes the box with it. A box that is
    // absent or hidden gives a null string.
    auto* result = window.findChild<QMessageBox*>(QStringLiteral("register-result"));
    return result && result->isVisible() ? result->text() : QString();
}

} // namespace

// Each case registers file types, either through the dialog with runOptions() or by calling
// registerFileTypes() directly, and then reads back what landed under the XDG homes. Where the
// desktop's tools are installed they are asked as well, so a machine without them still checks the
// written files. All homes lie in one temporary directory, which goes with the test object.
class OptionsDialogTest : public QObject {
    Q_OBJECT

    QTemporaryDir homes_;
    // Numbers the homes, so that no case meets the files of an earlier one.
    int round_ = 0;

  private slots:
    // Every case starts from empty data and config homes.
    void init() {
        // Qt Test calls init() before every data row, not just once per test function, so each row
        // gets homes of its own.
        ++round_;
        for (const char* home : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            // The third case, for example, gets XDG_DATA_HOME-3 and XDG_CONFIG_HOME-3.
            const QString path =
                homes_.filePath(QStringLiteral("%1-%2").arg(QLatin1String(home)).arg(round_));
            QDir().mkpath(path);
            qputenv(home, QFile::encodeName(path));
        }
    }

    void opensWithItsDefaults() {
        // Filled by reference while the dialog is up: three check boxes, then three radio buttons.
        // The expected list therefore reads as every kind ticked and the first icon chosen. Had
        // the dialog never been answered, the list would be empty and the comparison would fail.
        QList<bool> state;
        runOptions([&](QWidget* dialog) {
            for (const char* id : {"spc-files", "dst-files", "rsn-files"})
                state << dialog->findChild<QCheckBox*>(QLatin1String(id))->isChecked();
            for (const char* id : {"icon-1", "icon-2", "icon-3"})
                state << dialog->findChild<QRadioButton*>(QLatin1String(id))->isChecked();
            dialog->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
        });
        QCOMPARE(state, (QList<bool>{true, true, true, true, false, false}));
        // Cancel must leave no trace, so both homes are still as empty as init() made them.
        QVERIFY(QDir(dataHome()).isEmpty());
        QVERIFY(QDir(configHome()).isEmpty());
    }

    void registerWritesTheFilesForTheChoice_data() {
        QTest::addColumn<bool>("spc");
        QTest::addColumn<bool>("dst");
        QTest::addColumn<int>("icon");
        QTest::addColumn<bool>("rsn");
        // Three icons times eight combinations of ticks make 24 rows. The values follow the order
        // of the columns, with the icon before rsn, while the row name puts it last. The icon
        // counts from 0 in the data and from 1 in the name: "icon 2" carries 1.
        for (int icon = 0; icon < 3; ++icon)
            for (int spc = 0; spc < 2; ++spc)
                for (int dst = 0; dst < 2; ++dst)
                    for (int rsn = 0; rsn < 2; ++rsn)
                        QTest::addRow("spc %d dst %d rsn %d icon %d", spc, dst, rsn, icon + 1)
                            << bool(spc) << bool(dst) << icon << bool(rsn);
    }
    void registerWritesTheFilesForTheChoice() {
        QFETCH(bool, spc);
        QFETCH(bool, dst);
        QFETCH(int, icon);
        QFETCH(bool, rsn);
        const QString result = runOptions([&](QWidget* dialog) {
            dialog->findChild<QCheckBox*>(QStringLiteral("spc-files"))->setChecked(spc);
            dialog->findChild<QCheckBox*>(QStringLiteral("dst-files"))->setChecked(dst);
            dialog->findChild<QCheckBox*>(QStringLiteral("rsn-files"))->setChecked(rsn);
            // The buttons are numbered from 1 and the data from 0, hence the addition.
            dialog->findChild<QRadioButton*>(QStringLiteral("icon-%1").arg(1 + icon))->click();
            dialog->findChild<QPushButton*>(QStringLiteral("register"))->click();
        });
        // Register tells what it did.
        if (spc || dst || rsn)
            QVERIFY2(result.startsWith(QStringLiteral("Tonvex now opens ")), qPrintable(result));
        else
            QVERIFY2(result.startsWith(QStringLiteral("Nothing was ticked")), qPrintable(result));
        // The message has to name exactly the ticked kinds, so an unticked one must not appear in
        // it either.
        QCOMPARE(result.contains(QStringLiteral("SPC files")), spc);
        QCOMPARE(result.contains(QStringLiteral("DSP streams")), dst);
        QCOMPARE(result.contains(QStringLiteral("song archives")), rsn);

        // The file types, always, with the chosen icon; the names only for ticked kinds.
        const QString types = readText(package("tonvex.xml"));
        const QString iconName = QStringLiteral("tonvex-file-%1").arg(icon + 1);
        // The closing tag is part of the search text, or "SPC Music Set" would be counted here as
        // well and make three.
        QCOMPARE(types.count(QStringLiteral("<comment>SPC Music</comment>")), 2);
        QCOMPARE(types.count(QStringLiteral("<comment>SPC Music Set</comment>")), 1);
        QCOMPARE(types.count(QStringLiteral("<icon name=\"%1\"/>").arg(iconName)), 3);
        QCOMPARE(QFile::exists(package("tonvex-spc.xml")), spc);
        QCOMPARE(QFile::exists(package("tonvex-dst.xml")), dst);
        QCOMPARE(QFile::exists(package("tonvex-rsn.xml")), rsn);
        for (int size : kIconSizes) {
            const QString sized = dataHome() + QStringLiteral("/icons/hicolor/%1x%1/").arg(size);
            // The whole listing is compared, so an icon other than the chosen one in this
            // directory fails the case. The program's own icon goes to apps and does not depend on
            // the choice.
            QCOMPARE(QDir(sized + QStringLiteral("mimetypes")).entryList(QDir::Files),
                     QStringList{iconName + ".png"});
            QVERIFY(QFile::exists(sized + QStringLiteral("apps/tonvex.png")));
        }

        const QString entry = readText(desktopEntry());
        // %F: a desktop launch with several files queues them all.
        QVERIFY(entry.contains(QStringLiteral("\nExec=") +
                               desktopExecValue(QCoreApplication::applicationFilePath()) +
                               QStringLiteral(" %F\n")));
        // The entry lists all three types whatever was ticked; the ticks decide only which name
        // packages are written.
        QVERIFY(entry.contains(
            QStringLiteral("\nMimeType=audio/x-spc;audio/x-tonvex-dst;audio/x-tonvex-rsn;\n")));

        if (installed("update-mime-database")) {
            // update-mime-database generates globs2 from the packages. Its lines begin with a
            // weight, as in "50:type:glob", so the search text starts at the type.
            const QString globs = readText(dataHome() + QStringLiteral("/mime/globs2"));
            QCOMPARE(globs.contains(QStringLiteral("audio/x-spc:*.sp7")), spc);
            QCOMPARE(globs.contains(QStringLiteral("audio/x-tonvex-dst:*.dst")), dst);
            QCOMPARE(globs.contains(QStringLiteral("audio/x-tonvex-rsn:*.rsn")), rsn);
        }
        if (installed("desktop-file-validate"))
            QCOMPARE(runTool(QStringLiteral("desktop-file-validate"), {desktopEntry()}), QString());
        if (installed("xdg-mime")) {
            // Tonvex is expected as the default for all three types even in the rows where nothing
            // was ticked.
            for (const char* type : {kSpcMimeType, kDstMimeType, kRsnMimeType})
                QCOMPARE(runTool(QStringLiteral("xdg-mime"),
                                 {QStringLiteral("query"), QStringLiteral("default"),
                                  QLatin1String(type)}),
                         QStringLiteral("tonvex.desktop"));
        }
    }

    // xdg-mime asks the desktop which type a file has: GNOME's road through gio, which weighs
    // globs as desktops do; the generic road through `mimetype` (without it, through libmagic,
    // which knows nothing of the user's types).
    void desktopToolsRecogniseTheFiles() {
        QStringList environment;
        if (installed("gio"))
            environment << QStringLiteral("XDG_CURRENT_DESKTOP=GNOME");
        else if (!installed("mimetype"))
            QSKIP("needs gio or mimetype (File::MimeInfo) for xdg-mime");
        if (!installed("xdg-mime") || !installed("update-mime-database"))
            QSKIP("needs xdg-utils and shared-mime-info");
        registerFileTypes(FileTypeChoice{}, QCoreApplication::applicationFilePath());
        QTemporaryDir files;
        writeSpcFile(files.filePath(QStringLiteral("song.spc")));
        writeSpcFile(files.filePath(QStringLiteral("song.sp3")));
        // With no extension to go by, the type can come only from the content.
        writeSpcFile(files.filePath(QStringLiteral("song without a name")));
        writeDspStreamFile(files.filePath(QStringLiteral("song.dst")));
        writeDspStreamFile(files.filePath(QStringLiteral("unnamed")));
        // The system's type for *.spc: a certificate keeps it.
        QVERIFY(QFile::copy(
            QStringLiteral(TONVEX_SOURCE_DIR "/tests/support/data/pkcs7-certificates.der"),
            files.filePath(QStringLiteral("certificates.spc"))));
        QFile set(files.filePath(QStringLiteral("game.rsn")));
        QVERIFY(set.open(QIODevice::WriteOnly));
        // The length is given because the marker ends in a zero byte: four letters and three bytes
        // make 7, and a length taken from the string would stop at 6.
        set.write(QByteArray("Rar!\x1a\x07\x00", 7)); // a RAR archive's marker, which it still is
        // Closed here so that the buffered bytes are on disk before another process reads the
        // file.
        set.close();
        const std::pair<const char*, const char*> cases[] = {
            {"song.spc", kSpcMimeType},
            {"song.sp3", kSpcMimeType},
            {"song without a name", kSpcMimeType},
            {"song.dst", kDstMimeType},
            {"unnamed", kDstMimeType},
            {"game.rsn", kRsnMimeType},
            {"certificates.spc", "application/x-pkcs7-certificates"}};
        for (const auto& [name, type] : cases) {
            QCOMPARE(runTool(QStringLiteral("xdg-mime"),
                             {QStringLiteral("query"), QStringLiteral("filetype"),
                              files.filePath(QLatin1String(name))},
                             environment),
                     QLatin1String(type));
            // The certificate's type is not one of Tonvex's, so nothing is claimed about its
            // default program.
            if (QLatin1String(type).startsWith(QLatin1String("application/"))) continue;
            QCOMPARE(
                runTool(QStringLiteral("xdg-mime"),
                        {QStringLiteral("query"), QStringLiteral("default"), QLatin1String(type)},
                        environment),
                QStringLiteral("tonvex.desktop"));
        }
    }

    // Nothing is read back or removed: a kind left unticked keeps its earlier association.
    void anUntickedKindKeepsWhatWasRegisteredBefore() {
        // The third value is the icon, counted from 0: the 0 in the second call has to show up as
        // tonvex-file-1.
        registerFileTypes(FileTypeChoice{true, true, 2}, QStringLiteral("/usr/bin/tonvex"));
        const QString spcBefore = readText(package("tonvex-spc.xml"));
        // The second call ticks neither kind but changes the icon. The spc package must keep its
        // text and the dst package must still exist, while tonvex.xml is rewritten with the new
        // icon.
        registerFileTypes(FileTypeChoice{false, false, 0}, QStringLiteral("/usr/bin/tonvex"));
        QCOMPARE(readText(package("tonvex-spc.xml")), spcBefore);
        QVERIFY(QFile::exists(package("tonvex-dst.xml")));
        QVERIFY(readText(package("tonvex.xml"))
                    .contains(QStringLiteral("<icon name=\"tonvex-file-1\"/>")));
    }

    void execQuotesTheProgramPath_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/tonvex"
                               << "\"/usr/bin/tonvex\"";
        QTest::newRow("spaces") << "/opt/My Player/tonvex"
                                << "\"/opt/My Player/tonvex\"";
        // Two layers of escaping: quoting the argument puts a backslash before the quote, dollar
        // and backtick, and the desktop file's string rule then doubles that backslash. In the
        // file, a"b becomes a\\"b.
        QTest::newRow("shell characters") << "/opt/a\"b$c`d/tonvex"
                                          << "\"/opt/a\\\\\"b\\\\$c\\\\`d/tonvex\"";
        // A single percent sign would start a field code such as %F, so it is doubled.
        QTest::newRow("percent") << "/opt/100%/tonvex"
                                 << "\"/opt/100%%/tonvex\"";
        // Both layers double it, so one backslash in the path becomes four in the file.
        QTest::newRow("backslash") << "/opt/back\\slash/tonvex"
                                   << "\"/opt/back\\\\\\\\slash/tonvex\"";
        // A line break would end the key's value, so it is written as a backslash and an n. Only
        // the string layer applies, hence the single backslash.
        QTest::newRow("newline") << "/opt/two\nlines/tonvex"
                                 << "\"/opt/two\\nlines/tonvex\"";
    }
    void execQuotesTheProgramPath() {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QCOMPARE(desktopExecValue(program), exec);
        // A plain return, not a skip: the comparison above has already tested the quoting, and the
        // validator only adds to it.
        if (!installed("desktop-file-validate")) return;
        registerFileTypes(FileTypeChoice{}, program);
        QCOMPARE(runTool(QStringLiteral("desktop-file-validate"), {desktopEntry()}), QString());
    }

    // Without xdg-mime the player writes mimeapps.list itself, keeping what else it holds.
    void withoutTheToolsMimeappsListIsWrittenDirectly_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // The whole file is compared, so the order of these lines is part of what is expected.
        const QString ours =
            QStringLiteral("audio/x-spc=tonvex.desktop\naudio/x-tonvex-dst=tonvex.desktop\n"
                           "audio/x-tonvex-rsn=tonvex.desktop\n");
        // A null string stands for no file at all, which the test tells apart with isNull().
        QTest::newRow("no file") << QString() << QStringLiteral("[Default Applications]\n") + ours;
        QTest::newRow("other sections kept")
            << QStringLiteral("[Added Associations]\ntext/plain=edit.desktop;\n")
            << QStringLiteral(
                   "[Added Associations]\ntext/plain=edit.desktop;\n\n[Default Applications]\n") +
                   ours;
        // The earlier audio/x-spc line is replaced where it stands. The two missing types go to
        // the end of their section, ahead of the blank line, and the section after it stays as it
        // was.
        QTest::newRow("earlier default replaced, others kept")
            << QStringLiteral("[Default "
                              "Applications]\naudio/x-spc=other.desktop\ntext/"
                              "plain=edit.desktop\n\n[Removed Associations]\n")
            << QStringLiteral(
                   "[Default Applications]\naudio/x-spc=tonvex.desktop\ntext/plain=edit.desktop\n"
                   "audio/x-tonvex-dst=tonvex.desktop\naudio/x-tonvex-rsn=tonvex.desktop\n\n"
                   "[Removed Associations]\n");
    }
    void withoutTheToolsMimeappsListIsWrittenDirectly() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        const QString list = configHome() + QStringLiteral("/mimeapps.list");
        if (!before.isNull()) writeText(list, before);
        const QByteArray path = qgetenv("PATH");
        // This directory is never created, so no tool can be found through PATH.
        qputenv("PATH", QFile::encodeName(homes_.filePath(QStringLiteral("no-tools"))));
        registerFileTypes(FileTypeChoice{}, QStringLiteral("/usr/bin/tonvex"));
        // Put back before the first check, because a failing QCOMPARE returns at once and would
        // leave the later cases without their tools.
        qputenv("PATH", path);
        QCOMPARE(readText(list), after);
        QVERIFY(QFile::exists(desktopEntry()));
    }
};

int main(int argc, char** argv) {
    return runAppTest<OptionsDialogTest>(argc, argv);
}

#include "options_dialog_test.moc"
