// SPDX-License-Identifier: MIT
// The settings store's table: every key written and read back, the defaults of an empty store,
// and what a hand-edited store makes of the player's own keys.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include "app/settings_store.h"
#include "app_test.h"
#include "support/unprivileged.h"

using namespace tonvex;
using namespace tonvex::test;

// Checks how readSettings() and writeSettings() carry the player's settings to and from a store on
// disk. The tests work in a store of their own, named by group_, which init() empties before each
// test or data row. Values either go through writeSettings() and come back through readSettings(),
// or are planted as raw text with store() to see how the reader treats them. The last test works
// on the store's file itself, making it impossible to write and then checking the message that
// writeSettings() returns.
class SettingsStoreTest : public QObject {
    Q_OBJECT

    const QString group_ = QStringLiteral("store-test");

    void store(const QString& key, const QVariant& value) {
        // A local object, so its destructor flushes the value to the store before the test calls
        // readSettings().
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tonvex"),
                           group_);
        settings.setValue(QStringLiteral("Settings/") + key, value);
    }

  private slots:
    void init() {
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tonvex"), group_)
            .clear();
    }

    void anEmptyStoreGivesTheDefaults() {
        const Settings settings = readSettings(group_);
        QCOMPARE(settings.format.sampleRate, 29300u);
        QCOMPARE(settings.format.bitsPerSample, 16);
        QCOMPARE(settings.format.channels, 2);
        QCOMPARE(settings.format.volumeExponent, 1);
        QCOMPARE(settings.playMode, PlayMode::LoopForever);
        QCOMPARE(settings.showDetails, false);
        QCOMPARE(settings.lastFolder, std::string());
        QCOMPARE(settings.soundModel, SoundModel::Design);
    }

    void everyValueComesBackAsWritten() {
        Settings written;
        // The values set here all differ from those an empty store gives, so a key that was not
        // written or not read shows up as its default.
        written.format = makeOutputFormat(44100, 8, 1, 3);
        written.playMode = PlayMode::TagLength;
        written.showDetails = true;
        // 0x83 can't begin a UTF-8 sequence, so a detour through UTF-8 text would damage this
        // name. It has to come back byte for byte.
        written.lastFolder = "/music/\x83\x5e\x83\x43"; // a Shift-JIS folder name
        written.soundModel = SoundModel::Console;
        writeSettings(written, group_);
        const Settings read = readSettings(group_);
        QCOMPARE(read.format.sampleRate, 44100u);
        QCOMPARE(read.format.bitsPerSample, 8);
        QCOMPARE(read.format.channels, 1);
        QCOMPARE(read.format.volumeExponent, 3);
        QCOMPARE(read.playMode, PlayMode::TagLength);
        QCOMPARE(read.showDetails, true);
        QCOMPARE(read.lastFolder, written.lastFolder);
        QCOMPARE(read.soundModel, SoundModel::Console);
    }

    void handEditedValuesOfTheNewKeys_data() {
        // The first three columns are the texts planted in the store, the last three what the
        // reader must make of them. The play mode travels as an int, so the enum needs no metatype
        // declaration.
        QTest::addColumn<QString>("playMode");
        QTest::addColumn<QString>("details");
        QTest::addColumn<QString>("soundModel");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("console");
        QTest::newRow("numbers") << "1"
                                 << "1"
                                 << "1" << int(PlayMode::TagLength) << true << true;
        // A number without a meaning falls back to the default for the mode and the sound model,
        // but details are a yes/no value, where 2 counts as on.
        QTest::newRow("unknown mode") << "7"
                                      << "2"
                                      << "2" << int(PlayMode::LoopForever) << true << false;
        QTest::newRow("negative") << "-1"
                                  << "0"
                                  << "-1" << int(PlayMode::LoopForever) << false << false;
        // Words are not interpreted: "yes" leaves the details off and "console" does not choose
        // the console's model.
        QTest::newRow("no numbers") << "fade"
                                    << "yes"
                                    << "console" << int(PlayMode::LoopForever) << false << false;
    }
    void handEditedValuesOfTheNewKeys() {
        QFETCH(QString, playMode);
        QFETCH(QString, details);
        QFETCH(QString, soundModel);
        QFETCH(int, mode);
        QFETCH(bool, shown);
        QFETCH(bool, console);
        store(QStringLiteral("PlayMode"), playMode);
        store(QStringLiteral("Details"), details);
        store(QStringLiteral("SoundModel"), soundModel);
        const Settings settings = readSettings(group_);
        QCOMPARE(int(settings.playMode), mode);
        QCOMPARE(settings.showDetails, shown);
        QCOMPARE(settings.soundModel, console ? SoundModel::Console : SoundModel::Design);
    }

    // A store that takes no writes says which file and why; nothing else goes wrong, and once
    // the file can be written again the values are there.
    void aStoreThatCannotBeSavedSaysWhy() {
        const QString file = QSettings(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Tonvex"), group_)
                                 .fileName();
        Settings settings;
        settings.volume = 40;
        // The file has to go first, as mkpath() can't create a folder where a file of that name
        // exists.
        QFile::remove(file);
        QVERIFY(QDir().mkpath(file));
        QCOMPARE(writeSettings(settings, group_), file + QStringLiteral(": it is a folder"));
        QVERIFY(QDir(file).removeRecursively());
        // With the folder gone the same call succeeds, and an empty result means that the settings
        // were saved.
        QCOMPARE(writeSettings(settings, group_), QString());
        QCOMPARE(readSettings(group_).volume, 40);

        // A file and folder that may not be written, for a user who is not root.
        const QString folder = QFileInfo(file).absolutePath();
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadOther));
        // A read-only file alone is not enough, since a writable folder would let the file be
        // replaced by a new one. The rights for others let a process that has given up root still
        // reach and read the store.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner |
                                                  QFile::ReadOther | QFile::ExeOther));
        // Root is not held back by permission bits, so the write must be tried without it. The
        // outcome comes back as a number: 0 if the message starts with the file's path and gives
        // the reason, otherwise 1.
        const int status = runWithoutRoot([&] {
            settings.volume = 10;
            const QString problem = writeSettings(settings, group_);
            return problem.startsWith(file + QStringLiteral(": ")) &&
                           problem.contains(QStringLiteral("Permission denied"))
                       ? 0
                       : 1;
        });
        // Restored before the skip and the comparison, since both can leave the function early and
        // a locked folder would make later writes to the store fail.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        // Must come before the comparison with 0, which would otherwise report a failure where the
        // check could not be made.
        if (status == kCannotDropRoot) QSKIP("root cannot be given up here");
        QCOMPARE(status, 0);
    }
};

int main(int argc, char** argv) {
    return runAppTest<SettingsStoreTest>(argc, argv);
}

#include "settings_store_test.moc"
