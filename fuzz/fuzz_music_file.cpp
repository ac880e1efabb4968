// Arbitrary bytes through both content and extension dispatch.
#include "fuzz/fuzz_common.h"
#include "loaders/loaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const extensions[] = {"spc", "SPC", "dst", "sp5", "bin", ""};
    const uint8_t selector = size ? data[0] : 0;
    const char* extension = extensions[selector % 6];
    const std::string suffix = *extension ? std::string(".") + extension : std::string();
    const std::string path = fuzz::writeInput(data, size, suffix.c_str());
    const bool loaded =
        (selector & 0x80) ? tonvex::loadMusicFile(path) : tonvex::loadByExtension(path, extension);
    if (loaded) fuzz::render(fuzz::formatFromByte(selector), 1, true);
    return 0;
}
