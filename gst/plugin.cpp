// SPDX-License-Identifier: MIT
// The GStreamer plugin "tonvex": the typefinders and the tonvexdec element, ranked above any
// other decoder of these types so that decodebin and playbin pick it.
#include <gst/gst.h>

#include "gst/tonvex_dec.h"
#include "gst/typefind.h"

#define PACKAGE "tonvex"

static gboolean plugin_init(GstPlugin* plugin) {
    return registerTypeFinders(plugin) &&
           gst_element_register(plugin, "tonvexdec", GST_RANK_PRIMARY + 1, GST_TYPE_TONVEX_DEC);
}

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, tonvex,
                  "SNES music: SPC files and DSP stream files", plugin_init, TONVEX_VERSION,
                  "unknown", "Tonvex", "https://github.com/tonvex/tonvex")
