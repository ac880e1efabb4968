/*
 * Clocks a 15-bit shift register: 0x0001 becomes 0x4000, while 0 stays 0.
 */
#include "dsp/console/stages.h"

namespace tonvex::console {

int32_t noiseStep(int32_t noise) {
    const int32_t feedback = (noise ^ (noise >> 1)) & 1;
    return ((noise >> 1) | feedback << 14) & 0x7FFF;
}

} // namespace tonvex::console
