#include "app/player_app.h"

#include <memory>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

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

QString applicationName() {
    return settingsGroupFor(QCoreApplication::applicationFilePath());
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

QString settingsGroupFor(const QString& executablePath) {
    return QFileInfo(executablePath).completeBaseName();
}

int PlayerApp::run(const std::vector<std::string>& arguments) {
    useWaveDevice(&device_);
    auto window = std::make_unique<PlayerDialog>();

    OutputFormat format;
    readSettings(format);
    allocateSoundModule();
    engine::applyOutputFormat(format);

    player.fileLoaded = false;
    if (!arguments.empty()) {
        const std::string& path = arguments.front();
        if (!engine::openMusicFile(path, engine::ExtensionRule::FirstDotOfPath))
            showLoadFailure(nullptr, path);
    }

    window->run();
    window.reset(); // closes the audio output

    releaseSoundModule();
    writeSettings(player.outputFormat);
    useWaveDevice(nullptr);
    return 0;
}

} // namespace tonvex
