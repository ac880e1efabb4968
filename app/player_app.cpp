#include "app/player_app.h"

#include <memory>

#include "app/mpris_service.h"
#include "app/player_dialog.h"
#include "app/settings_store.h"
#include "engine/engine.h"

namespace tonvex {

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
    // window is up.
    if (!arguments.empty())
        window->controller().openInputs(arguments, ExtensionRule::FirstDotOfPath, false, false);

    {
        MprisService mpris(window->controller(), *window);
        mpris.registerOn(QDBusConnection::sessionBus()); // none: the player runs without
        window->run();
    }
    window->storeSettingsIn(settings);
    settings.format = engine.outputFormat();
    settings.soundModel = engine.soundModel();
    engine.closeOutput();
    engine.useWaveDevice(nullptr); // device_ outlives no run
    window.reset();
    writeSettings(settings);
    return 0;
}

} // namespace tonvex
