#include "app/player_app.h"

#include <algorithm>
#include <memory>

#include <QTimer>

#include "app/mpris_service.h"
#include "app/player_dialog.h"
#include "app/save_file.h"
#include "app/settings_store.h"
#include "app/system_paths.h"
#include "engine/engine.h"
#include "media/playlist_file.h"

namespace tonvex {

namespace {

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

    // Taken as they are: the audio output refuses a format it cannot render and the mixer
    // keeps its shift to the multipliers x1..x8.
    Settings settings = readSettings();
    engine.applyOutputFormat(settings.format);
    engine.setSoundModel(settings.soundModel);

    window->applySettings(settings);
    // Written when they change, so that a logout or a kill loses none of them.
    QObject::connect(window.get(), &PlayerDialog::settingsChanged, [&settings, &window, &engine] {
        window->storeSettingsIn(settings);
        settings.format = engine.outputFormat();
        settings.soundModel = engine.soundModel();
        writeSettings(settings);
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
    settings.format = engine.outputFormat();
    settings.soundModel = engine.soundModel();
    engine.closeOutput();
    engine.useWaveDevice(nullptr); // device_ outlives no run
    window.reset();
    writeSettings(settings);
    return 0;
}

} // namespace tonvex
