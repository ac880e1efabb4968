// A DSP stream of any content, replayed through at least one wrap of its frames.
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin(fuzz::formatFromByte(size ? data[size - 1] : 0));
    const std::string path = fuzz::writeInput(data, size, ".dst");
    if (!tonvex::engine::openMusicFile(path, tonvex::engine::ExtensionRule::LastDotOfName))
        return 0;
    // The pre-fill variant first, then the callback variant, each through a full wrap.
    const size_t frames = tonvex::player.dspStream.frames.size();
    const int buffers = static_cast<int>(frames / tonvex::kChunksPerBuffer) + 1;
    fuzz::render(buffers, false);
    fuzz::render(buffers, true);
    return 0;
}
