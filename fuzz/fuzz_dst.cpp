// A DSP stream of any content, replayed through at least one wrap of its frames.
#include "fuzz/fuzz_common.h"
#include "loaders/loaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::writeInput(data, size, ".dst");
    if (!tonvex::loadDspStreamFile(path)) return 0;
    const tonvex::OutputFormat format = fuzz::formatFromByte(size ? data[size - 1] : 0);
    // The pre-fill variant first, then the callback variant, each through a full wrap.
    const uint32_t frames = tonvex::player.dspStream.frameCount;
    const int buffers = static_cast<int>(frames / tonvex::kChunksPerBuffer) + 1;
    fuzz::render(format, buffers, false);
    fuzz::render(format, buffers, true);
    return 0;
}
