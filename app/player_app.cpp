#include "app/player_app.h"

#include <memory>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include "app/mpris_service.h"
#include "app/player_dialog.h"
#include "core/sound_module.h"
#include "engine/engine.h"
#include "machine/machine.h"

namespace tonvex {

namespace {

// The store keeps 32-bit integers; text that is no number counts as absent.
uint32_t readInteger(const QSettings& settings, const char* key, uint32_t fallback) {
    bool ok = false;
    const qlonglong value = settings.value(QLatin1String(key)).toLongLong(&ok);
    return ok ? static_cast<uint32_t>(value) : fallback;
}

// The store is per user under Tonvex/<executable name>, section "Settings".
QString applicationName() {
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

void readSettings(OutputFormat& format) {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tonvex"),
                    applicationName());
    store.beginGroup(QStringLiteral("Settings"));
    format.sampleRate = readInteger(store, "Frequency", 29300);
    format.bitsPerSample = static_cast<uint16_t>(readInteger(store, "BitDepth", 16));
    format.channels = static_cast<uint16_t>(readInteger(store, "Channels", 2));
    format.volumeExponent = static_cast<int32_t>(readInteger(store, "VM", 1));
    // Taken as they are: the audio output refuses a format it cannot render, the mixer keeps
    // its shift to the multipliers x1..x8, and the settings dialog normalises all four when it
    // opens.
}

void writeSettings(const OutputFormat& format) {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tonvex"),
                    applicationName());
    store.beginGroup(QStringLiteral("Settings"));
    store.setValue(QStringLiteral("Frequency"), format.sampleRate);
    store.setValue(QStringLiteral("BitDepth"), format.bitsPerSample);
    store.setValue(QStringLiteral("Channels"), format.channels);
    store.setValue(QStringLiteral("VM"), format.volumeExponent);
}

} // namespace

int PlayerApp::run(const QStringList& arguments) {
    useWaveDevice(&device_);
    auto window = std::make_unique<PlayerDialog>();

    OutputFormat format;
    readSettings(format);
    allocateSoundModule();
    engine::applyOutputFormat(format);

    player.fileLoaded = false;
    if (!arguments.isEmpty()) {
        const QString& path = arguments.first();
        if (!engine::openMusicFile(QFile::encodeName(path).toStdString(),
                                   engine::ExtensionRule::FirstDotOfPath))
            showLoadFailure(nullptr, path);
    }

    {
        MprisService mpris(*window);
        mpris.registerOn(QDBusConnection::sessionBus()); // none: the player runs without
        window->run();
    }
    window.reset(); // closes the audio output

    releaseSoundModule();
    writeSettings(player.outputFormat);
    useWaveDevice(nullptr);
    return 0;
}

} // namespace tonvex
