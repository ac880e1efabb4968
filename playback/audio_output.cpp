#include "playback/audio_output.h"

namespace tonvex {

void stopPlayback() {}

} // namespace tonvex
