// SPDX-License-Identifier: MIT
/* libtonvex: SNES music (SPC files and DSP stream files) rendered to PCM by Tonvex's engine.
 *
 * A C interface, so that any language with a foreign-function interface can use it and so that
 * the library's binary interface is a list of plain function names that stays stable while the
 * engine behind it changes; <tonvex/tonvex.hpp> wraps it for C++.
 *
 * A song is opened from a file or from memory for one output format and renders from its start:
 * 10 ms chunks of the sound module, faded out and cut where the song ends (its tag's play and
 * fade lengths, 180 s without them; see tonvex_set_end). Songs are independent of one another:
 * several may be open and render at once, each on threads of its own. One song used from two
 * threads at once is safe: each call on it takes the song's lock, so the calls take turns (the
 * order of two renders racing is the callers' to decide). Only tonvex_close must come after
 * every other call on the song. */
#ifndef TONVEX_TONVEX_H
#define TONVEX_TONVEX_H

#include <stddef.h>
#include <stdint.h>

#if defined(TONVEX_BUILDING_LIBRARY)
#define TONVEX_API __attribute__((visibility("default")))
#else
#define TONVEX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tonvex_song tonvex_song;

typedef enum tonvex_result {
    TONVEX_OK = 0,
    TONVEX_ERROR_ARGUMENT = 1,  /* a null pointer or an options record too short */
    TONVEX_ERROR_FORMAT = 2,    /* an output format the engine cannot render */
    TONVEX_ERROR_OPEN = 3,      /* the file cannot be read */
    TONVEX_ERROR_TOO_LARGE = 4, /* larger than any music file can be */
    TONVEX_ERROR_MEMORY = 5,    /* no memory for the song */
    /* neither an SPC file (its header, or a whole snapshot) nor a DSP stream that holds its
     * images and frames: an empty file, a short one without the header, a stream cut short */
    TONVEX_ERROR_NOT_MUSIC = 6,
} tonvex_result;

/* A short English description of a result, never NULL. */
TONVEX_API const char* tonvex_result_text(tonvex_result result);

/* The library's version, "MAJOR.MINOR". */
TONVEX_API const char* tonvex_version(void);

/* How a song renders. Fill it with tonvex_options_init, then change what you need: fields are
 * only ever added at the end, and `size` tells the library which ones the caller knows. */
typedef struct tonvex_options {
    size_t size;              /* sizeof(tonvex_options) */
    uint32_t sample_rate;     /* Hz, 1000 to 192000; default 32000, the S-DSP's own rate */
    uint32_t bits_per_sample; /* 8 (unsigned) or 16 (signed, native byte order); default 16 */
    uint32_t channels;        /* 1 or 2 (interleaved left, right); default 2 */
    uint32_t volume_exponent; /* 0-3: x1, x2, x4, x8; default 1, x2: the console's level */
    uint32_t sound_model;     /* a tonvex_sound_model; default TONVEX_MODEL_DESIGN */
    uint32_t tag_encoding;    /* added later: a tonvex_tag_encoding; default TONVEX_TAG_AUTO */
    /* 0 (the default): the song ends as its tag says. 1 to 9: opening measures the song (see
     * tonvex_detect_loop) and it ends after its intro and that many passes of its loop, then
     * fades over the tag's fade (10 s without one); a song that ends, at its end; where the
     * loop cannot be told, as its tag says. */
    uint32_t loops;
} tonvex_options;

typedef enum tonvex_sound_model {
    TONVEX_MODEL_DESIGN = 0, /* the S-DSP as Tonvex was designed: 10 ms chunks at the output rate */
    TONVEX_MODEL_CONSOLE = 1, /* like the console: one stereo sample per 32 kHz period */
} tonvex_sound_model;

/* How tag text that is not UTF-8 reads. */
typedef enum tonvex_tag_encoding {
    TONVEX_TAG_AUTO =
        0, /* Shift-JIS (CP932) when all of a field reads as that, else Windows-1252 */
    TONVEX_TAG_UTF8 = 1, /* bytes that are no UTF-8 read as U+FFFD */
    TONVEX_TAG_SHIFT_JIS = 2,
    TONVEX_TAG_WINDOWS_1252 = 3,
} tonvex_tag_encoding;

TONVEX_API void tonvex_options_init(tonvex_options* options);

/* Opens the music file at `path` (SPC by its name or content, DSP stream by ".dst" or its "DSPS"
 * start). On success *song is the new song; otherwise it is NULL. `options` may be NULL for the
 * defaults. */
TONVEX_API tonvex_result tonvex_open_file(const char* path, const tonvex_options* options,
                                          tonvex_song** song);

/* As tonvex_open_file for `size` bytes already in memory, copied; `name` (may be NULL) gives
 * the extension that picks the loader, as a file name would. */
TONVEX_API tonvex_result tonvex_open_memory(const void* data, size_t size, const char* name,
                                            const tonvex_options* options, tonvex_song** song);

/* Frees the song; NULL is allowed. */
TONVEX_API void tonvex_close(tonvex_song* song);

typedef enum tonvex_kind {
    TONVEX_KIND_SPC = 0,        /* the processor runs the game's driver */
    TONVEX_KIND_DSP_STREAM = 1, /* recorded register writes are replayed */
} tonvex_kind;

TONVEX_API tonvex_kind tonvex_get_kind(const tonvex_song* song);

/* The SPC file's tag (ID666, with xid6 where present), in UTF-8: valid UTF-8 as it is, other
 * text read by the options' tag_encoding, control characters as U+FFFD. Empty strings where a
 * field is missing, numbers and lengths -1; a DSP stream has no tag. Valid until the song is
 * closed. Fields are only ever added at the end. */
typedef struct tonvex_tag {
    const char* title;
    const char* game;
    const char* artist;
    const char* comment;
    const char* date;
    const char* dumper;
    int64_t length_ms; /* play time before the fade */
    int64_t fade_ms;
    const char* date_iso; /* the date as "YYYY-MM-DD" or "YYYY" when it reads as one, else "" */
    /* Added with the xid6 fields: what only xid6 holds. */
    const char* soundtrack; /* the official soundtrack's title */
    const char* publisher;
    int32_t disc;           /* the soundtrack's disc, 1 to 255 */
    int32_t track;          /* its track, 1 to 99 */
    const char* track_text; /* the track as written: "12", or "12b" for a part */
    int32_t copyright_year;
    int64_t intro_ms, loop_ms, end_ms; /* the play length is intro + loop x loop_count + end */
    int32_t loop_count;
    int32_t muted_voices;   /* bit n for voice n */
    int32_t amplification;  /* the mixing level as written (65536 is x1) */
    int32_t length_guessed; /* 1 when no tag gives the length and the song plays 180 s */
} tonvex_tag;

TONVEX_API const tonvex_tag* tonvex_get_tag(const tonvex_song* song);

/* Where the song ends, in frames of its output rate: the tag's play and fade lengths, or 180 s
 * (also for a DSP stream), as tonvex-render plays it. The fade starts at *fade_start. */
TONVEX_API uint64_t tonvex_get_length(const tonvex_song* song, uint64_t* fade_start);

/* Sets where rendering ends: frames from `fade_start` to `end` fade linearly to silence, and
 * tonvex_render gives nothing past `end`. TONVEX_NO_END renders for ever (the song loops as its
 * driver loops it). */
#define TONVEX_NO_END UINT64_MAX
TONVEX_API void tonvex_set_end(tonvex_song* song, uint64_t end, uint64_t fade_start);

/* Renders up to `frames` frames into `out` (frames x channels x bits / 8 bytes) and returns the
 * frames written: fewer than asked only at the song's end, 0 past it. */
TONVEX_API size_t tonvex_render(tonvex_song* song, void* out, size_t frames);

/* Goes to the start of the 10 ms chunk that holds `frame` (at most an hour in); what renders from
 * there is what rendering from the start gives at that point. */
TONVEX_API void tonvex_seek(tonvex_song* song, uint64_t frame);

/* The frame that tonvex_render writes next. */
TONVEX_API uint64_t tonvex_get_position(const tonvex_song* song);

/* Voices left out of the mix, bit n for voice n (0..7); they run on, so unmuting is seamless.
 * Takes effect from the next chunk rendered. */
TONVEX_API void tonvex_set_muted_voices(tonvex_song* song, unsigned mask);
TONVEX_API unsigned tonvex_get_muted_voices(const tonvex_song* song);

/* How a song goes on, as tonvex_detect_loop measured it. Fields are only ever added at the end:
 * set `size` to sizeof(tonvex_loop) before the call. */
typedef enum tonvex_loop_outcome {
    TONVEX_LOOP_UNKNOWN = 0, /* neither a loop nor an end could be told */
    TONVEX_LOOP_LOOPS = 1,   /* an intro, then one pass repeated for ever */
    TONVEX_LOOP_ENDS = 2,    /* the music stops */
} tonvex_loop_outcome;

typedef struct tonvex_loop {
    size_t size;           /* sizeof(tonvex_loop) */
    uint32_t outcome;      /* a tonvex_loop_outcome */
    double intro_seconds;  /* TONVEX_LOOP_LOOPS: before the first pass; else 0 */
    double length_seconds; /* TONVEX_LOOP_LOOPS: one pass; else 0 */
    double ends_seconds;   /* TONVEX_LOOP_ENDS: where the music stops; else 0 */
    double confidence;     /* 0 to 1; 0 when unknown */
} tonvex_loop;

/* Plays the song silently from its start, up to ten minutes under its sound model and faster
 * than real time (about a second of processor time), to find its intro and loop or where it
 * ends; measured once per song. Afterwards the song renders from its start again, its end as it
 * was. TONVEX_ERROR_ARGUMENT for a NULL or a `size` too small. */
TONVEX_API tonvex_result tonvex_detect_loop(tonvex_song* song, tonvex_loop* loop);

/* Each voice's peak level in the last 10 ms chunk rendered, 0 to 1 (1: a full-scale sample at
 * full volume and envelope), in both sound models; a muted voice reports what it would play.
 * All 0 before anything is rendered, and for no song. */
TONVEX_API void tonvex_get_voice_levels(const tonvex_song* song, float levels[8]);

#ifdef __cplusplus
}
#endif

#endif
