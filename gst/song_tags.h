// SPDX-License-Identifier: MIT
// What GStreamer learns of a song: its tag as a GstTagList.
#pragma once

#include <gst/gst.h>

#include <tonvex/tonvex.h>

// Title, artist, album (the game), comment, date where the tag's date reads as one, and
// the duration by the tag rule at `sampleRate`. The caller owns the list.
GstTagList* songTagList(const tonvex_song* song, uint32_t sampleRate);
