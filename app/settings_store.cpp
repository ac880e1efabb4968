// SPDX-License-Identifier: MIT
#include "app/settings_store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

namespace tonvex {

namespace {

// A key of the store: integers (text that is no number counts as absent) or bytes.
struct Key {
    // This text is both the key in the store and the index into Settings::asStored, so renaming it
    // orphans the value users already have. fitsField() also picks "Frequency" and "VM" out by
    // this text.
    const char* name;
    // True sends the value through the number check, fitsField() and asStored in readSettings();
    // false hands the stored value to `set` untouched, which then does its own checking.
    bool integer;
    // Gives what writeSettings() stores. readSettings() calls it too, right after `set`, to note
    // what a stored number turned into, so its result must depend on the setting alone.
    QVariant (*get)(const Settings&);
    // For an integer key the value arrives as an unsigned 32-bit number, negatives wrapped: a
    // stored -1 comes in as 4294967295, and a signed field gets its -1 back by the cast to
    // int32_t.
    void (*set)(Settings&, const QVariant&);
};

// Both readSettings() and writeSettings() walk this table, so a new setting needs one row here and
// no code there. Each setter must cope with any 32-bit number, because fitsField() narrows the
// range for two keys only.
const Key kKeys[] = {
    {"Frequency", true, [](const Settings& s) -> QVariant { return s.format.sampleRate; },
     [](Settings& s, const QVariant& v) { s.format.sampleRate = v.toUInt(); }},
    {"BitDepth", true, [](const Settings& s) -> QVariant { return s.format.bitsPerSample; },
     [](Settings& s, const QVariant& v) { s.format.bitsPerSample = uint16_t(v.toUInt()); }},
    {"Channels", true, [](const Settings& s) -> QVariant { return s.format.channels; },
     [](Settings& s, const QVariant& v) { s.format.channels = uint16_t(v.toUInt()); }},
    {"VM", true, [](const Settings& s) -> QVariant { return s.format.volumeExponent; },
     [](Settings& s, const QVariant& v) { s.format.volumeExponent = int32_t(v.toUInt()); }},
    {"PlayMode", true, [](const Settings& s) -> QVariant { return uint32_t(s.playMode); },
     [](Settings& s, const QVariant& v) {
         // A stored 7 plays as LoopForever, yet the file keeps its 7: `get` still gives the 0
         // noted at reading, so writeSettings() puts the old text back.
         s.playMode = v.toUInt() == 1 ? PlayMode::TagLength : PlayMode::LoopForever;
     }},
    {"Details", true, [](const Settings& s) -> QVariant { return uint32_t(s.showDetails); },
     [](Settings& s, const QVariant& v) { s.showDetails = v.toUInt() != 0; }},
    {"SoundModel", true, [](const Settings& s) -> QVariant { return uint32_t(s.soundModel); },
     [](Settings& s, const QVariant& v) {
         s.soundModel = v.toUInt() == 1 ? SoundModel::Console : SoundModel::Design;
     }},
    {"LastFolder", false,
     [](const Settings& s) -> QVariant { return QByteArray::fromStdString(s.lastFolder); },
     [](Settings& s, const QVariant& v) { s.lastFolder = v.toByteArray().toStdString(); }},
    {"Volume", true, [](const Settings& s) -> QVariant { return uint32_t(s.volume); },
     [](Settings& s, const QVariant& v) { s.volume = int(std::min(v.toUInt(), 100u)); }},
    {"Muted", true, [](const Settings& s) -> QVariant { return uint32_t(s.volumeMuted); },
     [](Settings& s, const QVariant& v) { s.volumeMuted = v.toUInt() != 0; }},
    {"NowPlayingWindow", true,
     [](const Settings& s) -> QVariant { return uint32_t(s.showNowPlaying); },
     [](Settings& s, const QVariant& v) { s.showNowPlaying = v.toUInt() != 0; }},
    {"NowPlayingGeometry", false,
     [](const Settings& s) -> QVariant { return s.nowPlayingGeometry; },
     [](Settings& s, const QVariant& v) { s.nowPlayingGeometry = v.toByteArray(); }},
    {"VoicesWindow", true, [](const Settings& s) -> QVariant { return uint32_t(s.showVoices); },
     [](Settings& s, const QVariant& v) { s.showVoices = v.toUInt() != 0; }},
    {"VoicesGeometry", false, [](const Settings& s) -> QVariant { return s.voicesGeometry; },
     [](Settings& s, const QVariant& v) { s.voicesGeometry = v.toByteArray(); }},
    {"Repeat", true, [](const Settings& s) -> QVariant { return uint32_t(s.repeat); },
     [](Settings& s, const QVariant& v) {
         // Numbers without a meaning fall to Off, so the enum holds none but its own three values.
         const uint32_t n = v.toUInt();
         s.repeat = n == 1 ? Repeat::Queue : n == 2 ? Repeat::One : Repeat::Off;
     }},
    {"TagEncoding", true, [](const Settings& s) -> QVariant { return uint32_t(s.tagEncoding); },
     [](Settings& s, const QVariant& v) {
         // The bound is the highest encoding's number. One added to TagEncoding needs it raised,
         // or the choice comes back as Auto at the next start.
         const uint32_t n = v.toUInt();
         s.tagEncoding = n <= 3 ? TagEncoding(n) : TagEncoding::Auto;
     }},
    {"LengthLoops", true, [](const Settings& s) -> QVariant { return uint32_t(s.lengthLoops); },
     [](Settings& s, const QVariant& v) {
         // Compared unsigned, so a negative number fails as well: -1 arrives as 4294967295, is
         // over the limit and gives 0, the length as tagged.
         const uint32_t n = v.toUInt();
         s.lengthLoops = n <= uint32_t(kMaxLengthLoops) ? int(n) : 0;
     }},
    {"Shuffle", true, [](const Settings& s) -> QVariant { return uint32_t(s.shuffle); },
     [](Settings& s, const QVariant& v) { s.shuffle = v.toUInt() != 0; }},
    {"RestoreQueue", true, [](const Settings& s) -> QVariant { return uint32_t(s.restoreQueue); },
     [](Settings& s, const QVariant& v) { s.restoreQueue = v.toUInt() != 0; }},
    {"QueueIndex", true, [](const Settings& s) -> QVariant { return s.queueIndex; },
     [](Settings& s, const QVariant& v) { s.queueIndex = int32_t(v.toUInt()); }},
    {"QueueSong", false,
     [](const Settings& s) -> QVariant { return QByteArray::fromStdString(s.queueSong); },
     [](Settings& s, const QVariant& v) { s.queueSong = v.toByteArray().toStdString(); }},
    {"QueueMember", false,
     [](const Settings& s) -> QVariant { return QByteArray::fromStdString(s.queueMember); },
     [](Settings& s, const QVariant& v) { s.queueMember = v.toByteArray().toStdString(); }},
    {"QueuePosition", false, [](const Settings& s) -> QVariant { return s.queuePosition; },
     [](Settings& s, const QVariant& v) {
         // The row is not marked integer because 32 bits of microseconds end after some 71
         // minutes. The setter therefore parses 64 bits itself, and text that is no number or a
         // negative position starts the song at 0.
         bool ok = false;
         const qint64 position = v.toLongLong(&ok);
         s.queuePosition = ok && position > 0 ? position : 0;
     }},
    {"PlaylistWindow", true, [](const Settings& s) -> QVariant { return uint32_t(s.showPlaylist); },
     [](Settings& s, const QVariant& v) { s.showPlaylist = v.toUInt() != 0; }},
    {"PlaylistGeometry", false, [](const Settings& s) -> QVariant { return s.playlistGeometry; },
     [](Settings& s, const QVariant& v) { s.playlistGeometry = v.toByteArray(); }},
    {"OutputDevice", false,
     [](const Settings& s) -> QVariant { return QByteArray::fromStdString(s.outputDevice); },
     [](Settings& s, const QVariant& v) { s.outputDevice = v.toByteArray().toStdString(); }},
    {"SingleWindow", true, [](const Settings& s) -> QVariant { return uint32_t(s.singleWindow); },
     [](Settings& s, const QVariant& v) { s.singleWindow = v.toUInt() != 0; }},
    {"SingleWindowGeometry", false,
     [](const Settings& s) -> QVariant { return s.singleWindowGeometry; },
     [](Settings& s, const QVariant& v) { s.singleWindowGeometry = v.toByteArray(); }},
    {"SingleWindowPanels", false,
     [](const Settings& s) -> QVariant { return s.singleWindowPanels; },
     [](Settings& s, const QVariant& v) { s.singleWindowPanels = v.toByteArray(); }},
};

// Whether `number` fits the field of the key `name`: the rate is unsigned, the multiplier
// signed, both 32 bits; depth and channels take any 32-bit value, cut to 16 bits as always.
bool fitsField(const char* name, qlonglong number) {
    // Wrapped so that == compares the characters; two plain char pointers would compare as
    // addresses.
    const QLatin1String key(name);
    // Without this, a rate of -1 would wrap to 4294967295 in the setter, and 4294967296 would be
    // cut to 0.
    if (key == QLatin1String("Frequency")) return number >= 0 && number <= qlonglong(UINT32_MAX);
    // 3000000000 fits 32 bits unsigned but would turn negative in this signed field, so it is
    // refused here.
    if (key == QLatin1String("VM")) return number >= INT32_MIN && number <= INT32_MAX;
    // Wide enough for both readings of 32 bits. A depth of 65552 passes and the setter's cut to 16
    // bits makes it 16; a volume of -1 passes, wraps and is capped at 100.
    return number >= INT32_MIN && number <= qlonglong(UINT32_MAX);
}

} // namespace

// The generic location is shared by all programs, hence the folder of our own. The program's name
// plays no part, so copies with different settings groups still share one queue. The path is only
// put together here; the folder is not created.
QString queueFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Tonvex/queue.m3u8");
}

// Only the last extension goes: "player-1.2.bin" gives "player-1.2".
QString settingsGroupFor(const QString& executablePath) {
    return QFileInfo(executablePath).completeBaseName();
}

// Needs the QCoreApplication to exist. It is also the default argument of readSettings() and
// writeSettings(), so calling those without a group has the same condition.
QString settingsGroup() {
    return settingsGroupFor(QCoreApplication::applicationFilePath());
}

Settings readSettings(const QString& group) {
    // Format, scope, organization and the section below must match those in writeSettings(), or
    // the next start looks in another place.
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tonvex"), group);
    store.beginGroup(QStringLiteral("Settings"));
    Settings settings;
    for (const Key& key : kKeys) {
        const QVariant value = store.value(QLatin1String(key.name));
        // An absent key gives an invalid variant; skipping it keeps the initial value from
        // Settings.
        if (!value.isValid()) continue;
        if (!key.integer) {
            key.set(settings, value);
            continue;
        }
        bool ok = false;
        // Parsed as 64 bits so that a number too large for its field is still seen whole and can
        // be refused rather than wrapped.
        const qlonglong number = value.toLongLong(&ok);
        // Text such as "abc" leaves the default and no entry in asStored, so writeSettings()
        // replaces it with the setting's value.
        if (!ok) continue;
        // Read wide: a number its field cannot hold leaves the default in the field.
        if (fitsField(key.name, number))
            key.set(settings, QVariant::fromValue(static_cast<uint32_t>(number)));
        // Noted even when the number was refused: a rate of -5 is kept as "-5" beside the default
        // rate, and goes back to the file as long as the rate stays at that default.
        settings.asStored.insert(QLatin1String(key.name), {value.toString(), key.get(settings)});
    }
    return settings;
}

namespace {

// Why the settings file at `path` takes no writes, in the system's words where it has them.
QString whyUnwritable(const QString& path) {
    // Called after a failed sync. It tries the file first and then its folder, and the first
    // obstacle found is the answer.
    const QByteArray file = QFile::encodeName(path);
    struct stat info {};
    // A file that does not exist yet is no obstacle in itself; the folder decides then.
    if (::stat(file.constData(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return QStringLiteral("it is a folder");
        // A probe that leaves the file as it is: nothing is created or truncated, and nothing is
        // written. O_NONBLOCK keeps a named pipe without a reader from blocking the open.
        const int fd = ::open(file.constData(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
        // errno is read before any other system call can overwrite it.
        if (fd < 0) return QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
    }
    // Saved through a new file beside it, renamed over it.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::access(folder.constData(), W_OK) != 0)
        return QStringLiteral("its folder: ") + QString::fromLocal8Bit(std::strerror(errno));
    // Both probes passed, so the cause is one they cannot see, such as a full disk.
    return QStringLiteral("it cannot be written");
}

} // namespace

QString writeSettings(const Settings& settings, const QString& group) {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tonvex"), group);
    store.beginGroup(QStringLiteral("Settings"));
    for (const Key& key : kKeys) {
        const QString name = QLatin1String(key.name);
        const QVariant value = key.get(settings);
        // A volume stored as "250" was read as 100 and noted as both. While the setting is 100 the
        // file gets "250" again; once the slider stands at 40 it gets 40. Byte keys are never in
        // asStored and are written from their fields.
        const auto stored = settings.asStored.constFind(name);
        // What the user wrote stays until the player changes that setting.
        if (stored != settings.asStored.constEnd() && stored->second == value)
            store.setValue(name, stored->first);
        else
            store.setValue(name, value);
    }
    store.endGroup();
    // Writes now instead of in the destructor, so that status() below can tell whether it worked.
    store.sync();
    if (store.status() == QSettings::NoError) return {};
    return store.fileName() + QStringLiteral(": ") + whyUnwritable(store.fileName());
}

} // namespace tonvex
