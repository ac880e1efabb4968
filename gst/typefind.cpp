// SPDX-License-Identifier: MIT
#include "gst/typefind.h"

#include <cstring>

namespace {

// Two content probes, registered together by the function at the end, turn a file's first bytes
// into caps. One compares a 27-byte header text; the other wants a four-byte mark and then weighs
// how far the file reaches. Both only peek, and suggest nothing when the bytes are absent or
// differ.
constexpr char kSpcHeader[] = "SNES-SPC700 Sound File Data";
constexpr guint64 kStreamCountOffset = 0x10090; // after the RAM and DSP images

void findSpc(GstTypeFind* find, gpointer) {
    const guint8* data = gst_type_find_peek(find, 0, sizeof kSpcHeader - 1);
    if (data && std::memcmp(data, kSpcHeader, sizeof kSpcHeader - 1) == 0)
        gst_type_find_suggest_empty_simple(find, GST_TYPE_FIND_MAXIMUM, "audio/x-spc");
}

// "DSPS" alone is four bytes: sure only when the file also reaches its frame count.
void findStream(GstTypeFind* find, gpointer) {
    const guint8* data = gst_type_find_peek(find, 0, 4);
    if (!data || std::memcmp(data, "DSPS", 4) != 0) return;
    // Only the presence of these four bytes counts, not their value: a file of 65,684 bytes or
    // more rates MAXIMUM, a shorter one LIKELY.
    const bool whole = gst_type_find_peek(find, kStreamCountOffset, 4) != nullptr;
    gst_type_find_suggest_empty_simple(find, whole ? GST_TYPE_FIND_MAXIMUM : GST_TYPE_FIND_LIKELY,
                                       "audio/x-tonvex-dst");
}

} // namespace

gboolean registerTypeFinders(GstPlugin* plugin) {
    GstCaps* spc = gst_caps_new_empty_simple("audio/x-spc");
    GstCaps* stream = gst_caps_new_empty_simple("audio/x-tonvex-dst");
    const gboolean done = gst_type_find_register(plugin, "tonvex-spc", GST_RANK_PRIMARY, findSpc,
                                                 "spc,sp0,sp1,sp2,sp3,sp4,sp5,sp6,sp7,sp8,sp9", spc,
                                                 nullptr, nullptr) &&
                          gst_type_find_register(plugin, "tonvex-dst", GST_RANK_PRIMARY, findStream,
                                                 "dst", stream, nullptr, nullptr);
    // Registration keeps its own reference to the caps, so these two are dropped whether or not it
    // succeeded.
    gst_caps_unref(spc);
    gst_caps_unref(stream);
    return done;
}
