// SPDX-License-Identifier: MIT
// tonvexdec: the bytes of an SPC or DSP stream file in, raw audio out. The whole file is taken
// before anything plays (a song is a snapshot, not a stream); then a task on the source pad
// renders it through libtonvex, with its tags, its length by the tag rule, and seeking in time.
#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_TONVEX_DEC (gst_tonvex_dec_get_type())
G_DECLARE_FINAL_TYPE(GstTonvexDec, gst_tonvex_dec, GST, TONVEX_DEC, GstElement)

G_END_DECLS
