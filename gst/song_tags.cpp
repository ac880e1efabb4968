#include "gst/song_tags.h"

#include <cstdio>
#include <cstring>

GDate* dateOfTagText(const char* text) {
    unsigned year = 0, month = 0, day = 0;
    int used = 0;
    const size_t length = std::strlen(text);
    const auto whole = [&](int fields, int wanted) {
        return fields == wanted && static_cast<size_t>(used) == length;
    };
    if (whole(std::sscanf(text, "%4u-%2u-%2u%n", &year, &month, &day, &used), 3) ||
        whole(std::sscanf(text, "%2u/%2u/%4u%n", &month, &day, &year, &used), 3)) {
    } else if (length == 8 &&
               whole(std::sscanf(text, "%4u%2u%2u%n", &year, &month, &day, &used), 3)) {
    } else if (length == 4 && whole(std::sscanf(text, "%4u%n", &year, &used), 1)) {
        return year >= 1 ? g_date_new_dmy(1, G_DATE_JANUARY, static_cast<GDateYear>(year))
                         : nullptr;
    } else {
        return nullptr;
    }
    if (year < 1 || !g_date_valid_dmy(static_cast<GDateDay>(day), static_cast<GDateMonth>(month),
                                      static_cast<GDateYear>(year)))
        return nullptr;
    return g_date_new_dmy(static_cast<GDateDay>(day), static_cast<GDateMonth>(month),
                          static_cast<GDateYear>(year));
}

GstTagList* songTagList(const tonvex_song* song, uint32_t sampleRate) {
    GstTagList* list = gst_tag_list_new_empty();
    const tonvex_tag* tag = tonvex_get_tag(song);
    const struct {
        const char* name;
        const char* value;
    } texts[] = {{GST_TAG_TITLE, tag->title},
                 {GST_TAG_ARTIST, tag->artist},
                 {GST_TAG_ALBUM, tag->game},
                 {GST_TAG_COMMENT, tag->comment}};
    for (const auto& text : texts)
        if (*text.value)
            gst_tag_list_add(list, GST_TAG_MERGE_REPLACE, text.name, text.value, nullptr);
    if (GDate* date = dateOfTagText(tag->date)) {
        gst_tag_list_add(list, GST_TAG_MERGE_REPLACE, GST_TAG_DATE, date, nullptr);
        g_date_free(date);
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
