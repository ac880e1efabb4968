// SPDX-License-Identifier: MIT
// The C interface over one Engine per song, with the tag and the song-length rule from media/.
#include "tonvex/tonvex.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "media/loops/loop_finder.h"
#include "media/music_set.h"
#include "media/song_length.h"
#include "media/spc_tag.h"
#include "media/tag_date.h"

// Each song is one heap object holding an engine, the tag text with a C view of it, and where the
// song ends. Opening checks the options, loads the bytes, reads the tag, works out the length and
// gives the end to the engine. Rendering, seeking and loop measurement then move that engine and
// keep `position` in step with it. Calls that touch the engine, the end or the position hold the
// lock; the tag view is written only while opening, before a caller has the song, and is read
// without it.
struct tonvex_song {
    // Taken by every call on the song, so that two threads using one song take turns rather
    // than corrupt it; uncontended it costs a few nanoseconds against a render's microseconds.
    mutable std::mutex lock;
    tonvex::Engine engine;
    tonvex::OutputFormat format;
    tonvex::SpcTag tag;
    // What the view points at.
    std::string title, game, artist, comment, date, dumper, dateIso, soundtrack, publisher, track;
    tonvex_tag view{};
    tonvex::SongLength length; // by the tag rule, or the loops asked for
    // Empty means no end. It starts equal to `length` and follows tonvex_set_end, while `length`
    // stays as opening worked it out.
    std::optional<tonvex::SongLength> end;
    uint64_t position = 0;
    std::optional<tonvex::LoopReport> loop; // once measured
};

namespace {

using namespace tonvex;

// These limits also keep the narrowing casts in open() lossless: bits and channels fit 16 bits,
// and the exponent is at most 3.
bool acceptable(const tonvex_options& o) {
    return o.sample_rate >= 1000 && o.sample_rate <= 192000 &&
           (o.bits_per_sample == 8 || o.bits_per_sample == 16) &&
           (o.channels == 1 || o.channels == 2) && o.volume_exponent <= 3 &&
           (o.sound_model == TONVEX_MODEL_DESIGN || o.sound_model == TONVEX_MODEL_CONSOLE);
}

// The caller's options as far as it knows them, the defaults for fields added after.
bool readOptions(const tonvex_options* given, tonvex_options& options) {
    tonvex_options_init(&options);
    if (!given) return true;
    // The shortest record accepted ends after volume_exponent: 24 bytes where size_t has eight. It
    // leaves the sound model, tag encoding and loops at their defaults.
    if (given->size < offsetof(tonvex_options, volume_exponent) + sizeof given->volume_exponent)
        return false;
    // The smaller size bounds the copy, so a longer record from a newer caller loses only the
    // fields unknown here. The copy also brings in the caller's `size`, hence the reset after it.
    std::memcpy(static_cast<void*>(&options), given, std::min(given->size, sizeof options));
    options.size = sizeof options;
    return true;
}

// Multiplying before dividing keeps the part below a second: half a second of ticks gives 500,
// where dividing first would give 0. A missing length is -1, distinct from a stored 0.
int64_t milliseconds(const std::optional<uint64_t>& ticks) {
    return ticks ? static_cast<int64_t>(*ticks * 1000 / kTagTicksPerSecond) : -1;
}

int32_t number(const std::optional<uint32_t>& value) {
    return value ? static_cast<int32_t>(*value) : -1;
}

// The default case meets only TONVEX_TAG_AUTO, because open() has already refused numbers above
// TONVEX_TAG_WINDOWS_1252.
TagEncoding encodingOf(uint32_t encoding) {
    switch (encoding) {
    case TONVEX_TAG_UTF8: return TagEncoding::Utf8;
    case TONVEX_TAG_SHIFT_JIS: return TagEncoding::ShiftJis;
    case TONVEX_TAG_WINDOWS_1252: return TagEncoding::Windows1252;
    default: return TagEncoding::Auto;
    }
}

// The view's pointers lead into the song's own strings, so the strings are filled first and must
// not change afterwards: assigning to one could move its buffer and leave the view dangling.
void fillTag(tonvex_song& song) {
    const SpcTag& t = song.tag;
    song.title = t.song;
    song.game = t.game;
    song.artist = t.artist;
    song.comment = t.comment;
    song.date = t.date;
    song.dumper = t.dumper;
    song.dateIso = isoDate(t.date).value_or("");
    song.soundtrack = t.officialTitle;
    song.publisher = t.publisher;
    song.track = t.track;
    tonvex_tag& v = song.view;
    v = tonvex_tag{};
    v.title = song.title.c_str();
    v.game = song.game.c_str();
    v.artist = song.artist.c_str();
    v.comment = song.comment.c_str();
    v.date = song.date.c_str();
    v.dumper = song.dumper.c_str();
    v.length_ms = milliseconds(t.playLength);
    v.fade_ms = milliseconds(t.fadeLength);
    v.date_iso = song.dateIso.c_str();
    v.soundtrack = song.soundtrack.c_str();
    v.publisher = song.publisher.c_str();
    v.disc = number(t.disc);
    v.track = number(t.trackNumber);
    v.track_text = song.track.c_str();
    v.copyright_year = number(t.copyrightYear);
    v.intro_ms = milliseconds(t.introLength);
    v.loop_ms = milliseconds(t.loopLength);
    v.end_ms = milliseconds(t.endLength);
    v.loop_count = number(t.loopCount);
    v.muted_voices = number(t.mutedVoices);
    v.amplification = number(t.amplification);
    v.length_guessed = t.playLength ? 0 : 1;
}

// Both public open calls end here. The song stays in a unique_ptr until the last step, so an early
// return frees it and leaves *out as the caller set it, which is NULL.
tonvex_result open(std::vector<uint8_t> bytes, const std::string& name, const tonvex_options* given,
                   tonvex_song** out) {
    tonvex_options options;
    if (!readOptions(given, options)) return TONVEX_ERROR_ARGUMENT;
    if (!acceptable(options)) return TONVEX_ERROR_FORMAT;
    if (options.tag_encoding > TONVEX_TAG_WINDOWS_1252) return TONVEX_ERROR_ARGUMENT;
    if (options.loops > kMaxLengthLoops) return TONVEX_ERROR_ARGUMENT;
    std::unique_ptr<tonvex_song> song(new (std::nothrow) tonvex_song);
    if (!song) return TONVEX_ERROR_MEMORY;
    song->format = makeOutputFormat(
        options.sample_rate, static_cast<uint16_t>(options.bits_per_sample),
        static_cast<uint16_t>(options.channels), static_cast<int32_t>(options.volume_exponent));
    song->engine.resetToProgramStart();
    song->engine.setMutedVoices(0);
    song->engine.setSoundModel(options.sound_model == TONVEX_MODEL_CONSOLE ? SoundModel::Console
                                                                           : SoundModel::Design);
    song->engine.applyOutputFormat(song->format);
    const std::optional<PlaybackMode> kind = song->engine.openMusicData(bytes, name);
    if (!kind) return TONVEX_ERROR_NOT_MUSIC;
    const bool spc = *kind == PlaybackMode::Spc;
    if (spc) song->tag = parseSpcTag(bytes.data(), bytes.size(), encodingOf(options.tag_encoding));
    fillTag(*song);
    // Measuring needs the music loaded and plays it through the engine, so it comes after
    // openMusicData and before setSongEnd. With loops at 0 it is skipped, and songLength gets a
    // null report.
    if (options.loops) song->loop = findLoop(song->engine);
    song->length = songLength(spc ? &song->tag : nullptr, song->format.sampleRate, std::nullopt,
                              song->loop ? &*song->loop : nullptr, static_cast<int>(options.loops));
    song->end = song->length;
    song->engine.setSongEnd(song->end);
    *out = song.release();
    return TONVEX_OK;
}

} // namespace

extern "C" {

// There is no default case: a number outside the enumeration, which C allows, drops out of the
// switch and still gets a text.
const char* tonvex_result_text(tonvex_result result) {
    switch (result) {
    case TONVEX_OK: return "success";
    case TONVEX_ERROR_ARGUMENT: return "bad argument";
    case TONVEX_ERROR_FORMAT: return "an output format the engine cannot render";
    case TONVEX_ERROR_OPEN: return "cannot read the file";
    case TONVEX_ERROR_TOO_LARGE: return "larger than any music file";
    case TONVEX_ERROR_MEMORY: return "out of memory";
    case TONVEX_ERROR_NOT_MUSIC: return "not an SPC or DSP stream file";
    }
    return "unknown result";
}

const char* tonvex_version(void) {
    return TONVEX_LIBRARY_VERSION;
}

// The values go by position, so they must keep the field order of tonvex_options; a field added at
// its end needs its default added here too, or it becomes 0.
void tonvex_options_init(tonvex_options* options) {
    if (!options) return;
    *options = tonvex_options{sizeof(tonvex_options), 32000,           16, 2, 1,
                              TONVEX_MODEL_DESIGN,    TONVEX_TAG_AUTO, 0};
}

tonvex_result tonvex_open_file(const char* path, const tonvex_options* options,
                               tonvex_song** song) {
    if (!song) return TONVEX_ERROR_ARGUMENT;
    *song = nullptr;
    if (!path) return TONVEX_ERROR_ARGUMENT;
    std::error_code error;
    // Directories and pipes are turned away because the size taken below means nothing for them.
    // With the error_code overload a failed lookup reads as false instead of throwing into a C
    // caller.
    if (!std::filesystem::is_regular_file(path, error)) return TONVEX_ERROR_OPEN;
    // Opening at the end makes tellg give the size; the seek back to 0 must then come before the
    // read.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return TONVEX_ERROR_OPEN;
    const std::streamoff size = file.tellg();
    if (size < 0) return TONVEX_ERROR_OPEN;
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (static_cast<uint64_t>(size) > kMaxMusicFileBytes) return TONVEX_ERROR_TOO_LARGE;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    file.seekg(0);
    // A read that comes up short fails, as when the file shrank after it was measured. An empty
    // file passes with a read of 0 bytes and is left to openMusicData to judge.
    if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) return TONVEX_ERROR_OPEN;
    return open(std::move(bytes), path, options, song);
}

tonvex_result tonvex_open_memory(const void* data, size_t size, const char* name,
                                 const tonvex_options* options, tonvex_song** song) {
    if (!song) return TONVEX_ERROR_ARGUMENT;
    *song = nullptr;
    // NULL with size 0 is allowed and becomes an empty vector, which goes through open() like
    // other input.
    if (!data && size > 0) return TONVEX_ERROR_ARGUMENT;
    if (size > kMaxMusicFileBytes) return TONVEX_ERROR_TOO_LARGE;
    const auto* begin = static_cast<const uint8_t*>(data);
    return open(std::vector<uint8_t>(begin, begin + size), name ? name : "", options, song);
}

// No lock is taken, since the mutex is part of the object being destroyed.
void tonvex_close(tonvex_song* song) {
    if (!song) return;
    delete song;
}

tonvex_kind tonvex_get_kind(const tonvex_song* song) {
    if (!song) return TONVEX_KIND_SPC;
    const std::lock_guard<std::mutex> held(song->lock);
    return song->engine.playbackMode() == PlaybackMode::DspStream ? TONVEX_KIND_DSP_STREAM
                                                                  : TONVEX_KIND_SPC;
}

// The static record stands in for a NULL song, so callers can read its fields without a check. It
// too is filled by position, in the order of tonvex_tag.
const tonvex_tag* tonvex_get_tag(const tonvex_song* song) {
    static const tonvex_tag none{"", "", "", "", "", "", -1, -1, "", "", "",
                                 -1, -1, "", -1, -1, -1, -1, -1, -1, -1, 1};
    return song ? &song->view : &none;
}

// Reports the length found at opening, even after tonvex_set_end has moved the end. For a NULL
// song *fade_start is left unwritten.
uint64_t tonvex_get_length(const tonvex_song* song, uint64_t* fade_start) {
    if (!song) return 0;
    const std::lock_guard<std::mutex> held(song->lock);
    if (fade_start) *fade_start = song->length.fadeStart;
    return song->length.frames;
}

void tonvex_set_end(tonvex_song* song, uint64_t end, uint64_t fade_start) {
    if (!song) return;
    const std::lock_guard<std::mutex> held(song->lock);
    // The end is kept in the song as well as the engine so that tonvex_detect_loop can put it
    // back. A fade start past the end is pulled in: end 1000 with fade 1500 stores 1000 for both.
    if (end == TONVEX_NO_END)
        song->end.reset();
    else
        song->end = SongLength{end, std::min(fade_start, end)};
    song->engine.setSongEnd(song->end);
}

size_t tonvex_render(tonvex_song* song, void* out, size_t frames) {
    if (!song || !out) return 0;
    const std::lock_guard<std::mutex> held(song->lock);
    const size_t bytesPerFrame = song->format.bytesPerFrame();
    // The engine counts in bytes: at 16 bits stereo a frame is 4, so 441 frames ask for 1764.
    // Position moves by what was written, not by what was asked.
    const size_t written = song->engine.render(std::span<uint8_t>(static_cast<uint8_t*>(out),
                                                                  frames * bytesPerFrame)) /
                           bytesPerFrame;
    song->position += written;
    return written;
}

void tonvex_seek(tonvex_song* song, uint64_t frame) {
    if (!song) return;
    const std::lock_guard<std::mutex> held(song->lock);
    song->engine.seekTo(frame);
    // Read back from the engine because it lands on a chunk start: at 32000 Hz a chunk is 320
    // frames, so asking for 1000 gives 960.
    song->position = song->engine.elapsedFrames();
}

uint64_t tonvex_get_position(const tonvex_song* song) {
    if (!song) return 0;
    const std::lock_guard<std::mutex> held(song->lock);
    return song->position;
}

void tonvex_set_muted_voices(tonvex_song* song, unsigned mask) {
    if (!song) return;
    const std::lock_guard<std::mutex> held(song->lock);
    // Bits above the eight voices are dropped: 0x1FF mutes the same voices as 0xFF.
    song->engine.setMutedVoices(static_cast<uint8_t>(mask));
}

unsigned tonvex_get_muted_voices(const tonvex_song* song) {
    if (!song) return 0;
    const std::lock_guard<std::mutex> held(song->lock);
    return song->engine.mutedVoices();
}

tonvex_result tonvex_detect_loop(tonvex_song* song, tonvex_loop* loop) {
    if (!song || !loop || loop->size < offsetof(tonvex_loop, confidence) + sizeof(double))
        return TONVEX_ERROR_ARGUMENT;
    const std::lock_guard<std::mutex> held(song->lock);
    // Only a first measurement rewinds the song and sets its end again. Once a report is stored,
    // by this call or by opening with loops, later calls just copy it and leave playback where it
    // is.
    if (!song->loop) {
        song->loop = findLoop(song->engine);
        song->position = 0;
        song->engine.setSongEnd(song->end);
    }
    const LoopReport& r = *song->loop;
    const uint32_t outcome = r.outcome == LoopReport::Outcome::Loops  ? TONVEX_LOOP_LOOPS
                             : r.outcome == LoopReport::Outcome::Ends ? TONVEX_LOOP_ENDS
                                                                      : TONVEX_LOOP_UNKNOWN;
    const tonvex_loop found{sizeof(tonvex_loop), outcome,       r.introSeconds,
                            r.lengthSeconds,     r.endsSeconds, r.confidence};
    const size_t size = loop->size;
    // The copy stops at the caller's size and overwrites `size` itself, so the caller's value is
    // saved before and restored after.
    std::memcpy(static_cast<void*>(loop), &found, std::min(size, sizeof found));
    loop->size = size;
    return TONVEX_OK;
}

void tonvex_get_voice_levels(const tonvex_song* song, float levels[8]) {
    if (!levels) return;
    // Starting from zeros gives a NULL song silent levels through the same loop below. The scaling
    // works on this local copy, after the lock is released: 65535 becomes 1.0.
    uint16_t measured[kVoiceCount] = {};
    if (song) {
        const std::lock_guard<std::mutex> held(song->lock);
        song->engine.voiceLevels(measured);
    }
    for (int v = 0; v < kVoiceCount; ++v)
        levels[v] = static_cast<float>(measured[v]) / 65535.0f;
}

} // extern "C"
