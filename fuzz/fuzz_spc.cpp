// An SPC file of any content, then one second of playback in a format chosen by its last byte.
#include "fuzz/fuzz_common.h"
#include "loaders/loaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::writeInput(data, size, ".spc");
    if (!tonvex::loadSpcFile(path)) return 0;
    fuzz::render(fuzz::formatFromByte(size ? data[size - 1] : 0), 4, true);
    return 0;
}
