// SPDX-License-Identifier: MIT
// File names as the system gives them: a name that is no valid UTF-8 (Shift-JIS, as old
// archives unpack) loads from the command line and from File > Open, and the settings group of
// a renamed copy of the program.
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMetaObject>
#include <QSettings>

#include "app/player_app.h"
#include "app/player_dialog.h"
#include "app/settings_store.h"
#include "app/system_paths.h"
#include "app_test.h"
#include "core/sound_module.h"
#include "engine/engine.h"

using namespace tonvex;
using namespace tonvex::test;

namespace {

// "タイトル.spc" in Shift-JIS.
const std::string kShiftJisName = "\x83\x5e\x83\x43\x83\x67\x83\x8b.spc";

} // namespace

class SystemPathsTest : public QObject {
    Q_OBJECT

    QTemporaryDir files_;

    std::string folder() const { return systemName(files_.path()); }

    // Writes the small SPC file under a name given as bytes.
    std::string writeSongNamed(const std::string& name) {
        const QString ascii = files_.filePath(QStringLiteral("ascii.spc"));
        writeSpcFile(ascii);
        const std::string path = folder() + "/" + name;
        if (::rename(systemName(ascii).c_str(), path.c_str()) != 0) qFatal("cannot rename");
        return path;
    }

  private slots:
    // Text decoded from such a name does not give the name back: the path must stay bytes.
    void decodedTextLosesTheName() {
        const QByteArray name = QByteArray::fromStdString(kShiftJisName);
        QVERIFY(QFile::encodeName(QFile::decodeName(name)) != name);
    }

    void theCommandLinePlaysIt() {
        const std::string path = writeSongNamed(kShiftJisName);
        QString caption;
        bool playing = false, loaded = false;
        std::string loadedName;
        whenModalNamed(QStringLiteral("player-window"), [&](QWidget* window) {
            const Engine& engine = static_cast<PlayerDialog*>(window)->controller().engine();
            caption = window->windowTitle();
            playing = engine.isPlaying();
            loaded = engine.fileLoaded();
            loadedName = engine.loadedFileName();
            window->close();
        });
        PlayerApp().run({path});
        QVERIFY(loaded);
        QCOMPARE(loadedName, kShiftJisName);
        QVERIFY(playing);
        QCOMPARE(caption, displayPath(kShiftJisName) + QStringLiteral(" - Tonvex"));
    }

    // What Qt's file dialog returns is decoded text; it is mapped back to the file's bytes.
    void theFileDialogsChoiceIsMappedBack_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("Shift-JIS") << QString();
        QTest::newRow("plain") << QStringLiteral("plain.spc");
        QTest::newRow("UTF-8") << QStringLiteral("タイトル.spc");
    }
    void theFileDialogsChoiceIsMappedBack() {
        QFETCH(QString, name);
        const std::string bytes = name.isNull() ? kShiftJisName : systemName(name);
        const std::string path = writeSongNamed(bytes);
        QCOMPARE(systemPath(displayPath(path)), path);
        PlayerDialog window;
        window.show();
        window.openFile(systemPath(displayPath(path)));
        QVERIFY(window.controller().engine().fileLoaded());
        QCOMPARE(window.controller().engine().loadedFileName(), bytes);
        QVERIFY(::unlink(path.c_str()) == 0);
    }

    // Through Qt's own file dialog, as a user picks the file.
    void fileOpenLoadsIt() {
        const std::string path = writeSongNamed(kShiftJisName);
        PlayerDialog window;
        window.show();
        whenModal([](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; },
                  [&](QWidget* w) {
                      auto* dialog = static_cast<QFileDialog*>(w);
                      dialog->setDirectory(files_.path());
                      // Typed, as the list fills in on a thread of its own.
                      dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                          ->setText(displayPath(kShiftJisName));
                      QMetaObject::invokeMethod(dialog, "accept");
                  });
        window.onFileOpen();
        QVERIFY(window.controller().engine().fileLoaded());
        QCOMPARE(window.controller().engine().loadedFileName(), kShiftJisName);
        QVERIFY(::unlink(path.c_str()) == 0);
    }

    void aPathThatNamesNothingStaysAsItIs() {
        const QString missing = files_.filePath(QStringLiteral("missing/\uFFFD.spc"));
        QCOMPARE(systemPath(missing), systemName(missing));
        QCOMPARE(systemPath(QString()), std::string());
    }

    void theSettingsGroupIsTheNameWithoutExtension_data() {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("group");
        QTest::newRow("installed") << "/usr/bin/tonvex"
                                   << "tonvex";
        QTest::newRow("renamed copy") << "/opt/x/tonvex.bin"
                                      << "tonvex";
        QTest::newRow("dot in a folder") << "/home/a.b/tonvex"
                                         << "tonvex";
        QTest::newRow("two dots") << "/tmp/tonvex.old.bin"
                                  << "tonvex.old";
    }
    void theSettingsGroupIsTheNameWithoutExtension() {
        QFETCH(QString, executable);
        QFETCH(QString, group);
        QCOMPARE(settingsGroupFor(executable), group);
    }
};

int main(int argc, char** argv) {
    return runAppTest<SystemPathsTest>(argc, argv);
}

#include "system_paths_test.moc"
