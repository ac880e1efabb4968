// tonvex-render: renders a music file to a WAV file on the player's engine, or prints its tag.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/sound_module.h"
#include "media/spc_tag.h"
#include "tools/audio_file.h"
#include "tools/dsp_stream_recorder.h"
#include "tools/output_file.h"
#include "tools/render.h"

using namespace tonvex;

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage: tonvex-render INPUT -o OUTPUT.wav [--seconds S] [--rate HZ] [--bits 8|16]\n"
    "                     [--channels 1|2] [--volume 1|2|4|8] [--record-dst OUT.dst]\n"
    "       tonvex-render --info INPUT\n"
    "\n"
    "Renders an SPC or DSP stream file to WAV (default 32000 Hz, 16 bits, stereo, x2). Without\n"
    "--seconds an SPC file plays for the length in its tag, then fades; otherwise for 180 s.\n"
    "--record-dst also writes the DSP writes of an SPC file as a DSP stream file.\n"
    "--info prints the file's tag.\n";

struct Options {
    bool info = false;
    std::string input;
    std::string output;
    std::string recordPath;
    std::optional<double> seconds;
    std::optional<AudioFileType> type;
    bool rateGiven = false;
    OutputFormat format;
};

int usage(const char* problem) {
    if (problem) std::fprintf(stderr, "tonvex-render: %s\n", problem);
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

int unableToLoad(const std::string& path) {
    std::fprintf(stderr, "Unable to load SPC file :\n%s\n", path.c_str());
    return kExitFailure;
}

// Whole decimal numbers only: no sign, no exponent, no hex.
std::optional<uint32_t> parseWhole(const char* text) {
    if (!*text || std::strlen(text) > 9) return std::nullopt;
    uint32_t value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(*c - '0');
    }
    return value;
}

// A positive decimal such as 30 or 12.5.
std::optional<double> parseSeconds(const char* text) {
    const char* c = text;
    int digits = 0, dots = 0;
    for (; *c; ++c) {
        if (*c >= '0' && *c <= '9')
            ++digits;
        else if (*c == '.' && ++dots == 1)
            continue;
        else
            return std::nullopt;
    }
    if (digits == 0 || digits > 12) return std::nullopt;
    const double value = std::strtod(text, nullptr);
    if (!(value > 0)) return std::nullopt;
    return value;
}

// Returns 0 when the arguments are good, otherwise the exit code (usage already printed).
int parseArguments(int argc, char** argv, Options& o) {
    o.format.sampleRate = 32000;
    o.format.channels = 2;
    o.format.bitsPerSample = 16;
    o.format.volumeExponent = 1;
    bool optionsEnded = false;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (arg == "--info") {
            o.info = true;
            continue;
        }
        if (i + 1 >= argc) return usage((arg + " needs a value").c_str());
        const char* value = argv[++i];
        const std::optional<uint32_t> whole = parseWhole(value);
        if (arg == "-o" || arg == "--output") {
            o.output = value;
        } else if (arg == "--format") {
            o.type = audioFileTypeNamed(value);
            if (!o.type) return usage("--format takes wav, flac, ogg or opus");
        } else if (arg == "--record-dst") {
            o.recordPath = value;
        } else if (arg == "--seconds") {
            o.seconds = parseSeconds(value);
            if (!o.seconds) return usage("--seconds takes a positive number of seconds");
        } else if (arg == "--rate") {
            if (!whole || *whole < 1000 || *whole > 192000)
                return usage("--rate takes a rate from 1000 to 192000 Hz");
            o.format.sampleRate = *whole;
            o.rateGiven = true;
        } else if (arg == "--bits") {
            if (!whole || (*whole != 8 && *whole != 16)) return usage("--bits takes 8 or 16");
            o.format.bitsPerSample = static_cast<uint16_t>(*whole);
        } else if (arg == "--channels") {
            if (!whole || (*whole != 1 && *whole != 2)) return usage("--channels takes 1 or 2");
            o.format.channels = static_cast<uint16_t>(*whole);
        } else if (arg == "--volume") {
            const int exponent = !whole        ? -1
                                 : *whole == 1 ? 0
                                 : *whole == 2 ? 1
                                 : *whole == 4 ? 2
                                 : *whole == 8 ? 3
                                               : -1;
            if (exponent < 0) return usage("--volume takes 1, 2, 4 or 8");
            o.format.volumeExponent = exponent;
        } else {
            return usage(("unknown option " + arg).c_str());
        }
    }
    if (inputs.size() != 1)
        return usage(inputs.empty() ? "no input file" : "more than one input file");
    o.input = inputs[0];
    if (o.info) {
        if (!o.output.empty() || !o.recordPath.empty() || o.seconds)
            return usage("--info takes only the input file");
        completeOutputFormat(o.format);
        return 0;
    }
    if (o.output.empty()) return usage("no output file (-o OUTPUT.wav)");
    if (!o.type) o.type = audioFileTypeOf(o.output).value_or(AudioFileType::Wav);
    if (o.output == "-" && *o.type != AudioFileType::Wav)
        return usage("only WAV goes to standard output");
    if (*o.type == AudioFileType::Opus && !o.rateGiven) o.format.sampleRate = kOpusDefaultRate;
    if (!takesRate(*o.type, o.format.sampleRate))
        return usage("--rate for Opus takes 8000, 12000, 16000, 24000 or 48000 Hz");
    completeOutputFormat(o.format);
    if (o.output == o.recordPath) return usage("the WAV and the DSP stream need different names");
    std::error_code missing;
    if (std::filesystem::equivalent(o.input, o.output, missing) ||
        (!o.recordPath.empty() && std::filesystem::equivalent(o.input, o.recordPath, missing)))
        return usage("an output file would replace the input");
    return 0;
}

// Loaded as for rendering, so that the file is taken for what the player takes it: a DSP
// stream has no tag, whatever its bytes at $23.
int printInfo(const Options& o) {
    if (!loadForRendering(o.input, o.format)) return unableToLoad(o.input);
    SpcTag tag;
    if (player.playbackMode == PlaybackMode::Spc) readSpcTag(o.input, tag);
    for (const auto& [key, value] : describeSpcTag(tag))
        std::printf("%s:%s%s\n", key.c_str(), value.empty() ? "" : " ", value.c_str());
    return 0;
}

// A bar on stderr, redrawn only when the percentage changes.
class Progress {
  public:
    explicit Progress(uint64_t total) : total_(total), shown_(isatty(STDERR_FILENO) == 1) {}
    void update(uint64_t done) {
        if (!shown_ || total_ == 0) return;
        const int percent = static_cast<int>(done * 100 / total_);
        if (percent == last_) return;
        last_ = percent;
        char bar[41];
        const int filled = percent * 40 / 100;
        std::memset(bar, '#', static_cast<size_t>(filled));
        std::memset(bar + filled, '.', static_cast<size_t>(40 - filled));
        bar[40] = '\0';
        std::fprintf(stderr, "\r[%s] %3d%%", bar, percent);
        if (percent == 100) std::fputc('\n', stderr);
    }
    void abandon() {
        if (shown_ && last_ >= 0 && last_ < 100) std::fputc('\n', stderr);
    }

  private:
    uint64_t total_;
    bool shown_;
    int last_ = -1;
};

int fail(const std::string& reason) {
    std::fprintf(stderr, "tonvex-render: %s\n", reason.c_str());
    return kExitFailure;
}

int render(const Options& o) {
    if (!loadForRendering(o.input, o.format)) return unableToLoad(o.input);
    const bool isStream = player.playbackMode == PlaybackMode::DspStream;
    if (isStream && !o.recordPath.empty())
        return usage("--record-dst records from an SPC file, not a DSP stream");

    const SongLength length = renderLength(o.input, isStream, o.format.sampleRate, o.seconds);
    const uint64_t dataBytes = length.frames * o.format.blockAlign;
    if (*o.type == AudioFileType::Wav && dataBytes > kWavDataLimit) {
        if (o.seconds) return usage("--seconds is too long for a WAV file in this format");
        return fail("the song is too long for a WAV file in this format; give --seconds");
    }
    AudioTags tags;
    if (!isStream) {
        SpcTag tag;
        readSpcTag(o.input, tag);
        tags = AudioTags{tag.song, tag.game, tag.artist, tag.comment, tag.date};
    }

    AudioFileWriter audio;
    if (!audio.open(o.output, *o.type, o.format, tags)) return fail(audio.error());
    DspStreamRecorder recorder;
    Progress progress(length.frames);
    uint64_t written = 0;
    const bool rendered = renderPcm(o.format, length, o.recordPath.empty() ? nullptr : &recorder,
                                    [&](const uint8_t* data, size_t bytes) {
                                        if (!audio.write(data, bytes)) return false;
                                        written += bytes / o.format.blockAlign;
                                        progress.update(written);
                                        return true;
                                    });
    if (!rendered) {
        progress.abandon();
        return fail(audio.error());
    }

    OutputFile stream;
    if (!o.recordPath.empty()) {
        const std::vector<uint8_t> bytes = recorder.streamFile(player.snapshot);
        if (!stream.open(o.recordPath) || !stream.write(bytes.data(), bytes.size()))
            return fail(stream.error());
    }
    if (!audio.commit()) return fail(audio.error());
    if (!o.recordPath.empty() && !stream.commit()) return fail(stream.error());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int code = parseArguments(argc, argv, options)) return code;
    removeTemporaryFilesOnSignal();
    return options.info ? printInfo(options) : render(options);
}
