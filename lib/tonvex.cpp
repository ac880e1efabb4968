// SPDX-License-Identifier: MIT
// The C interface over one Engine per song, with the tag and the song-length rule from media/.
#include "tonvex/tonvex.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "media/music_set.h"
#include "media/song_length.h"
#include "media/spc_tag.h"
#include "media/tag_date.h"

struct tonvex_song {
    tonvex::Engine engine;
    tonvex::OutputFormat format;
    tonvex::SpcTag tag;
    std::string title, game, artist, comment, date, dumper, dateIso; // what the view points at
    tonvex_tag view{};
    tonvex::SongLength length; // by the tag rule
    std::optional<tonvex::SongLength> end;
    uint64_t position = 0;
};

namespace {

using namespace tonvex;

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
    if (given->size < offsetof(tonvex_options, volume_exponent) + sizeof given->volume_exponent)
        return false;
    std::memcpy(static_cast<void*>(&options), given, std::min(given->size, sizeof options));
    options.size = sizeof options;
    return true;
}

int64_t milliseconds(const std::optional<uint64_t>& ticks) {
    return ticks ? static_cast<int64_t>(*ticks * 1000 / kTagTicksPerSecond) : -1;
}

void fillTag(tonvex_song& song) {
    const SpcTag& t = song.tag;
    song.title = utf8TagText(t.song);
    song.game = utf8TagText(t.game);
    song.artist = utf8TagText(t.artist);
    song.comment = utf8TagText(t.comment);
    song.date = utf8TagText(t.date);
    song.dumper = utf8TagText(t.dumper);
    song.dateIso = isoDate(t.date).value_or("");
    song.view =
        tonvex_tag{song.title.c_str(),         song.game.c_str(),          song.artist.c_str(),
                   song.comment.c_str(),       song.date.c_str(),          song.dumper.c_str(),
                   milliseconds(t.playLength), milliseconds(t.fadeLength), song.dateIso.c_str()};
}

tonvex_result open(std::vector<uint8_t> bytes, const std::string& name, const tonvex_options* given,
                   tonvex_song** out) {
    tonvex_options options;
    if (!readOptions(given, options)) return TONVEX_ERROR_ARGUMENT;
    if (!acceptable(options)) return TONVEX_ERROR_FORMAT;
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
    if (spc) song->tag = parseSpcTag(bytes.data(), bytes.size());
    fillTag(*song);
    song->length = songLength(spc ? &song->tag : nullptr, song->format.sampleRate, std::nullopt);
    song->end = song->length;
    song->engine.setSongEnd(song->end);
    *out = song.release();
    return TONVEX_OK;
}

} // namespace

extern "C" {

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

void tonvex_options_init(tonvex_options* options) {
    if (!options) return;
    *options = tonvex_options{sizeof(tonvex_options), 32000, 16, 2, 1, TONVEX_MODEL_DESIGN};
}

tonvex_result tonvex_open_file(const char* path, const tonvex_options* options,
                               tonvex_song** song) {
    if (!song) return TONVEX_ERROR_ARGUMENT;
    *song = nullptr;
    if (!path) return TONVEX_ERROR_ARGUMENT;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return TONVEX_ERROR_OPEN;
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return TONVEX_ERROR_OPEN;
    const std::streamoff size = file.tellg();
    if (size < 0) return TONVEX_ERROR_OPEN;
    if (static_cast<uint64_t>(size) > kMaxMusicFileBytes) return TONVEX_ERROR_TOO_LARGE;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) return TONVEX_ERROR_OPEN;
    return open(std::move(bytes), path, options, song);
}

tonvex_result tonvex_open_memory(const void* data, size_t size, const char* name,
                                 const tonvex_options* options, tonvex_song** song) {
    if (!song) return TONVEX_ERROR_ARGUMENT;
    *song = nullptr;
    if (!data && size > 0) return TONVEX_ERROR_ARGUMENT;
    if (size > kMaxMusicFileBytes) return TONVEX_ERROR_TOO_LARGE;
    const auto* begin = static_cast<const uint8_t*>(data);
    return open(std::vector<uint8_t>(begin, begin + size), name ? name : "", options, song);
}

void tonvex_close(tonvex_song* song) {
    if (!song) return;
    delete song;
}

tonvex_kind tonvex_get_kind(const tonvex_song* song) {
    return song && song->engine.playbackMode() == PlaybackMode::DspStream ? TONVEX_KIND_DSP_STREAM
                                                                          : TONVEX_KIND_SPC;
}

const tonvex_tag* tonvex_get_tag(const tonvex_song* song) {
    static const tonvex_tag none{"", "", "", "", "", "", -1, -1, ""};
    return song ? &song->view : &none;
}

uint64_t tonvex_get_length(const tonvex_song* song, uint64_t* fade_start) {
    if (!song) return 0;
    if (fade_start) *fade_start = song->length.fadeStart;
    return song->length.frames;
}

void tonvex_set_end(tonvex_song* song, uint64_t end, uint64_t fade_start) {
    if (!song) return;
    if (end == TONVEX_NO_END)
        song->end.reset();
    else
        song->end = SongLength{end, std::min(fade_start, end)};
    song->engine.setSongEnd(song->end);
}

size_t tonvex_render(tonvex_song* song, void* out, size_t frames) {
    if (!song || !out) return 0;
    const size_t bytesPerFrame = song->format.bytesPerFrame();
    const size_t written = song->engine.render(std::span<uint8_t>(static_cast<uint8_t*>(out),
                                                                  frames * bytesPerFrame)) /
                           bytesPerFrame;
    song->position += written;
    return written;
}

void tonvex_seek(tonvex_song* song, uint64_t frame) {
    if (!song) return;
    song->engine.seekTo(frame);
    song->position = song->engine.elapsedFrames();
}

uint64_t tonvex_get_position(const tonvex_song* song) {
    return song ? song->position : 0;
}

void tonvex_set_muted_voices(tonvex_song* song, unsigned mask) {
    if (song) song->engine.setMutedVoices(static_cast<uint8_t>(mask));
}

unsigned tonvex_get_muted_voices(const tonvex_song* song) {
    return song ? song->engine.mutedVoices() : 0;
}

} // extern "C"
