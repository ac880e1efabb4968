#include "app/settings_store.h"

#include <algorithm>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>

namespace tonvex {

namespace {

// A key of the store: integers (text that is no number counts as absent) or bytes.
struct Key {
    const char* name;
    bool integer;
    QVariant (*get)(const Settings&);
    void (*set)(Settings&, const QVariant&);
};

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
};

} // namespace

QString settingsGroupFor(const QString& executablePath) {
    return QFileInfo(executablePath).completeBaseName();
}

QString settingsGroup() {
    return settingsGroupFor(QCoreApplication::applicationFilePath());
}

Settings readSettings(const QString& group) {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tonvex"), group);
    store.beginGroup(QStringLiteral("Settings"));
    Settings settings;
    for (const Key& key : kKeys) {
        const QVariant value = store.value(QLatin1String(key.name));
        if (!value.isValid()) continue;
        if (!key.integer) {
            key.set(settings, value);
            continue;
        }
        bool ok = false;
        const qlonglong number = value.toLongLong(&ok);
        if (ok) key.set(settings, QVariant::fromValue(static_cast<uint32_t>(number)));
    }
    return settings;
}

void writeSettings(const Settings& settings, const QString& group) {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tonvex"), group);
    store.beginGroup(QStringLiteral("Settings"));
    for (const Key& key : kKeys)
        store.setValue(QLatin1String(key.name), key.get(settings));
}

} // namespace tonvex
