// SPDX-License-Identifier: MIT
// libtonvex's own cost per call: renders LIBRARY_SECONDS (default 600) of the demo song through
// tonvex_render, LIBRARY_FRAMES (default 32) frames a call, so that what a call costs beside
// the music shows. Meant to be timed whole against another build, alternating.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <tonvex/tonvex.h>

int main() {
    const char* seconds = std::getenv("LIBRARY_SECONDS");
    const char* frames = std::getenv("LIBRARY_FRAMES");
    const unsigned long total = 32000ul * (seconds ? std::strtoul(seconds, nullptr, 10) : 600);
    const size_t block = frames ? std::strtoul(frames, nullptr, 10) : 32;
    tonvex_song* song = nullptr;
    if (tonvex_open_file(TONVEX_SOURCE_DIR "/examples/demo.spc", nullptr, &song) != TONVEX_OK)
        return 1;
    tonvex_set_end(song, TONVEX_NO_END, TONVEX_NO_END);
    std::vector<unsigned char> pcm(block * 4);
    unsigned long done = 0, sum = 0;
    while (done < total) {
        const size_t got = tonvex_render(song, pcm.data(), block);
        if (got == 0) break;
        done += got;
        sum += pcm[0];
    }
    tonvex_close(song);
    std::printf("%lu frames, %zu a call (%lu)\n", done, block, sum);
    return 0;
}
