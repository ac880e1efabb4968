// SPDX-License-Identifier: MIT
// Rendered songs as audio files through libsndfile: WAV, FLAC, Ogg Vorbis, Ogg Opus and MP3, with
// the song's tag in the file's own metadata, written under a temporary name and renamed into place
// only when complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "tools/output_file.h"

struct sf_private_tag;

namespace tonvex {

enum class AudioFileType { Wav, Flac, Vorbis, Opus, Mp3 };

// By --format name: "wav", "flac", "ogg" (Vorbis), "opus", "mp3".
std::optional<AudioFileType> audioFileTypeNamed(const std::string& name);
// By the path's extension: .wav, .flac, .ogg or .oga, .opus, .mp3 (any case).
std::optional<AudioFileType> audioFileTypeOf(const std::string& path);
// ".wav", ".flac", ".ogg", ".opus", ".mp3".
const char* extensionOf(AudioFileType type);
// "WAV", "FLAC", "Ogg Vorbis", "Opus", "MP3": for messages.
const char* displayNameOf(AudioFileType type);
// The extensions audioFileTypeOf knows, for messages: ".wav, .flac, ...".
const char* knownExtensions();

// Opus encodes only at 8000, 12000, 16000, 24000 and 48000 Hz, MP3 only at its nine MPEG rates;
// the others take any rate.
bool takesRate(AudioFileType type, uint32_t sampleRate);
inline constexpr uint32_t kOpusDefaultRate = 48000;
// The rates of takesRate(type, ...) for messages; empty for a format that takes any rate.
const char* ratesOf(AudioFileType type);

// The lossy formats encode at a quality from 0 (smallest) to 10 (best); the default where a
// song gives none. The lossless formats have none.
bool hasQuality(AudioFileType type);
int defaultQuality(AudioFileType type);
inline constexpr int kMaxQuality = 10;

// The most sample data a WAV file can describe: its RIFF size field is 32 bits.
inline constexpr uint64_t kWavDataLimit = 0xFFFFFFFFull - 37;

// What goes into the file's metadata (WAV LIST/INFO, Vorbis comments); empty fields are left
// out. Text is UTF-8, as the tag gives it.
struct AudioTags {
    std::string title, album, artist, comment, date, track, copyright;
    std::string disc, organization; // FLAC and Ogg only (DISCNUMBER, ORGANIZATION)
};

class AudioFileWriter {
  public:
    AudioFileWriter() = default;
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;
    // An uncommitted file is removed.
    ~AudioFileWriter();

    // `path` "-" is standard output (WAV only): the file is made in an unnamed temporary file
    // and copied out whole on commit, as libsndfile writes a WAV header only into a file it can
    // seek. `format` is the PCM that write() takes (8-bit unsigned or 16-bit signed).
    // `quality` 0 to kMaxQuality, for a type that hasQuality.
    bool open(const std::string& path, AudioFileType type, const OutputFormat& format,
              const AudioTags& tags, int quality = -1);
    // Whether a file at the destination is replaced; before open (see OutputFile).
    void setExisting(Existing existing) { file_.setExisting(existing); }
    bool write(const uint8_t* pcm, size_t bytes);
    // Sets aside room for `pcmBytes` of samples where the file system can; best effort.
    void reserve(uint64_t pcmBytes);
    bool commit();
    // Why the last call failed, with the path.
    const std::string& error() const { return error_; }

  private:
    bool fail(const std::string& what);
    std::string systemReason() const;
    bool writePending();
    void closeSound();

    std::string path_;
    OutputFormat format_{};
    AudioFileType type_ = AudioFileType::Wav;
    std::vector<short> samples_; // write()'s conversion, kept between calls
    static constexpr size_t kWriteBlock = size_t{1} << 20;
    std::vector<uint8_t> pending_; // WAV samples not yet written
    OutputFile file_;
    // Vorbis comments libsndfile does not write, added to the finished file.
    std::vector<std::pair<std::string, std::string>> laterComments_;
    int stdoutCopy_ = -1; // the unnamed temporary file for "-"
    sf_private_tag* sound_ = nullptr;
    std::string error_;
};

} // namespace tonvex
