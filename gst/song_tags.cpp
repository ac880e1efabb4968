// SPDX-License-Identifier: MIT
#include "gst/song_tags.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

// Turns the library's tag of a song into a new GstTagList. Texts and numbers go through two small
// tables whose empty or non-positive entries are skipped, then the date goes in as precisely as it
// reads. Duration and codec name come from calls on the song instead of the tag struct, so they
// are added even when the tag is blank.
GstTagList* songTagList(const tonvex_song* song, uint32_t sampleRate) {
    GstTagList* list = gst_tag_list_new_empty();
    const tonvex_tag* tag = tonvex_get_tag(song);
    // The album is the soundtrack where xid6 names one, as the renderer's metadata has it.
    const std::string copyright =
        tag->copyright_year > 0
            ? std::to_string(tag->copyright_year) + (*tag->publisher ? " " : "") + tag->publisher
            : std::string();
    const struct {
        const char* name;
        const char* value;
    } texts[] = {{GST_TAG_TITLE, tag->title},
                 {GST_TAG_ARTIST, tag->artist},
                 {GST_TAG_ALBUM, *tag->soundtrack ? tag->soundtrack : tag->game},
                 {GST_TAG_COMMENT, tag->comment},
                 {GST_TAG_ORGANIZATION, tag->publisher},
                 {GST_TAG_COPYRIGHT, copyright.c_str()},
                 {GST_TAG_ENCODED_BY, tag->dumper}};
    for (const auto& text : texts)
        if (*text.value)
            gst_tag_list_add(list, GST_TAG_MERGE_REPLACE, text.name, text.value, nullptr);
    const std::pair<const char*, int32_t> numbers[] = {{GST_TAG_TRACK_NUMBER, tag->track},
                                                       {GST_TAG_ALBUM_VOLUME_NUMBER, tag->disc}};
    for (const auto& [name, value] : numbers)
        if (value > 0)
            gst_tag_list_add(list, GST_TAG_MERGE_REPLACE, name, static_cast<guint>(value), nullptr);
    // The library reads the date by the rule the renderer's metadata follows.
    unsigned year = 0, month = 0, day = 0;
    // "1995-03-21" fills all three fields and becomes a full date. "1995" or "1995-03" still
    // leaves the year set, which the else branch uses, while text without leading digits leaves it
    // 0 and adds no date.
    if (std::sscanf(tag->date_iso, "%4u-%2u-%2u", &year, &month, &day) == 3) {
        GDate* date = g_date_new_dmy(static_cast<GDateDay>(day), static_cast<GDateMonth>(month),
                                     static_cast<GDateYear>(year));
        gst_tag_list_add(list, GST_TAG_MERGE_REPLACE, GST_TAG_DATE, date, nullptr);
        // The list took its own copy, so this one is released here.
        g_date_free(date);
    } else if (year > 0) {
        GstDateTime* date = gst_date_time_new_y(static_cast<gint>(year));
        gst_tag_list_add(list, GST_TAG_MERGE_REPLACE, GST_TAG_DATE_TIME, date, nullptr);
        gst_date_time_unref(date);
    }
    const uint64_t frames = tonvex_get_length(song, nullptr);
    gst_tag_list_add(list, GST_TAG_MERGE_REPLACE, GST_TAG_DURATION,
                     gst_util_uint64_scale_int(frames, GST_SECOND, static_cast<gint>(sampleRate)),
                     nullptr);
    gst_tag_list_add(list, GST_TAG_MERGE_REPLACE, GST_TAG_AUDIO_CODEC,
                     tonvex_get_kind(song) == TONVEX_KIND_DSP_STREAM ? "S-DSP register stream"
                                                                     : "SPC700 sound module",
                     nullptr);
    return list;
}
