// SPDX-License-Identifier: MIT
// An SPC file of any content, then one second of playback in a format chosen by its last byte,
// under the sound model its byte before chooses.
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tonvex::Engine engine; // one for the run: begin() sets it back to the program start
    fuzz::begin(engine, fuzz::formatFromByte(size ? data[size - 1] : 0),
                size > 1 ? data[size - 2] : 0);
    const std::string path = fuzz::writeInput(data, size, ".spc");
    if (!engine.openMusicFile(path, tonvex::ExtensionRule::LastDotOfName)) return 0;
    fuzz::render(engine, 4, true);
    return 0;
}
