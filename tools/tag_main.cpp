// SPDX-License-Identifier: MIT
// tonvex-tag: prints an SPC file's tag, or changes its fields in place.
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "media/music_set.h"
#include "media/spc_tag.h"
#include "media/tag_edit.h"
#include "media/tag_text.h"
#include "tools/shell_completion.h"

using namespace tonvex;

namespace {

// Returned when the command line was fine but a file could not be read or changed.
constexpr int kExitFailure = 1;
// Returned by usageExit for a bad command line, which main finds before it opens a file.
constexpr int kExitUsage = 2;

constexpr const char* kUsage = "usage: tonvex-tag FILE...\n"
                               "       tonvex-tag FILE --set KEY=VALUE [--set KEY=VALUE]...\n"
                               "Run with --help for more.\n";

constexpr const char* kDescription =
    "Prints the tag of SPC files (ID666 and xid6), or changes its fields in place with --set.\n"
    "Keys: title, game, artist, dumper, comment, date, length and fade (seconds, or m:ss),\n"
    "soundtrack, publisher, track (3, or 3b for a part), disc and year; an empty value clears\n"
    "the field. Text is UTF-8; text longer than its ID666 field goes whole into xid6.";

// Does not return, so callers may rely on the condition they tested: main dereferences an optional
// right after such a check.
[[noreturn]] void usageExit(const std::string& problem) {
    std::fprintf(stderr, "tonvex-tag: %s\n", problem.c_str());
    std::fputs(kUsage, stderr);
    std::exit(kExitUsage);
}

// One --set: false, with `error`, for a key we do not know or a value it cannot take.
bool addSetting(const std::string& setting, TagEdit& edit, std::string& error) {
    // Splits at the first '=' only, so title=a=b sets title to "a=b", and title= passes on an
    // empty value.
    const size_t equals = setting.find('=');
    if (equals == std::string::npos) {
        error = "--set takes KEY=VALUE, as title=Forest";
        return false;
    }
    const std::string key = setting.substr(0, equals);
    std::string takes;
    // On failure `takes` tells two cases apart: filled, the key exists but the value does not fit,
    // and it describes what would; still empty, the key itself is unknown.
    if (setTagField(edit, key, setting.substr(equals + 1), takes)) return true;
    if (!takes.empty()) {
        error = "--set " + key + ": takes " + takes;
        return false;
    }
    error = "--set: no key " + key + " (the keys:";
    // Lists the names from kTagFieldNames itself, so a key added there shows up in this message
    // too. The first name follows a space, later ones a comma.
    for (const std::string& name : kTagFieldNames)
        error += (name == kTagFieldNames.front() ? " " : ", ") + name;
    error += ")";
    return false;
}

void printTag(const std::vector<uint8_t>& bytes, TagEncoding encoding) {
    // The size test must come first: memcmp would read past the end of a file shorter than four
    // bytes.
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "DSPS", 4) == 0) {
        std::printf("tag: none (a DSP stream has no tag)\n");
        return;
    }
    const SpcTag tag = parseSpcTag(bytes.data(), bytes.size(), encoding);
    // An empty value prints as "title:" with no trailing space, a filled one as "title: Forest".
    for (const auto& [key, value] : describeSpcTag(tag))
        std::printf("%s:%s%s\n", key.c_str(), value.empty() ? "" : " ", value.c_str());
}

// Prints the tag of `path`, or of each music member of an archive.
bool printFile(const std::string& path, bool named, TagEncoding encoding) {
    std::vector<std::string> problems;
    const std::vector<MusicItem> items = expandMusicInputs({path}, problems);
    // Problems go to stderr without ending the run: items that were found are still printed.
    for (const std::string& problem : problems)
        std::fprintf(stderr, "tonvex-tag: %s\n", problem.c_str());
    if (items.empty()) return false;
    bool printed = true;
    for (const MusicItem& item : items) {
        std::shared_ptr<const std::vector<uint8_t>> bytes;
        std::string error;
        if (!readMusicItem(item, bytes, error)) {
            std::fprintf(stderr, "tonvex-tag: %s: %s\n", item.label().c_str(), error.c_str());
            // One unreadable item marks the whole result as failed, but the ones after it are
            // still printed.
            printed = false;
            continue;
        }
        if (named || !item.member.empty()) std::printf("file: %s\n", item.label().c_str());
        printTag(*bytes, encoding);
    }
    return printed;
}

int writeFile(const std::string& path, const TagEdit& edit) {
    std::vector<std::string> problems;
    const std::vector<MusicItem> items = expandMusicInputs({path}, problems);
    // Expansion serves here only as a test that `path` is itself a song. An archive gives items
    // with a member name, a folder gives items with a different path; both are refused before
    // anything is written. An empty list goes on to writeTagEdit, whose error is then the one
    // reported.
    if (!items.empty() && (!items.front().member.empty() || items.front().path != path)) {
        std::fprintf(stderr,
                     "tonvex-tag: %s: not one SPC file (an archive or a folder): unpack the song "
                     "to change its tag\n",
                     path.c_str());
        return kExitFailure;
    }
    std::string error;
    if (!writeTagEdit(path, edit, error)) {
        std::fprintf(stderr, "tonvex-tag: %s: %s\n", path.c_str(), error.c_str());
        return kExitFailure;
    }
    return 0;
}

std::vector<CompletedOption> completion() {
    std::vector<std::string> settings;
    // The trailing '=' leaves the user at the point where the value is typed.
    for (const std::string& key : kTagFieldNames)
        settings.push_back(key + "=");
    // Kept by hand alongside the options in main: an option or encoding name added there needs an
    // entry here to be completed. The entry with no names describes the plain FILE arguments.
    return {
        {{}, "SPC files", CompletedOption::Value::File, {}},
        {{"--set"}, "change a field: KEY=VALUE", CompletedOption::Value::Word, settings},
        {{"--tag-encoding"},
         "how text that is not UTF-8 reads",
         CompletedOption::Value::Word,
         {"auto", "utf-8", "shift-jis", "windows-1252"}},
        {{"-h", "--help"}, "print this help and exit", CompletedOption::Value::None, {}},
        {{"--version"}, "print the version and exit", CompletedOption::Value::None, {}},
    };
}

} // namespace

int main(int argc, char** argv) {
    // Takes the locale from the environment for the whole C library, number formatting included.
    std::setlocale(LC_ALL, "");
    CLI::App app(kDescription, "tonvex-tag");
    app.set_version_flag("--version", std::string("tonvex-tag ") + TONVEX_VERSION);
    std::vector<std::string> files, settings;
    std::string encodingName, shell;
    app.add_option("files", files, "SPC files (and archives, to print)")->type_name("FILE");
    app.add_option("--set", settings, "change a field: KEY=VALUE (see above)")
        ->type_name("KEY=VALUE");
    app.add_option("--tag-encoding", encodingName,
                   "how printed text that is not UTF-8 reads: auto (the default), utf-8, "
                   "shift-jis or windows-1252")
        ->type_name("NAME");
    // An empty group hides the option from --help.
    app.add_option("--shell-completion", shell)->group("");
    try {
        // Help and version requests arrive as exceptions derived from ParseError, so their
        // handlers must stand before the general one; otherwise --help would end as a usage error.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return 0;
    } catch (const CLI::CallForVersion&) {
        std::printf("tonvex-tag %s\n", TONVEX_VERSION);
        return 0;
    } catch (const CLI::ParseError& e) {
        usageExit(e.what());
    }
    // Handled before the check for files, because printing a script needs none.
    if (!shell.empty()) {
        const std::string script = shellCompletion(shell, "tonvex-tag", completion());
        if (script.empty()) usageExit("--shell-completion takes bash, zsh or fish");
        std::fputs(script.c_str(), stdout);
        return 0;
    }
    TagEncoding encoding = TagEncoding::Auto;
    if (!encodingName.empty()) {
        // Checked even with --set, though only printing uses the result.
        const std::optional<TagEncoding> named = parseTagEncoding(encodingName);
        if (!named) usageExit("--tag-encoding: takes auto, utf-8, shift-jis or windows-1252");
        encoding = *named;
    }
    if (files.empty()) usageExit("no file given");
    if (settings.empty()) {
        bool all = true;
        // printFile stands left of && so that it runs for each file; with `all` first, one failure
        // would skip the files after it.
        for (const std::string& file : files)
            all = printFile(file, files.size() > 1, encoding) && all;
        return all ? 0 : kExitFailure;
    }
    if (files.size() > 1) usageExit("--set changes one file at a time");
    TagEdit edit;
    // Gathers all settings into one edit before writing, so a bad second --set exits with the file
    // untouched.
    for (const std::string& setting : settings) {
        std::string error;
        if (!addSetting(setting, edit, error)) usageExit(error);
    }
    return writeFile(files.front(), edit);
}
