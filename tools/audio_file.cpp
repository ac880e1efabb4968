// SPDX-License-Identifier: MIT
#include "tools/audio_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sndfile.h>
#include <taglib/flacfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>
#include <unistd.h>

#include "engine/engine.h"
#include "media/tag_text.h"

namespace tonvex {

namespace {

// Adds `fields` to the Vorbis comment of the finished FLAC, Vorbis or Opus file open as `fd`
// (TagLib opens it again through /proc, so an unnamed file works too).
bool addVorbisComments(int fd, AudioFileType type,
                       const std::vector<std::pair<std::string, std::string>>& fields) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    // The `true` replaces any field of the same name, so a name given twice in `fields` keeps its
    // last value.
    const auto add = [&fields](TagLib::Ogg::XiphComment* comment) {
        if (!comment) return false;
        for (const auto& [name, value] : fields)
            comment->addField(name, TagLib::String(value, TagLib::String::UTF8), true);
        return true;
    };
    switch (type) {
    case AudioFileType::Flac: {
        // `false` skips reading the audio properties, which are not needed to edit a comment.
        TagLib::FLAC::File file(path.c_str(), false);
        // `xiphComment(true)` creates the comment block if the file has none yet. The chain stops
        // at the first failure, so nothing is saved unless the fields were added.
        return file.isValid() && add(file.xiphComment(true)) && file.save();
    }
    case AudioFileType::Vorbis: {
        TagLib::Ogg::Vorbis::File file(path.c_str(), false);
        return file.isValid() && add(file.tag()) && file.save();
    }
    case AudioFileType::Opus: {
        TagLib::Ogg::Opus::File file(path.c_str(), false);
        return file.isValid() && add(file.tag()) && file.save();
    }
    default: return true;
    }
}

// Eight-bit samples are unsigned in WAV but signed in FLAC; any other depth is written as 16 bits.
// The lossy formats ignore the depth.
int sndfileFormat(AudioFileType type, const OutputFormat& format) {
    switch (type) {
    case AudioFileType::Wav:
        return SF_FORMAT_WAV | (format.bitsPerSample == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
    case AudioFileType::Flac:
        return SF_FORMAT_FLAC | (format.bitsPerSample == 8 ? SF_FORMAT_PCM_S8 : SF_FORMAT_PCM_16);
    case AudioFileType::Vorbis: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case AudioFileType::Opus: return SF_FORMAT_OGG | SF_FORMAT_OPUS;
    case AudioFileType::Mp3: return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    }
    // Names no format, so opening the encoder with it fails.
    return 0;
}

} // namespace

std::optional<AudioFileType> audioFileTypeNamed(const std::string& name) {
    const std::string n = lowercaseAscii(name);
    if (n == "wav") return AudioFileType::Wav;
    if (n == "flac") return AudioFileType::Flac;
    if (n == "ogg" || n == "vorbis") return AudioFileType::Vorbis;
    if (n == "opus") return AudioFileType::Opus;
    if (n == "mp3") return AudioFileType::Mp3;
    return std::nullopt;
}

// `oga` is handled here because it is an extension but not a format name; other extensions go
// through `audioFileTypeNamed`.
std::optional<AudioFileType> audioFileTypeOf(const std::string& path) {
    const std::string extension = lowercaseExtension(path);
    if (extension.empty()) return std::nullopt;
    if (extension == "oga") return AudioFileType::Vorbis;
    return audioFileTypeNamed(extension);
}

// Each extension, dot included, leads back to the same type through `audioFileTypeOf`.
const char* extensionOf(AudioFileType type) {
    switch (type) {
    case AudioFileType::Wav: return ".wav";
    case AudioFileType::Flac: return ".flac";
    case AudioFileType::Vorbis: return ".ogg";
    case AudioFileType::Opus: return ".opus";
    case AudioFileType::Mp3: return ".mp3";
    }
    return "";
}

const char* displayNameOf(AudioFileType type) {
    switch (type) {
    case AudioFileType::Wav: return "WAV";
    case AudioFileType::Flac: return "FLAC";
    case AudioFileType::Vorbis: return "Ogg Vorbis";
    case AudioFileType::Opus: return "Opus";
    case AudioFileType::Mp3: return "MP3";
    }
    return "";
}

// Written by hand: a change to what `audioFileTypeOf` accepts has to be made here too.
const char* knownExtensions() {
    return ".wav, .flac, .ogg, .oga, .opus, .mp3";
}

// Must agree with the text of `ratesOf`. For example, 32000 and 44100 Hz pass for MP3 but not for
// Opus, and WAV, FLAC and Vorbis take any rate.
bool takesRate(AudioFileType type, uint32_t rate) {
    switch (type) {
    case AudioFileType::Opus:
        return rate == 8000 || rate == 12000 || rate == 16000 || rate == 24000 || rate == 48000;
    case AudioFileType::Mp3:
        for (uint32_t r : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000})
            if (rate == r) return true;
        return false;
    default: return true;
    }
}

const char* ratesOf(AudioFileType type) {
    switch (type) {
    case AudioFileType::Opus: return "8000, 12000, 16000, 24000 or 48000 Hz";
    case AudioFileType::Mp3:
        return "8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100 or 48000 Hz";
    default: return "";
    }
}

bool hasQuality(AudioFileType type) {
    return type == AudioFileType::Vorbis || type == AudioFileType::Opus ||
           type == AudioFileType::Mp3;
}

// The encoders' usual settings for music kept to listen to: measured on a stereo song at
// 32000 Hz, about 110 kbit/s of Vorbis, 130 of Opus and 270 of MP3 (VBR).
int defaultQuality(AudioFileType type) {
    switch (type) {
    case AudioFileType::Vorbis: return 6;
    case AudioFileType::Opus: return 3;
    case AudioFileType::Mp3: return 4;
    default: return -1;
    }
}

// The encoder is closed before the descriptor it writes through, as `sf_close` may still write.
AudioFileWriter::~AudioFileWriter() {
    closeSound();
    if (stdoutCopy_ >= 0) ::close(stdoutCopy_);
}

// A null `sound_` means not open: `write`, `reserve` and `commit` test for it. Resetting it also
// makes a second call harmless, as when the destructor runs after `fail`.
void AudioFileWriter::closeSound() {
    if (sound_) sf_close(sound_);
    sound_ = nullptr;
}

// Returns false so that callers can write `return fail(...)`. The reason is built before the call,
// while `systemReason` can still ask the open encoder. After it, further writes and `commit` fail
// too.
bool AudioFileWriter::fail(const std::string& what) {
    error_ = path_ + ": " + what;
    closeSound();
    return false;
}

// The calls go `open`, optionally `reserve`, any number of `write`, then `commit`, which finishes
// the output. A negative `quality` picks the type's default.
bool AudioFileWriter::open(const std::string& path, AudioFileType type, const OutputFormat& format,
                           const AudioTags& tags, int quality) {
    path_ = path;
    format_ = format;
    type_ = type;
    pending_.clear();
    if (type == AudioFileType::Wav) pending_.reserve(kWriteBlock);
    int fd = -1;
    // Standard output may be a pipe, but the WAV header gets its sizes only once the data is
    // written, which needs seeking back. The sound goes to a temporary file first and `commit`
    // copies it out.
    if (path == "-") {
        if (type != AudioFileType::Wav) return fail("only WAV goes to standard output");
        const char* dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/tonvex-render-XXXXXX";
        // `mkostemp` puts the real name into `pattern`, by which the file is then unlinked. Having
        // no name, it vanishes when its descriptor is closed, even if the program dies.
        stdoutCopy_ = mkostemp(pattern.data(), O_CLOEXEC);
        if (stdoutCopy_ < 0)
            return fail(std::string("cannot create a temporary file: ") + std::strerror(errno));
        ::unlink(pattern.c_str());
        fd = stdoutCopy_;
    } else {
        if (!file_.open(path)) {
            error_ = file_.error();
            return false;
        }
        fd = file_.descriptor();
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(format.sampleRate);
    info.channels = format.channels;
    info.format = sndfileFormat(type, format);
    // SF_FALSE leaves the descriptor open after `sf_close`: `commit` still needs it to add
    // comments or to copy the data out.
    sound_ = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (!sound_) return fail(std::string("cannot write: ") + sf_strerror(nullptr));
    if (hasQuality(type)) {
        if (type == AudioFileType::Mp3) {
            // With a variable bitrate the level set below picks the quality; in the other modes
            // libsndfile takes it as a choice of bitrate.
            int mode = SF_BITRATE_MODE_VARIABLE;
            sf_command(sound_, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
        }
        if (quality < 0) quality = defaultQuality(type);
        // libsndfile counts the other way round, with 0.0 as the best quality: `kMaxQuality` gives
        // 0.0 and quality 0 gives 1.0.
        double level = 1.0 - static_cast<double>(quality) / kMaxQuality;
        sf_command(sound_, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    }
    // Before any sample: WAV then keeps its LIST chunk ahead of the data, FLAC and Ogg need it.
    const std::pair<int, const std::string*> fields[] = {
        {SF_STR_TITLE, &tags.title},        {SF_STR_ALBUM, &tags.album},
        {SF_STR_ARTIST, &tags.artist},      {SF_STR_COMMENT, &tags.comment},
        {SF_STR_DATE, &tags.date},          {SF_STR_TRACKNUMBER, &tags.track},
        {SF_STR_COPYRIGHT, &tags.copyright}};
    // libsndfile has no string field for these two, so `commit` adds them once the file is
    // finished. WAV and MP3 files go without them.
    laterComments_.clear();
    if (type != AudioFileType::Wav && type != AudioFileType::Mp3)
        for (const auto& [name, text] :
             {std::pair{"DISCNUMBER", &tags.disc}, std::pair{"ORGANIZATION", &tags.organization}})
            if (!text->empty()) laterComments_.emplace_back(name, *text);
    for (const auto& [field, text] : fields)
        if (!text->empty())
            sf_set_string(sound_, field,
                          // LAME writes MP3 tags as ID3v1, whose text is Latin-1.
                          (type == AudioFileType::Mp3 ? latin1FromUtf8(*text) : *text).c_str());
    return true;
}

bool AudioFileWriter::write(const uint8_t* pcm, size_t bytes) {
    if (!sound_) return fail("cannot write");
    // Cleared so that `systemReason` does not blame a later failure on an old error.
    errno = 0;
    // A WAV file's PCM is our PCM byte for byte (unsigned 8-bit, little-endian 16-bit): no
    // conversion. They go out in large writes, each of which costs the filesystem about as much
    // as a small one.
    if (type_ == AudioFileType::Wav) {
        // Fills the block and sends it out when full. With 10 bytes of room and 25 given, 10
        // complete the block and 15 stay in `pending_` for the next call or for `commit`.
        while (bytes > 0) {
            const size_t take = std::min(bytes, kWriteBlock - pending_.size());
            pending_.insert(pending_.end(), pcm, pcm + take);
            pcm += take;
            bytes -= take;
            if (pending_.size() == kWriteBlock && !writePending()) return false;
        }
        return true;
    }
    // The encoders take 16-bit samples; 8-bit ones are scaled up and stored back as the same
    // bytes.
    std::vector<short>& samples = samples_;
    if (format_.bitsPerSample == 8) {
        // Unsigned samples are centred on 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
        // 32512. The low byte stays zero, so going back to 8 bits loses nothing.
        samples.resize(bytes);
        for (size_t i = 0; i < bytes; ++i)
            samples[i] = static_cast<short>((pcm[i] - 128) * 256);
    } else {
        // Joins low byte and high byte whatever the machine's own order: 0x34, 0x12 gives 0x1234,
        // and 0xFF, 0xFF gives -1.
        samples.resize(bytes / 2);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<short>(pcm[2 * i] | pcm[2 * i + 1] << 8);
    }
    // `sf_write_short` counts single samples, not frames, so the number of channels plays no part
    // here.
    const auto count = static_cast<sf_count_t>(samples.size());
    // The MP3 encoder reports a failed write only through sf_error.
    if (sf_write_short(sound_, samples.data(), count) != count || sf_error(sound_) != 0)
        return fail("cannot write: " + systemReason());
    return true;
}

// Hands the collected bytes over unconverted. The buffer is emptied even when the write fails;
// `fail` has then closed the encoder, so there is no second try.
bool AudioFileWriter::writePending() {
    const auto size = static_cast<sf_count_t>(pending_.size());
    errno = 0;
    const bool written =
        sf_write_raw(sound_, pending_.data(), size) == size && sf_error(sound_) == 0;
    pending_.clear();
    return written || fail("cannot write: " + systemReason());
}

void AudioFileWriter::reserve(uint64_t pcmBytes) {
    if (!sound_) return;
    // KEEP_SIZE sets space aside without changing the file's length, so `commit` reads back no
    // unwritten tail. The result is ignored because the reservation is only a help.
    if (stdoutCopy_ >= 0) {
        (void)::fallocate(stdoutCopy_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(pcmBytes));
        return;
    }
    // Only what the data certainly fills: the header comes before it, so nothing set aside lies
    // past the end of the finished file.
    file_.reserve(pcmBytes);
}

// The Ogg encoders report a failed write as an internal error: the system's reason is then in
// errno.
std::string AudioFileWriter::systemReason() const {
    // Saved first, since the calls below may change errno. The system's reason replaces the
    // library's text unless that already contains it.
    const int saved = errno;
    std::string reason = sf_strerror(sound_);
    if (saved != 0 && reason.find(std::strerror(saved)) == std::string::npos)
        reason = std::strerror(saved);
    return reason;
}

bool AudioFileWriter::commit() {
    if (!sound_) return fail("cannot write");
    // The last, partly filled block of a WAV file is still waiting here.
    if (!pending_.empty() && !writePending()) return false;
    // The MP3 encoder's last frames, written on close, fail only through errno.
    errno = 0;
    // Taken out of `sound_` first, so that a `fail` below does not close the same handle twice.
    SNDFILE* sound = sound_;
    sound_ = nullptr;
    const int status = sf_close(sound);
    // Only these errors count, because a close that succeeds may still leave some unrelated errno
    // behind.
    if (errno == ENOSPC || errno == EIO || errno == EDQUOT)
        return fail(std::string("cannot write: ") + std::strerror(errno));
    if (status != 0) return fail(std::string("cannot write: ") + sf_error_number(status));
    // Done after the close, when the file is complete. Standard output takes only WAV, for which
    // the list is empty, so `file_` is the right file here.
    if (!laterComments_.empty() && !addVorbisComments(file_.descriptor(), type_, laterComments_))
        return fail("cannot write the disc number and the organization");
    if (stdoutCopy_ < 0) {
        if (file_.commit()) return true;
        error_ = file_.error();
        return false;
    }
    // The encoder leaves the offset wherever it last wrote; the copy has to start at the header.
    if (::lseek(stdoutCopy_, 0, SEEK_SET) != 0)
        return fail(std::string("cannot read back: ") + std::strerror(errno));
    char block[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(stdoutCopy_, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(std::string("cannot read back: ") + std::strerror(errno));
        if (n == 0) break;
        // A pipe may take less than it is given: if 4096 of 65536 bytes go out, the next write
        // starts at byte 4096.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(STDOUT_FILENO, block + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return fail(std::string("cannot write: ") + std::strerror(errno));
            done += w;
        }
    }
    ::close(stdoutCopy_);
    // Keeps the destructor from closing this number again, when it might belong to another file.
    stdoutCopy_ = -1;
    return true;
}

} // namespace tonvex
