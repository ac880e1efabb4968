// SPDX-License-Identifier: MIT
// libtonvex for C++: a song that owns its handle, over the C interface of <tonvex/tonvex.h>
// (which is the library's binary interface; everything here is inline). C++17 and later.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include <tonvex/tonvex.h>

namespace tonvex {

// The output a song renders: see tonvex_options.
struct SongFormat {
    uint32_t sampleRate = 32000;
    unsigned bitsPerSample = 16;
    unsigned channels = 2;
    unsigned volumeExponent = 1; // x2, the console's own level in both models; +1 doubles it
    tonvex_sound_model soundModel = TONVEX_MODEL_DESIGN;
    tonvex_tag_encoding tagEncoding = TONVEX_TAG_AUTO; // how text that is not UTF-8 reads
    unsigned loops = 0; // 0: the tag's length; 1 to 9: the intro and that many loops, measured

    size_t bytesPerFrame() const { return size_t{channels} * bitsPerSample / 8; }
};

// The tag, in UTF-8; empty fields and absent numbers where the file has none.
struct SongTag {
    std::string title, game, artist, comment, date, dumper;
    std::optional<int64_t> lengthMs, fadeMs;
    std::string dateIso; // "YYYY-MM-DD" or "YYYY" when the date reads as one
    // What only xid6 holds: see tonvex_tag.
    std::string soundtrack, publisher, trackText;
    std::optional<int32_t> disc, track, copyrightYear, loopCount, mutedVoices, amplification;
    std::optional<int64_t> introMs, loopMs, endMs;
    bool lengthGuessed = true; // no tag gives the length: the song plays 180 s
};

// Where a song ends, in output frames from its start, and where its fade begins.
struct SongEnd {
    uint64_t frames = 0;
    uint64_t fadeStart = 0;
};

class Song {
  public:
    // nullopt on failure, with the reason in *why when given.
    static std::optional<Song> openFile(const std::string& path, const SongFormat& format = {},
                                        tonvex_result* why = nullptr) {
        const tonvex_options options = optionsFor(format);
        tonvex_song* handle = nullptr;
        const tonvex_result result = tonvex_open_file(path.c_str(), &options, &handle);
        return adopt(result, handle, format, why);
    }
    static std::optional<Song> openMemory(const uint8_t* bytes, size_t size,
                                          const std::string& name, const SongFormat& format = {},
                                          tonvex_result* why = nullptr) {
        const tonvex_options options = optionsFor(format);
        tonvex_song* handle = nullptr;
        const tonvex_result result =
            tonvex_open_memory(bytes, size, name.c_str(), &options, &handle);
        return adopt(result, handle, format, why);
    }
    // Any contiguous bytes: a std::vector, a std::array, a std::span.
    template <class Bytes>
    static std::optional<Song> openMemory(const Bytes& bytes, const std::string& name,
                                          const SongFormat& format = {},
                                          tonvex_result* why = nullptr) {
        return openMemory(std::data(bytes), std::size(bytes), name, format, why);
    }

    Song(Song&& other) noexcept
        : handle_(std::exchange(other.handle_, nullptr)), format_(other.format_) {}
    Song& operator=(Song&& other) noexcept {
        std::swap(handle_, other.handle_);
        std::swap(format_, other.format_);
        return *this;
    }
    Song(const Song&) = delete;
    Song& operator=(const Song&) = delete;
    ~Song() { tonvex_close(handle_); }

    const SongFormat& format() const { return format_; }
    bool isDspStream() const { return tonvex_get_kind(handle_) == TONVEX_KIND_DSP_STREAM; }

    SongTag tag() const {
        const tonvex_tag* t = tonvex_get_tag(handle_);
        SongTag tag;
        tag.title = t->title;
        tag.game = t->game;
        tag.artist = t->artist;
        tag.comment = t->comment;
        tag.date = t->date;
        tag.dumper = t->dumper;
        tag.dateIso = t->date_iso;
        const auto given = [](auto value, auto& into) {
            if (value >= 0) into = value;
        };
        given(t->length_ms, tag.lengthMs);
        given(t->fade_ms, tag.fadeMs);
        tag.soundtrack = t->soundtrack;
        tag.publisher = t->publisher;
        tag.trackText = t->track_text;
        given(t->disc, tag.disc);
        given(t->track, tag.track);
        given(t->copyright_year, tag.copyrightYear);
        given(t->loop_count, tag.loopCount);
        given(t->muted_voices, tag.mutedVoices);
        given(t->amplification, tag.amplification);
        given(t->intro_ms, tag.introMs);
        given(t->loop_ms, tag.loopMs);
        given(t->end_ms, tag.endMs);
        tag.lengthGuessed = t->length_guessed != 0;
        return tag;
    }

    // The end by the tag rule (what tonvex-render plays), whatever setEnd chose.
    SongEnd length() const {
        SongEnd end;
        end.frames = tonvex_get_length(handle_, &end.fadeStart);
        return end;
    }
    // None renders for ever.
    void setEnd(std::optional<SongEnd> end) {
        if (end)
            tonvex_set_end(handle_, end->frames, end->fadeStart);
        else
            tonvex_set_end(handle_, TONVEX_NO_END, TONVEX_NO_END);
    }

    // Whole frames into `out`; returns the frames written (fewer only at the end).
    size_t render(uint8_t* out, size_t bytes) {
        return tonvex_render(handle_, out, bytes / format_.bytesPerFrame());
    }
    template <class Bytes> size_t render(Bytes&& out) {
        return render(std::data(out), std::size(out));
    }
    void seek(uint64_t frame) { tonvex_seek(handle_, frame); }
    uint64_t position() const { return tonvex_get_position(handle_); }

    // Measures the song's loop (once): see tonvex_detect_loop. The song renders from its start
    // afterwards.
    tonvex_loop detectLoop() {
        tonvex_loop loop{};
        loop.size = sizeof loop;
        tonvex_detect_loop(handle_, &loop);
        return loop;
    }

    void setMutedVoices(uint8_t mask) { tonvex_set_muted_voices(handle_, mask); }
    uint8_t mutedVoices() const { return static_cast<uint8_t>(tonvex_get_muted_voices(handle_)); }
    // Each voice's peak level in the last chunk rendered, 0 to 1 (tonvex_get_voice_levels).
    std::array<float, 8> voiceLevels() const {
        std::array<float, 8> levels{};
        tonvex_get_voice_levels(handle_, levels.data());
        return levels;
    }

    tonvex_song* handle() const { return handle_; }

  private:
    Song(tonvex_song* handle, const SongFormat& format) : handle_(handle), format_(format) {}

    static tonvex_options optionsFor(const SongFormat& format) {
        tonvex_options options;
        tonvex_options_init(&options);
        options.sample_rate = format.sampleRate;
        options.bits_per_sample = format.bitsPerSample;
        options.channels = format.channels;
        options.volume_exponent = format.volumeExponent;
        options.sound_model = format.soundModel;
        options.tag_encoding = format.tagEncoding;
        options.loops = format.loops;
        return options;
    }
    static std::optional<Song> adopt(tonvex_result result, tonvex_song* handle,
                                     const SongFormat& format, tonvex_result* why) {
        if (why) *why = result;
        if (result != TONVEX_OK) return std::nullopt;
        return Song(handle, format);
    }

    tonvex_song* handle_ = nullptr;
    SongFormat format_;
};

} // namespace tonvex
