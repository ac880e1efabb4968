// SPDX-License-Identifier: MIT
#include "playback/model_core.h"

#include "playback/console_output.h"
#include "playback/design_model.h"

namespace tonvex {

// Console gets the console's model and any other value the design's, so the result is not null.
std::unique_ptr<ModelCore> makeModelCore(SoundModel model) {
    if (model == SoundModel::Console) return std::make_unique<ConsoleModel>();
    return std::make_unique<DesignModel>();
}

} // namespace tonvex
