// SPDX-License-Identifier: MIT
// Programs that are not built with our sanitizers but load our libraries (GStreamer's tools
// with the plugin, the example on libtonvex) need the sanitizer runtimes loaded before anything
// else: in a sanitizer build their arguments go through `env` with those runtimes preloaded.
// The including target defines TONVEX_SANITIZER_PRELOAD (empty without sanitizers).
#pragma once

#include <string>
#include <vector>

namespace tonvex::test {

inline std::vector<std::string> withSanitizerRuntimes(std::vector<std::string> args) {
    const std::string preload = TONVEX_SANITIZER_PRELOAD;
    if (preload.empty()) return args;
    // Their allocations are not ours to account for.
    args.insert(args.begin(), {"/usr/bin/env", "LD_PRELOAD=" + preload,
                               "ASAN_OPTIONS=detect_leaks=0:alloc_dealloc_mismatch=0"});
    return args;
}

} // namespace tonvex::test
