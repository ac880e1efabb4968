// SPDX-License-Identifier: MIT
// Typefinders for SPC files (their header text) and DSP stream files ("DSPS").
#pragma once

#include <gst/gst.h>

gboolean registerTypeFinders(GstPlugin* plugin);
