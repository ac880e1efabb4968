#include "dsp/dsp.h"
#include "machine/machine.h"
#include "playback/driver.h"

namespace tonvex {

void replayStreamFrame(bool restartAtEnd) {
    DspStream& stream = player.dspStream;
    // An empty stream has no frame to apply: it plays its starting state for ever.
    if (stream.frames.empty()) return;
    uint8_t* ram = player.module.SoundRam;
    const DspWriteFrame& frame = stream.frames[player.streamPosition];
    const uint8_t* pair = frame.pairs.data();
    for (uint32_t i = 0; i < frame.pairCount; ++i, pair += 2) {
        ram[0xF2] = pair[0];
        dspWrite(pair[1]);
    }
    if (++player.streamPosition < stream.frames.size()) return;
    if (restartAtEnd)
        restoreSnapshot();
    else
        player.streamPosition = 0;
}

} // namespace tonvex
