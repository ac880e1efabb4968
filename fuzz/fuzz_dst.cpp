// SPDX-License-Identifier: MIT
// A DSP stream of any content, replayed through at least one wrap of its frames, under the sound
// model its last byte but one chooses.
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tonvex::Engine engine; // one for the run: begin() sets it back to the program start
    fuzz::begin(engine, fuzz::formatFromByte(size ? data[size - 1] : 0),
                size > 1 ? data[size - 2] : 0);
    const std::string path = fuzz::writeInput(data, size, ".dst");
    if (!engine.openMusicFile(path, tonvex::ExtensionRule::LastDotOfName)) return 0;
    // The pre-fill variant first, then the callback variant, each through a full wrap.
    const size_t frames = engine.player().dspStream.frames.size();
    const int buffers = static_cast<int>(frames / tonvex::kChunksPerBuffer) + 1;
    fuzz::render(engine, buffers, false);
    fuzz::render(engine, buffers, true);
    return 0;
}
