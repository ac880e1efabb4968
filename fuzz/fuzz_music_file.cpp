// SPDX-License-Identifier: MIT
// Arbitrary bytes through both extension rules and content dispatch, from a file or from memory.
#include <span>

#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tonvex::Engine engine; // one for the run: begin() sets it back to the program start
    using tonvex::ExtensionRule;
    static const char* const extensions[] = {"spc", "SPC", "dst", "sp5", "bin", ""};
    const uint8_t selector = size ? data[0] : 0;
    const char* extension = extensions[selector % 6];
    const std::string suffix = *extension ? std::string(".") + extension : std::string();
    fuzz::begin(engine, fuzz::formatFromByte(selector));
    bool loaded = false;
    if (selector & 0x80) {
        loaded = engine.openMusicData(std::span(data, size), "input" + suffix).has_value();
    } else {
        const std::string path = fuzz::writeInput(data, size, suffix.c_str());
        loaded = engine
                     .openMusicFile(path, (selector & 0x40) ? ExtensionRule::FirstDotOfPath
                                                            : ExtensionRule::LastDotOfName)
                     .has_value();
    }
    if (loaded) fuzz::render(engine, 1, true);
    return 0;
}
