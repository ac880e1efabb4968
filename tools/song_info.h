// SPDX-License-Identifier: MIT
// --info: a music file's tag, or an archive's members with theirs, as text lines or as JSON.
#pragma once

#include <string>

#include "tools/render_options.h"

namespace tonvex {

// Prints the tag of the one input (or its --member); returns the exit code.
int printSongInfo(const RenderOptions& options);

} // namespace tonvex
