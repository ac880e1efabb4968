// SPDX-License-Identifier: MIT
#include "tools/render_options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include <CLI/CLI.hpp>

#include "engine/engine.h"
#include "media/song_length.h"
#include "tools/shell_completion.h"

#ifndef TONVEX_VERSION
// Turns the command line into a RenderOptions, or ends the program with a message. Option values
// arrive as strings that are checked while CLI11 parses, and are converted to their final types
// only afterwards. Rules that span several options come last, in checkTogether, which also settles
// whether the output is a folder and which file type its extension selects. OptionTable keeps
// completion hints beside the parser, so that one set of declarations serves parsing, help and the
// shell completion script.
#define TONVEX_VERSION "unknown"
#endif

namespace tonvex {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage = "usage: tonvex-render INPUT -o OUTPUT.wav [options]\n"
                               "       tonvex-render INPUT... -o DIR [-j N] [options]\n"
                               "       tonvex-render --info [--json] [--detect-loop] INPUT\n"
                               "Run with --help for more.\n";

constexpr const char* kDescription =
    "Renders SPC and DSP stream files, the music members of RAR (.rsn, .rar), ZIP and 7z\n"
    "archives and the music files of folders to WAV, FLAC, Ogg Vorbis, Opus or MP3 (by the\n"
    "output's extension or --format; default WAV at 32000 Hz, 16 bits, stereo, x2; Opus at\n"
    "48000 Hz). Without --seconds an SPC file plays for the length in its tag, then fades;\n"
    "otherwise for 180 s (--loops N: the intro and N loops, measured). Several songs go to a\n"
    "folder (-o DIR), one file per song named from\n"
    "its tag, -j N at once. The default rate, 32000 Hz, is the one the console's DSP makes;\n"
    "the player starts at 29300 Hz instead, its design's own choice, kept as designed.";

// Whole decimal numbers only: no sign, no exponent, no hex.
std::optional<uint32_t> parseWhole(const std::string& text) {
    // Nine digits give at most 999999999, which fits in 32 bits, so the loop below cannot
    // overflow. Leading zeros pass: "08" is 8.
    if (text.empty() || text.size() > 9) return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return value;
}

// Makes a check for an inclusive range. The bounds are captured by value because the check runs
// during parsing, long after this call has returned.
std::function<bool(const std::string&)> wholeFrom(uint32_t low, uint32_t high) {
    return [low, high](const std::string& t) {
        const auto v = parseWhole(t);
        return v && *v >= low && *v <= high;
    };
}

// A day: longer renders a FLAC or Ogg file for days and fills the disk (a WAV stops at 4 GiB).
constexpr double kMaxSeconds = 86400;

// A positive decimal such as 30 or 12.5, at most kMaxSeconds.
std::optional<double> parseSeconds(const std::string& text) {
    // The dot is counted inside the condition below, so a second one is refused at once, as is any
    // sign, space or exponent.
    int digits = 0, dots = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c != '.' || ++dots > 1)
            return std::nullopt;
    }
    // A lone "." has no digits and is refused, while "5." and ".5" pass.
    if (digits == 0 || digits > 12) return std::nullopt;
    const double value = std::strtod(text.c_str(), nullptr);
    // Zero in any spelling, such as "0.0", is refused here, since the checks above look only at
    // the characters.
    if (!(value > 0) || value > kMaxSeconds) return std::nullopt;
    return value;
}

// "1,3": voices 1 and 3 as mask bits 0 and 2; nothing for anything else.
std::optional<uint8_t> voiceMask(const std::string& list) {
    uint8_t mask = 0;
    size_t at = 0;
    // The bound is inclusive so that an empty list or a trailing comma still gets a pass: for "1,"
    // the second pass starts at 2, the size, finds an empty voice and refuses the list.
    while (at <= list.size()) {
        const size_t comma = std::min(list.find(',', at), list.size());
        const std::string voice = list.substr(at, comma - at);
        if (voice.size() != 1 || voice[0] < '1' || voice[0] > '8') return std::nullopt;
        // "1,3" sets bit 0 and then bit 2, giving 5. A voice named twice sets the same bit again
        // and changes nothing.
        mask = static_cast<uint8_t>(mask | 1u << (voice[0] - '1'));
        at = comma + 1;
    }
    return mask;
}

// The option table, with what completion needs to know beside what CLI11 keeps.
class OptionTable {
  public:
    OptionTable() : app_(kDescription, "tonvex-render") {}
    CLI::App& app() { return app_; }

    // An option whose value is checked by `accept`, refused in our `words`; `choices` are its
    // values for completion (none: any).
    CLI::Option* value(const std::string& names, std::string& into, const std::string& help,
                       const std::string& typeName, const std::string& words,
                       std::function<bool(const std::string&)> accept,
                       std::vector<std::string> choices = {}) {
        // CLI11 keeps a reference to `into` and writes it during parsing, so the string has to
        // outlive the parse.
        CLI::Option* o = app_.add_option(names, into, help)->type_name(typeName);
        if (accept)
            o->check(CLI::Validator(
                [words, accept](std::string& text) { return accept(text) ? std::string() : words; },
                ""));
        // The choices are only offered by completion and restrict nothing: --loops suggests 1 to 3
        // but accepts whatever its check allows.
        hints_[o] = {CompletedOption::Value::Word, std::move(choices)};
        return o;
    }
    template <typename Into>
    CLI::Option* path(const std::string& names, Into& into, const std::string& help,
                      const std::string& typeName,
                      CompletedOption::Value kind = CompletedOption::Value::File) {
        // No check is attached, so a path is stored as typed. The template lets the same method
        // fill a single string or the list of inputs.
        CLI::Option* o = app_.add_option(names, into, help)->type_name(typeName);
        hints_[o] = {kind, {}};
        return o;
    }

    // Joins what CLI11 knows of each option (names, help) with the hints stored when it was
    // declared. Call it once all options are declared, since it reads the table as it stands.
    std::vector<CompletedOption> forCompletion() {
        std::vector<CompletedOption> out;
        for (CLI::Option* o : app_.get_options()) {
            // An empty group is how CLI11 hides an option from the help, and completion leaves it
            // out too.
            if (o->get_group().empty()) continue;
            CompletedOption c;
            c.help = o->get_description();
            for (const std::string& s : o->get_snames())
                c.names.push_back("-" + s);
            for (const std::string& l : o->get_lnames())
                c.names.push_back("--" + l);
            // Flags, and the help and version options that CLI11 handles, have no hint and keep
            // the defaults of CompletedOption.
            if (const auto hint = hints_.find(o); hint != hints_.end()) {
                c.value = hint->second.first;
                c.words = hint->second.second;
            }
            // Positional arguments are typed without a name, so the entry is passed on with none.
            if (o->get_positional()) c.names.clear();
            out.push_back(std::move(c));
        }
        return out;
    }

  private:
    CLI::App app_;
    // Keyed by address, which stays valid as options are added because CLI11 allocates each one
    // separately and app_ owns it for the life of the table.
    std::map<const CLI::Option*, std::pair<CompletedOption::Value, std::vector<std::string>>>
        hints_;
};

bool endsWithSlash(const std::string& path) {
    return !path.empty() && path.back() == '/';
}

// Every rule between options that CLI11 does not check itself.
void checkTogether(RenderOptions& o, bool formatGiven, bool jobsGiven, bool qualityGiven) {
    if (o.inputs.empty()) usageExit("no input file");
    // Printing information writes no audio, so this branch returns before the rules that demand an
    // output and settle its type.
    if (o.info) {
        if (!o.output.empty() || !o.recordPath.empty() || o.seconds || o.loops || jobsGiven)
            usageExit("--info takes only the input file (and --member, --json, --detect-loop, "
                      "--model)");
        if (o.inputs.size() != 1) usageExit("--info takes one input file");
        return;
    }
    if (o.output.empty()) usageExit("no output file (-o OUTPUT.wav)");
    if (!o.member.empty() && o.inputs.size() != 1)
        usageExit("--member takes one archive as the input");
    std::error_code ignored;
    // With the error code, a path that does not exist yields false instead of an exception. A
    // folder yet to be made is therefore recognised only by its slash: "out/" is a folder, while a
    // missing "out" is taken as a file.
    o.toFolder = endsWithSlash(o.output) || fs::is_directory(o.output, ignored);
    if (!formatGiven && !o.toFolder && o.output != "-") {
        // An extension that names no known type is refused rather than filled with WAV data, but a
        // name with no extension at all falls back to WAV.
        const std::string extension = lowercaseExtension(o.output);
        if (!extension.empty() && !audioFileTypeOf(o.output))
            usageExit(o.output + ": ." + extension +
                      " names no format tonvex-render writes; it writes " + knownExtensions());
        o.type = audioFileTypeOf(o.output).value_or(AudioFileType::Wav);
    }
    // The type is final from here on, whether it came from --format, the extension or the default.
    // The quality and rate rules below depend on that, so they have to stay after the block above.
    if (o.output == "-" && o.type != AudioFileType::Wav)
        usageExit("only WAV goes to standard output");
    // Streams hold the design's 10 ms chunks of writes.
    if (!o.recordPath.empty() && o.model == SoundModel::Console)
        usageExit("--record-dst records with --model design only");
    if (qualityGiven && !hasQuality(o.type))
        usageExit(std::string("--quality: ") + displayNameOf(o.type) + " has no quality setting");
    if (!takesRate(o.type, o.format.sampleRate))
        usageExit(std::string("--rate: ") + displayNameOf(o.type) + " takes " + ratesOf(o.type));
}

} // namespace

// Does not return, and callers rely on that: the code after a failed check assumes that the check
// held. As std::exit ends the program, destructors of local objects up the stack do not run.
void usageExit(const std::string& problem) {
    std::fprintf(stderr, "tonvex-render: %s\n", problem.c_str());
    std::fputs(kUsage, stderr);
    std::exit(kExitUsage);
}

// Works in a fixed order: declare the options, parse, answer --shell-completion, fill in defaults,
// convert the strings, then check the combinations. Help, version and usage errors end the program
// here, so a returned value has passed every check.
RenderOptions parseRenderOptions(int argc, char** argv) {
    RenderOptions o;
    OptionTable table;
    CLI::App& app = table.app();
    app.set_version_flag("--version", std::string("tonvex-render ") + TONVEX_VERSION);
    // These receive the raw option values. An empty string afterwards means that the option was
    // not given, which is what the conversions below test.
    std::string seconds, loops, rate, bits, channels, volume, format, quality, jobs, mute, solo,
        shell, model, tagEncoding;
    table.path("inputs", o.inputs, "SPC or DSP stream files, archives of them, folders", "INPUT",
               CompletedOption::Value::Input);
    table.path("-o,--output", o.output,
               "the output file, - for standard output (WAV only), or a folder for a file per "
               "song",
               "PATH");
    table.value("--format", format, "wav, flac, ogg (Vorbis), opus or mp3", "NAME",
                "takes wav, flac, ogg, opus or mp3",
                [](const std::string& t) { return audioFileTypeNamed(t).has_value(); },
                {"wav", "flac", "ogg", "opus", "mp3"});
    table.value("--quality", quality,
                "for Ogg Vorbis, Opus and MP3: 0 (smallest) to 10 (best); default 6 for Vorbis, "
                "3 for Opus, 4 for MP3",
                "Q", "takes a quality from 0 to 10", wholeFrom(0, kMaxQuality));
    // The pointer is kept for the exclusion under --loops. CLI11 applies an exclusion both ways,
    // so the order of the two on the command line does not matter.
    auto* secondsOption =
        table.value("--seconds", seconds, "how long to play, without a fade", "S",
                    "takes a positive number of seconds, at most 86400",
                    [](const std::string& t) { return parseSeconds(t).has_value(); });
    table
        .value("--loops", loops,
               "play the intro and N loops (1 to 9) as measured by playing the song, then fade; "
               "a song that ends plays to its end",
               "N", "takes a number of loops from 1 to 9", wholeFrom(1, kMaxLengthLoops),
               {"1", "2", "3"})
        ->excludes(secondsOption);
    table.value("--rate", rate, "the sample rate, 1000 to 192000 Hz", "HZ",
                "takes a rate from 1000 to 192000 Hz", wholeFrom(1000, 192000),
                {"32000", "44100", "48000"});
    table.value("--bits", bits, "8 or 16", "N", "takes 8 or 16",
                [](const std::string& t) { return t == "8" || t == "16"; }, {"8", "16"});
    table.value("--channels", channels, "1 or 2", "N", "takes 1 or 2",
                [](const std::string& t) { return t == "1" || t == "2"; }, {"1", "2"});
    table.value("--volume", volume,
                "amplification 1, 2, 4 or 8; 2 plays at the console's own level in both sound "
                "models, each step doubles it",
                "N", "takes 1, 2, 4 or 8",
                [](const std::string& t) { return t == "1" || t == "2" || t == "4" || t == "8"; },
                {"1", "2", "4", "8"});
    table.value("--model", model,
                "the sound model: design (as designed, the default) or console (like the "
                "console)",
                "NAME", "takes design or console",
                [](const std::string& t) { return soundModelNamed(t).has_value(); },
                {"design", "console"});
    table.value("--tag-encoding", tagEncoding,
                "how tag text that is not UTF-8 reads: auto (Shift-JIS when all of it reads as "
                "that, else Windows-1252, the default), utf-8, shift-jis or windows-1252",
                "NAME", "takes auto, utf-8, shift-jis or windows-1252",
                [](const std::string& t) { return parseTagEncoding(t).has_value(); },
                {"auto", "utf-8", "shift-jis", "windows-1252"});
    table.path("--record-dst", o.recordPath,
               "also write the DSP writes of an SPC file as a DSP stream file", "OUT.dst");
    // The null function means that no check is attached; whether the member exists cannot be known
    // before the archive is read.
    table.value("--member", o.member, "only this member of an archive", "NAME", "", nullptr);
    // Kept so that --json and --detect-loop can require it; either one without --info is a parse
    // error.
    auto* info = app.add_flag("--info", o.info, "print the tag (an archive's members)");
    app.add_flag("--json", o.json, "--info as JSON")->needs(info);
    app.add_flag("--detect-loop", o.detectLoop,
                 "--info: play the song silently (up to ten minutes) to find its intro and loop, "
                 "or where it ends")
        ->needs(info);
    app.add_flag("-q,--quiet", o.quiet, "print nothing when all went well");
    app.add_flag("--overwrite", o.overwrite,
                 "replace output files that exist (otherwise a single output is refused and a "
                 "batch takes free names)");
    // Runs the same parser that later builds the mask, so a list accepted here is sure to convert.
    const auto voiceList = [](const std::string& t) { return voiceMask(t).has_value(); };
    auto* muteOption = table.value("--mute", mute, "leave these voices out of the mix", "LIST",
                                   "takes voice numbers 1 to 8, as in 1,3", voiceList);
    table
        .value("--solo", solo, "leave all but these voices out of the mix", "LIST",
               "takes voice numbers 1 to 8, as in 1,3", voiceList)
        ->excludes(muteOption);
    table.value("-j,--jobs", jobs, "songs rendered at once, 1 to 64", "N",
                "takes a number of songs from 1 to 64", wholeFrom(1, 64));
    table.value("--shell-completion", shell, "print the completion script for bash, zsh or fish",
                "SHELL", "takes bash, zsh or fish",
                [](const std::string& t) { return t == "bash" || t == "zsh" || t == "fish"; },
                {"bash", "zsh", "fish"});
    // CLI11 reports help and version requests as exceptions derived from ParseError, so their
    // handlers have to precede the general one, or both would end as usage errors.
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
    // Answered before the combination rules, so that it works without an input or output, and
    // after the declarations, since the script is built from them.
    if (!shell.empty()) {
        const std::string script = shellCompletion(shell, "tonvex-render", table.forCompletion());
        if (script.empty()) usageExit("--shell-completion takes bash, zsh or fish");
        std::fputs(script.c_str(), stdout);
        std::exit(0);
    }

    // Defaults go in first, and the conversions below overwrite only what was given.
    o.format.sampleRate = 32000;
    o.format.channels = 2;
    o.format.bitsPerSample = 16;
    o.format.volumeExponent = 1;
    // Dereferencing without a test, here and below, relies on each option's check having run the
    // same parser on the same string. Loosening a check means revisiting its conversion.
    if (!format.empty()) o.type = *audioFileTypeNamed(format);
    if (!quality.empty()) o.quality = static_cast<int>(*parseWhole(quality));
    if (!seconds.empty()) o.seconds = parseSeconds(seconds);
    if (!loops.empty()) o.loops = static_cast<int>(*parseWhole(loops));
    // An explicit --rate wins. Otherwise Opus gets its own default, and because checkTogether has
    // not yet taken the type from the extension, the output name is looked up here: "a.opus" alone
    // gets the Opus rate, but with --format flac it keeps 32000.
    if (!rate.empty())
        o.format.sampleRate = *parseWhole(rate);
    else if (o.type == AudioFileType::Opus ||
             (format.empty() && audioFileTypeOf(o.output) == AudioFileType::Opus))
        o.format.sampleRate = kOpusDefaultRate;
    if (!bits.empty()) o.format.bitsPerSample = static_cast<uint16_t>(*parseWhole(bits));
    if (!channels.empty()) o.format.channels = static_cast<uint16_t>(*parseWhole(channels));
    if (!volume.empty()) {
        const uint32_t v = *parseWhole(volume);
        // The amplification is two to the power of the exponent, so 4 becomes 2. The last branch
        // can only be 8, as the option's check admits nothing else.
        o.format.volumeExponent = v == 1 ? 0 : v == 2 ? 1 : v == 4 ? 2 : 3;
    }
    if (!jobs.empty()) o.jobs = static_cast<int>(*parseWhole(jobs));
    if (!mute.empty()) o.mutedVoices = *voiceMask(mute);
    // The listed voices are the ones to keep, so the mask is inverted: "1,3" is 0x05 and mutes
    // 0xFA. The cast drops the high bits that integer promotion adds before the inversion.
    if (!solo.empty()) o.mutedVoices = static_cast<uint8_t>(~*voiceMask(solo));
    if (!model.empty()) o.model = *soundModelNamed(model);
    if (!tagEncoding.empty()) o.tagEncoding = *parseTagEncoding(tagEncoding);
    // Passes on which options were typed, because a field holding its default looks the same as
    // one set to that value by the user.
    checkTogether(o, !format.empty(), !jobs.empty(), !quality.empty());
    return o;
}

} // namespace tonvex
