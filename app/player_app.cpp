#include "app/player_app.h"

#include <memory>

#include "app/mpris_service.h"
#include "app/player_dialog.h"
#include "app/settings_store.h"
#include "core/sound_module.h"
#include "engine/engine.h"
#include "machine/machine.h"

namespace tonvex {

int PlayerApp::run(const std::vector<std::string>& arguments) {
    useWaveDevice(&device_);
    auto window = std::make_unique<PlayerDialog>();

    // Taken as they are: the audio output refuses a format it cannot render and the mixer
    // keeps its shift to the multipliers x1..x8.
    Settings settings = readSettings();
    allocateSoundModule();
    engine::applyOutputFormat(settings.format);

    window->applySettings(settings);
    // Written when they change, so that a logout or a kill loses none of them.
    QObject::connect(window.get(), &PlayerDialog::settingsChanged, [&settings, &window] {
        window->storeSettingsIn(settings);
        settings.format = player.outputFormat;
        writeSettings(settings);
    });

    player.fileLoaded = false;
    // Every file and folder named joins the queue; the first song that loads plays once the
    // window is up.
    if (!arguments.empty())
        window->controller().openInputs(arguments, engine::ExtensionRule::FirstDotOfPath, false,
                                        false);

    {
        MprisService mpris(window->controller(), *window);
        mpris.registerOn(QDBusConnection::sessionBus()); // none: the player runs without
        window->run();
    }
    window->storeSettingsIn(settings);
    window.reset(); // closes the audio output

    releaseSoundModule();
    settings.format = player.outputFormat;
    writeSettings(settings);
    useWaveDevice(nullptr);
    return 0;
}

} // namespace tonvex
