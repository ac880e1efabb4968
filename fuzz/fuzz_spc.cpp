// An SPC file of any content, then one second of playback in a format chosen by its last byte.
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin(fuzz::formatFromByte(size ? data[size - 1] : 0));
    const std::string path = fuzz::writeInput(data, size, ".spc");
    if (!tonvex::engine::openMusicFile(path, tonvex::engine::ExtensionRule::LastDotOfName))
        return 0;
    fuzz::render(4, true);
    return 0;
}
