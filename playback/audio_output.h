// Audio output, the ring of four buffers and the transport.
#pragma once

namespace tonvex {

// Stops the completion callback from running the module; returns once no buffer is being
// filled. Does nothing while nothing plays. User-interface thread.
void stopPlayback();

} // namespace tonvex
