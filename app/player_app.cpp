#include "app/player_app.h"

#include <memory>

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

    player.fileLoaded = false;
    if (!arguments.empty()) {
        const std::string& path = arguments.front();
        if (!engine::openMusicFile(path, engine::ExtensionRule::FirstDotOfPath))
            showLoadFailure(nullptr, path);
    }

    window->run();
    window.reset(); // closes the audio output

    releaseSoundModule();
    settings.format = player.outputFormat;
    writeSettings(settings);
    useWaveDevice(nullptr);
    return 0;
}

} // namespace tonvex
