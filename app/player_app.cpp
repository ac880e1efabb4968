// SPDX-License-Identifier: MIT
#include "app/player_app.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include <QStringList>
#include <QTimer>

#include "app/mpris_service.h"
#include "app/now_playing_window.h"
#include "app/player_dialog.h"
#include "app/save_file.h"
#include "app/settings_store.h"
#include "app/system_paths.h"
#include "engine/engine.h"
#include "media/playlist_file.h"

namespace tonvex {

namespace {

// The stored format with what cannot be played replaced by the default, and a note for each,
// numbers too wide for their field included.
OutputFormat playableFormat(const Settings& settings, QStringList& notes) {
    const OutputFormat defaults;
    OutputFormat format = settings.format;
    const auto tooWide = [&](const char* key, qlonglong used) {
        const auto stored = settings.asStored.constFind(QLatin1String(key));
        return stored != settings.asStored.constEnd() && stored->first.toLongLong() != used;
    };
    if (tooWide("Frequency", format.sampleRate))
        notes << QStringLiteral("Frequency %1 cannot be played: %2 Hz instead")
                     .arg(settings.asStored.value(QStringLiteral("Frequency")).first)
                     .arg(format.sampleRate);
    if (tooWide("VM", format.volumeExponent))
        notes << QStringLiteral("VM %1 cannot be used: %2 instead")
                     .arg(settings.asStored.value(QStringLiteral("VM")).first)
                     .arg(format.volumeExponent);
    if (format.bitsPerSample != 8 && format.bitsPerSample != 16) {
        notes << QStringLiteral("BitDepth %1 cannot be played: %2 bits instead")
                     .arg(format.bitsPerSample)
                     .arg(defaults.bitsPerSample);
        format.bitsPerSample = defaults.bitsPerSample;
    }
    if (format.channels != 1 && format.channels != 2) {
        notes << QStringLiteral("Channels %1 cannot be played: %2 instead")
                     .arg(format.channels)
                     .arg(defaults.channels);
        format.channels = defaults.channels;
    }
    if (!Engine::canRender(format)) {
        notes << QStringLiteral("Frequency %1 cannot be played: %2 Hz instead")
                     .arg(format.sampleRate)
                     .arg(defaults.sampleRate);
        format.sampleRate = defaults.sampleRate;
    }
    return format;
}

// The settings as they are to be written: the format the player runs with, unless it is still
// the stand-in for what the store held.
void takeFormat(Settings& settings, const Engine& engine, const OutputFormat& stored,
                const OutputFormat& played) {
    const OutputFormat& now = engine.outputFormat();
    const bool standIn = now.sampleRate == played.sampleRate && now.channels == played.channels &&
                         now.bitsPerSample == played.bitsPerSample &&
                         now.volumeExponent == played.volumeExponent;
    settings.format = standIn ? stored : now;
    settings.soundModel = engine.soundModel();
}

constexpr int kQueueKeepMilliseconds = 1000;

void restoreQueue(PlayerDialog& window, const Settings& settings) {
    std::vector<MusicItem> items;
    std::vector<std::string> problems;
    std::string error;
    if (!readPlaylist(systemPath(queueFile()), items, problems, error)) return;
    // Songs that have gone since leave the others; the song that played is looked for by name.
    const MusicItem song{settings.queueSong, settings.queueMember};
    int index = settings.queueIndex;
    if (index < 0 || index >= int(items.size()) || items[size_t(index)] != song) {
        const auto found = std::find(items.begin(), items.end(), song);
        index = found == items.end() ? -1 : int(found - items.begin());
    }
    window.restoreQueue(items, index, settings.queuePosition);
}

void saveQueue(const PlayerController& controller) {
    std::vector<PlaylistEntry> entries;
    for (int row = 0; row < controller.queueSize(); ++row)
        entries.push_back({controller.itemAt(row),
                           std::nullopt,
                           {},
                           displayPath(controller.itemAt(row).name()).toStdString()});
    const QString file = queueFile();
    QString error; // a queue that cannot be kept is not worth a word at every change
    saveFile(file, writePlaylist(entries, systemPath(file)), error);
}

} // namespace

int PlayerApp::run(const std::vector<std::string>& arguments) {
    auto window = std::make_unique<PlayerDialog>();
    Engine& engine = window->controller().engine();
    // What an earlier run in this process loaded is not this run's.
    engine.resetToProgramStart();
    engine.useWaveDevice(&device_);

    // What cannot be played is played with the default instead, and said; the mixer keeps its
    // shift to the multipliers x1..x8. The store keeps what the user wrote.
    Settings settings = readSettings();
    const OutputFormat stored = settings.format;
    QStringList notes;
    const OutputFormat played = playableFormat(settings, notes);
    engine.applyOutputFormat(played);
    engine.setSoundModel(settings.soundModel);

    device_.setOutputName(settings.outputDevice);
    window->setOutputDevices(&SdlWaveDevice::outputNames, [&](const std::string& name) {
        // As a settings change does: the output opens again there, playing on if it played.
        PlayerController& controller = window->controller();
        const bool playing = engine.isPlaying();
        engine.closeOutput();
        device_.setOutputName(name);
        if (!engine.fileLoaded()) return;
        engine.openOutput();
        if (playing) controller.play();
    });
    window->applySettings(settings);
    if (!notes.isEmpty()) {
        const QString note = QStringLiteral("Settings: ") + notes.join(QStringLiteral("; "));
        std::fprintf(stderr, "tonvex: %s\n", qPrintable(note));
        window->nowPlayingWindow()->showStatus(note);
    }
    // Written when they change, so that a logout or a kill loses none of them.
    // A store that cannot be written is said once, on stderr and in the status line; the
    // player goes on with the settings it has.
    bool unsavedTold = false;
    const auto save = [&] {
        const QString problem = writeSettings(settings);
        if (problem.isEmpty() || std::exchange(unsavedTold, true)) return;
        const QString note = QStringLiteral("Settings cannot be saved: ") + problem;
        std::fprintf(stderr, "tonvex: %s\n", qPrintable(note));
        if (window) window->nowPlayingWindow()->showStatus(note);
    };
    QObject::connect(window.get(), &PlayerDialog::settingsChanged, [&] {
        window->storeSettingsIn(settings);
        takeFormat(settings, engine, stored, played);
        save();
    });

    // Every file and folder named joins the queue; the first song that loads plays once the
    // window is up. Without one, the queue of the last run comes back, waiting for ">".
    if (!arguments.empty())
        window->openCommandLine(arguments);
    else if (settings.restoreQueue)
        restoreQueue(*window, settings);

    // Kept as it changes too, so that a run that is killed loses nothing of it.
    QTimer keepQueue;
    keepQueue.setSingleShot(true);
    keepQueue.setInterval(kQueueKeepMilliseconds);
    QObject::connect(&window->controller(), &PlayerController::queueChanged, &keepQueue,
                     qOverload<>(&QTimer::start));
    QObject::connect(&keepQueue, &QTimer::timeout, &keepQueue, [&] {
        if (settings.restoreQueue) saveQueue(window->controller());
    });

    {
        MprisService mpris(window->controller(), *window);
        mpris.registerOn(QDBusConnection::sessionBus()); // none: the player runs without
        window->run();
    }
    window->storeSettingsIn(settings);
    if (settings.restoreQueue) saveQueue(window->controller());
    takeFormat(settings, engine, stored, played);
    engine.closeOutput();
    engine.useWaveDevice(nullptr); // device_ outlives no run
    window.reset();
    save();
    return 0;
}

} // namespace tonvex
