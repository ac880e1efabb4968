// tonvex-render: renders music files, archives of them and folders to audio files on the
// player's engine, or prints their tags.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "engine/dsp_stream_recorder.h"
#include "engine/engine.h"
#include "media/music_set.h"
#include "media/spc_tag.h"
#include "tools/audio_file.h"
#include "tools/batch.h"
#include "tools/output_file.h"
#include "tools/render.h"

#ifndef TONVEX_VERSION
#define TONVEX_VERSION "unknown"
#endif

using namespace tonvex;
namespace fs = std::filesystem;

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage = "usage: tonvex-render INPUT -o OUTPUT.wav [options]\n"
                               "       tonvex-render INPUT... -o DIR/ [-j N] [options]\n"
                               "       tonvex-render --info [--json] INPUT\n"
                               "Run with --help for more.\n";

constexpr const char* kDescription =
    "Renders SPC and DSP stream files, the music members of RAR (.rsn, .rar), ZIP and 7z\n"
    "archives and the music files of folders to WAV, FLAC, Ogg Vorbis or Opus (by the output's\n"
    "extension or --format; default WAV at 32000 Hz, 16 bits, stereo, x2; Opus at 48000 Hz).\n"
    "Without --seconds an SPC file plays for the length in its tag, then fades; otherwise for\n"
    "180 s. Several songs go to a folder given as -o DIR/, one file per song named from its\n"
    "tag, -j N at once.";

struct Options {
    bool info = false, json = false;
    std::vector<std::string> inputs;
    std::string output, recordPath, member;
    std::optional<double> seconds;
    std::optional<AudioFileType> type;
    std::optional<uint32_t> rate;
    OutputFormat format;
    int jobs = 1;
    int progressFd = -1;
    uint8_t mutedVoices = 0; // bit n: voice n + 1 left out of the mix
    SoundModel model = SoundModel::Design;
    std::vector<std::string> passOn; // the format options, for the batch's runs
};

[[noreturn]] void usageExit(const std::string& problem) {
    std::fprintf(stderr, "tonvex-render: %s\n", problem.c_str());
    std::fputs(kUsage, stderr);
    std::exit(kExitUsage);
}

int fail(const std::string& reason) {
    std::fprintf(stderr, "tonvex-render: %s\n", reason.c_str());
    return kExitFailure;
}

// A song that cannot be loaded: our line with the reason, then the player's own words for it.
int unableToLoad(const MusicItem& item, const std::string& reason) {
    std::fprintf(stderr, "tonvex-render: %s: %s\n", item.label().c_str(), reason.c_str());
    std::fprintf(stderr, "Unable to load SPC file :\n%s\n", item.label().c_str());
    return kExitFailure;
}

// Why a plain file did not load: the system's reason when it cannot be read.
std::string loadFailure(const MusicItem& item, const std::string& error) {
    if (!item.member.empty()) return error;
    if (::access(item.path.c_str(), R_OK) != 0) return std::strerror(errno);
    std::error_code ignored;
    if (fs::is_directory(item.path, ignored)) return "is a folder";
    if (!fs::is_regular_file(item.path, ignored)) return "not a regular file";
    return "neither an SPC file nor a DSP stream the player can load";
}

// Whole decimal numbers only: no sign, no exponent, no hex.
std::optional<uint32_t> parseWhole(const std::string& text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return value;
}

// A day: longer renders a FLAC or Ogg file for days and fills the disk (a WAV stops at 4 GiB).
constexpr double kMaxSeconds = 86400;

// A positive decimal such as 30 or 12.5, at most kMaxSeconds.
std::optional<double> parseSeconds(const std::string& text) {
    int digits = 0, dots = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c != '.' || ++dots > 1)
            return std::nullopt;
    }
    if (digits == 0 || digits > 12) return std::nullopt;
    const double value = std::strtod(text.c_str(), nullptr);
    if (!(value > 0) || value > kMaxSeconds) return std::nullopt;
    return value;
}

// A CLI11 check with our own words: `accept` says whether the text is good.
CLI::Validator check(const std::string& words, std::function<bool(const std::string&)> accept) {
    return CLI::Validator(
        [words, accept](std::string& text) { return accept(text) ? std::string() : words; }, "");
}

bool endsWithSlash(const std::string& path) {
    return !path.empty() && path.back() == '/';
}

// "1,3": voices 1 and 3 as mask bits 0 and 2; nothing for anything else.
std::optional<uint8_t> voiceMask(const std::string& list) {
    uint8_t mask = 0;
    size_t at = 0;
    while (at <= list.size()) {
        const size_t comma = std::min(list.find(',', at), list.size());
        const std::string voice = list.substr(at, comma - at);
        if (voice.size() != 1 || voice[0] < '1' || voice[0] > '8') return std::nullopt;
        mask = static_cast<uint8_t>(mask | 1u << (voice[0] - '1'));
        at = comma + 1;
    }
    return mask;
}

void parseArguments(int argc, char** argv, Options& o) {
    CLI::App app(kDescription, "tonvex-render");
    app.set_version_flag("--version", std::string("tonvex-render ") + TONVEX_VERSION);
    std::string seconds, rate, bits, channels, volume, format, model;
    app.add_option("inputs", o.inputs, "SPC or DSP stream files, archives of them, folders")
        ->type_name("INPUT");
    app.add_option("-o,--output", o.output,
                   "the output file, - for standard output (WAV only), or DIR/ for a file per "
                   "song")
        ->type_name("PATH");
    app.add_option("--format", format, "wav, flac, ogg (Vorbis) or opus")
        ->type_name("NAME")
        ->check(check("takes wav, flac, ogg or opus",
                      [](const std::string& t) { return audioFileTypeNamed(t).has_value(); }));
    app.add_option("--seconds", seconds, "how long to play, without a fade")
        ->type_name("S")
        ->check(check("takes a positive number of seconds, at most 86400",
                      [](const std::string& t) { return parseSeconds(t).has_value(); }));
    app.add_option("--rate", rate, "the sample rate, 1000 to 192000 Hz")
        ->type_name("HZ")
        ->check(check("takes a rate from 1000 to 192000 Hz", [](const std::string& t) {
            const auto v = parseWhole(t);
            return v && *v >= 1000 && *v <= 192000;
        }));
    app.add_option("--bits", bits, "8 or 16")
        ->type_name("N")
        ->check(check("takes 8 or 16", [](const std::string& t) { return t == "8" || t == "16"; }));
    app.add_option("--channels", channels, "1 or 2")
        ->type_name("N")
        ->check(check("takes 1 or 2", [](const std::string& t) { return t == "1" || t == "2"; }));
    app.add_option("--volume", volume, "amplification 1, 2, 4 or 8")
        ->type_name("N")
        ->check(check("takes 1, 2, 4 or 8", [](const std::string& t) {
            return t == "1" || t == "2" || t == "4" || t == "8";
        }));
    app.add_option("--model", model,
                   "the sound model: design (as designed, the default) or console (like the "
                   "console)")
        ->type_name("NAME")
        ->check(check("takes design or console",
                      [](const std::string& t) { return t == "design" || t == "console"; }));
    app.add_option("--record-dst", o.recordPath,
                   "also write the DSP writes of an SPC file as a DSP stream file")
        ->type_name("OUT.dst");
    app.add_option("--member", o.member, "only this member of an archive")->type_name("NAME");
    auto* info = app.add_flag("--info", o.info, "print the tag (an archive's members)");
    app.add_flag("--json", o.json, "--info as JSON")->needs(info);
    std::string mute, solo;
    const auto voiceList = check("takes voice numbers 1 to 8, as in 1,3",
                                 [](const std::string& t) { return voiceMask(t).has_value(); });
    auto* muteOption = app.add_option("--mute", mute, "leave these voices out of the mix")
                           ->type_name("LIST")
                           ->check(voiceList);
    app.add_option("--solo", solo, "leave all but these voices out of the mix")
        ->type_name("LIST")
        ->check(voiceList)
        ->excludes(muteOption);
    std::string jobs;
    app.add_option("-j,--jobs", jobs, "songs rendered at once, 1 to 64")
        ->type_name("N")
        ->check(check("takes a number of songs from 1 to 64", [](const std::string& t) {
            const auto v = parseWhole(t);
            return v && *v >= 1 && *v <= 64;
        }));
    app.add_option("--progress-fd", o.progressFd)->group(""); // a batch's run reports here
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        std::exit(0);
    } catch (const CLI::CallForVersion&) {
        std::printf("tonvex-render %s\n", TONVEX_VERSION);
        std::exit(0);
    } catch (const CLI::ParseError& e) {
        usageExit(e.what());
    }

    o.format.sampleRate = 32000;
    o.format.channels = 2;
    o.format.bitsPerSample = 16;
    o.format.volumeExponent = 1;
    auto passOn = [&o](const char* name, const std::string& value) {
        if (!value.empty()) o.passOn.insert(o.passOn.end(), {name, value});
    };
    if (!seconds.empty()) o.seconds = parseSeconds(seconds);
    if (!rate.empty()) o.rate = o.format.sampleRate = *parseWhole(rate);
    if (!bits.empty()) o.format.bitsPerSample = static_cast<uint16_t>(*parseWhole(bits));
    if (!channels.empty()) o.format.channels = static_cast<uint16_t>(*parseWhole(channels));
    if (!volume.empty()) {
        const uint32_t v = *parseWhole(volume);
        o.format.volumeExponent = v == 1 ? 0 : v == 2 ? 1 : v == 4 ? 2 : 3;
    }
    if (!jobs.empty()) o.jobs = static_cast<int>(*parseWhole(jobs));
    if (!mute.empty()) o.mutedVoices = *voiceMask(mute);
    if (!solo.empty()) o.mutedVoices = static_cast<uint8_t>(~*voiceMask(solo));
    if (model == "console") o.model = SoundModel::Console;
    for (const auto& [name, value] :
         {std::pair<const char*, const std::string&>{"--seconds", seconds},
          {"--rate", rate},
          {"--bits", bits},
          {"--channels", channels},
          {"--volume", volume},
          {"--mute", mute},
          {"--solo", solo},
          {"--model", model}})
        passOn(name, value);
    if (!format.empty()) o.type = audioFileTypeNamed(format);

    if (o.inputs.empty()) usageExit("no input file");
    if (o.info) {
        if (!o.output.empty() || !o.recordPath.empty() || o.seconds || !jobs.empty())
            usageExit("--info takes only the input file (and --member, --json)");
        if (o.inputs.size() != 1) usageExit("--info takes one input file");
        return;
    }
    if (o.output.empty()) usageExit("no output file (-o OUTPUT.wav)");
    if (!o.member.empty() && o.inputs.size() != 1)
        usageExit("--member takes one archive as the input");
    if (!o.type)
        o.type = endsWithSlash(o.output) ? AudioFileType::Wav
                                         : audioFileTypeOf(o.output).value_or(AudioFileType::Wav);
    o.passOn.insert(o.passOn.end(), {"--format", extensionOf(*o.type) + 1});
    if (o.output == "-" && *o.type != AudioFileType::Wav)
        usageExit("only WAV goes to standard output");
    if (*o.type == AudioFileType::Opus && !o.rate) o.format.sampleRate = kOpusDefaultRate;
    if (!takesRate(*o.type, o.format.sampleRate))
        usageExit("--rate: Opus takes 8000, 12000, 16000, 24000 or 48000 Hz");
    if (o.output == o.recordPath)
        usageExit("the audio file and the DSP stream need different names");
    // Streams hold the design's 10 ms chunks of writes.
    if (!o.recordPath.empty() && o.model == SoundModel::Console)
        usageExit("--record-dst records with --model design only");
    std::error_code missing;
    for (const std::string& input : o.inputs)
        if (fs::equivalent(input, o.output, missing) ||
            (!o.recordPath.empty() && fs::equivalent(input, o.recordPath, missing)))
            usageExit("an output file would replace the input " + input);
}

// The songs the inputs name; a folder, several inputs or an archive of several songs make a
// batch. What cannot be used is reported at once.
std::vector<MusicItem> songsOf(const Options& o, std::vector<std::string>& problems) {
    if (!o.member.empty()) return {MusicItem{o.inputs[0], o.member}};
    return expandMusicInputs(o.inputs, problems);
}

nlohmann::ordered_json tagJson(const SpcTag& tag) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [key, value] : describeSpcTag(tag))
        object[key] = value;
    return object;
}

void printJson(const nlohmann::ordered_json& value) {
    std::printf(
        "%s\n",
        value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
}

// A music file's tag, loaded as for rendering so that it is taken for what the player takes it
// (a DSP stream has no tag, whatever its bytes at $23); an archive's members.
int printInfo(const Options& o) {
    const std::string& input = o.inputs[0];
    std::vector<std::string> problems;
    const std::vector<MusicItem> items =
        o.member.empty() ? expandMusicInputs({input}, problems) : songsOf(o, problems);
    std::string error;
    Engine engine;
    engine.setMutedVoices(o.mutedVoices);
    LoadedSong song;
    if (items.empty()) {
        for (const std::string& problem : problems)
            std::fprintf(stderr, "tonvex-render: %s\n", problem.c_str());
        return kExitFailure;
    }
    if (o.member.empty() && !items[0].member.empty()) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const MusicItem& item : items) {
            const bool loaded = loadForRendering(engine, item, o.format, song, error);
            const SpcTag tag = loaded && song.kind == PlaybackMode::Spc ? song.tag : SpcTag{};
            list.push_back({{"name", item.member}, {"tag", tagJson(tag)}});
            if (!o.json) std::printf("member: %s\n", item.member.c_str());
        }
        std::vector<std::string> skipped;
        for (const std::string& problem : problems)
            skipped.push_back(problem.substr(std::min(problem.size(), input.size() + 2)));
        if (o.json) printJson({{"file", input}, {"members", list}, {"skipped", skipped}});
        for (const std::string& problem : problems)
            std::fprintf(stderr, "tonvex-render: %s\n", problem.c_str());
        return 0;
    }
    const MusicItem& item = items[0];
    if (!loadForRendering(engine, item, o.format, song, error))
        return unableToLoad(item, loadFailure(item, error));
    const SpcTag tag = song.kind == PlaybackMode::Spc ? song.tag : SpcTag{};
    if (o.json) {
        nlohmann::ordered_json out = {{"file", input}, {"tag", tagJson(tag)}};
        if (!o.member.empty()) out["member"] = o.member;
        printJson(out);
        return 0;
    }
    for (const auto& [key, value] : describeSpcTag(tag))
        std::printf("%s:%s%s\n", key.c_str(), value.empty() ? "" : " ", value.c_str());
    return 0;
}

// Reports a run's progress to the batch that started it, as "done total" lines.
class ProgressReport {
  public:
    ProgressReport(int fd, uint64_t total)
        : fd_(fd), total_(total), bar_(fd < 0 && isatty(STDERR_FILENO) == 1) {}
    void update(uint64_t done) {
        if (total_ == 0) return;
        const int percent = static_cast<int>(done * 100 / total_);
        if (percent == last_) return;
        last_ = percent;
        if (fd_ < 0) return bar_.update(static_cast<double>(done) / static_cast<double>(total_));
        char line[64];
        const int n =
            std::snprintf(line, sizeof line, "%llu %llu\n", static_cast<unsigned long long>(done),
                          static_cast<unsigned long long>(total_));
        if (::write(fd_, line, static_cast<size_t>(n)) < 0) fd_ = -2; // the batch is gone
    }
    void abandon() { bar_.finish(); }

  private:
    int fd_;
    uint64_t total_;
    Progress bar_;
    int last_ = -1;
};

int renderSong(const Options& o, const MusicItem& item) {
    std::string error;
    Engine engine;
    engine.setMutedVoices(o.mutedVoices);
    engine.setSoundModel(o.model);
    LoadedSong song;
    if (!loadForRendering(engine, item, o.format, song, error))
        return unableToLoad(item, loadFailure(item, error));
    const bool isStream = song.kind == PlaybackMode::DspStream;
    if (isStream && !o.recordPath.empty())
        usageExit("--record-dst records from an SPC file, not a DSP stream");

    const SpcTag& tag = song.tag;
    const SongLength length = songLength(isStream ? nullptr : &tag, o.format.sampleRate, o.seconds);
    const uint64_t dataBytes = length.frames * o.format.bytesPerFrame();
    if (*o.type == AudioFileType::Wav && dataBytes > kWavDataLimit) {
        if (o.seconds) usageExit("--seconds is too long for a WAV file in this format");
        return fail(item.label() +
                    ": the song is too long for a WAV file in this format; give --seconds");
    }

    AudioFileWriter audio;
    if (!audio.open(o.output, *o.type, o.format,
                    AudioTags{tag.song, tag.game, tag.artist, tag.comment, tag.date}))
        return fail(audio.error());
    DspStreamRecorder recorder;
    ProgressReport progress(o.progressFd, length.frames);
    uint64_t written = 0;
    const bool rendered = renderPcm(engine, length, o.recordPath.empty() ? nullptr : &recorder,
                                    [&](const uint8_t* data, size_t bytes) {
                                        if (!audio.write(data, bytes)) return false;
                                        written += bytes / o.format.bytesPerFrame();
                                        progress.update(written);
                                        return true;
                                    });
    if (!rendered) {
        progress.abandon();
        return fail(audio.error());
    }
    OutputFile stream;
    if (!o.recordPath.empty()) {
        const std::vector<uint8_t> bytes = recorder.streamFile();
        if (!stream.open(o.recordPath) || !stream.write(bytes.data(), bytes.size()))
            return fail(stream.error());
    }
    if (!audio.commit()) return fail(audio.error());
    if (!o.recordPath.empty() && !stream.commit()) return fail(stream.error());
    return 0;
}

std::string thisProgram(const char* argv0) {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string(argv0) : self.string();
}

int renderBatch(const Options& o, const std::vector<MusicItem>& songs, size_t problems,
                const char* argv0) {
    if (!o.recordPath.empty()) usageExit("--record-dst takes a single song");
    std::error_code error;
    fs::create_directories(o.output, error);
    if (error) return fail(o.output + ": cannot create the folder: " + error.message());
    const std::vector<std::string> names = batchOutputNames(songs, o.output, extensionOf(*o.type));
    std::vector<BatchSong> batch;
    for (size_t i = 0; i < songs.size(); ++i)
        batch.push_back(BatchSong{songs[i], names[i]});
    const std::vector<std::string> failed = runBatch(thisProgram(argv0), o.passOn, batch, o.jobs);
    if (failed.empty() && problems == 0) return 0;
    std::fprintf(stderr, "tonvex-render: %zu of %zu songs failed", failed.size(), songs.size());
    if (problems) std::fprintf(stderr, "; %zu inputs or members could not be used", problems);
    std::fputs(failed.empty() ? "\n" : ":\n", stderr);
    for (const std::string& song : failed)
        std::fprintf(stderr, "  %s\n", song.c_str());
    return kExitFailure;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    parseArguments(argc, argv, o);
    removeTemporaryFilesOnSignal();
    if (o.info) return printInfo(o);
    // Before any file is opened: a closed descriptor 1 would be the next file's, and the WAV
    // would be copied onto itself.
    if (o.output == "-" && ::fcntl(STDOUT_FILENO, F_GETFD) < 0)
        return fail("standard output is closed");

    std::vector<std::string> problems;
    const std::vector<MusicItem> songs = songsOf(o, problems);
    for (const std::string& problem : problems)
        std::fprintf(stderr, "tonvex-render: %s\n", problem.c_str());
    if (songs.empty())
        return problems.empty() ? fail(o.inputs[0] + ": no music files") : kExitFailure;
    if (endsWithSlash(o.output)) return renderBatch(o, songs, problems.size(), argv[0]);
    if (songs.size() > 1)
        usageExit("the inputs hold " + std::to_string(songs.size()) +
                  " songs: give a folder as -o DIR/ or one song with --member");
    return renderSong(o, songs[0]);
}
