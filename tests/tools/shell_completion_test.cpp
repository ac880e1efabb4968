// SPDX-License-Identifier: MIT
// The shell completion scripts as the shells run them: bash completes every option of --help,
// the values of those that take a few, and file names with spaces and quotes as typed, music
// files and folders first; zsh and fish read their scripts. Each program's manual page lists
// every option of its --help once.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>

#include "render_fixture.h"

using namespace tonvex::test;

namespace {

// Asks the built programs for their help text and completion scripts, then has the real shells
// load those scripts. `programs()` supplies the list that the tests loop over or pick from. The
// fixture's `script` fetches one script, and `bashOffers` sources it in a fresh bash, fills in the
// completion variables by hand and returns the offers one per line. `optionsIn` picks option names
// out of free text, so that help, completion and manual page can be compared as sets.
struct Program {
    std::string name, path;
};

// The order matters: tests take `programs()[0]` as tonvex-render and, where the player is built,
// `programs().back()` as the player.
std::vector<Program> programs() {
    std::vector<Program> all = {{"tonvex-render", TONVEX_RENDER_PROGRAM},
                                {"tonvex-tag", TONVEX_TAG_PROGRAM}};
#ifdef TONVEX_PLAYER_PROGRAM
    all.push_back({"tonvex", TONVEX_PLAYER_PROGRAM});
#endif
    return all;
}

// The options named in a text: -o, --output.
std::set<std::string> optionsIn(const std::string& text) {
    std::set<std::string> found;
    // A name counts only at the start or after a space, comma or asterisk, so the inner hyphen of
    // `--tag-encoding` starts no second name. Group 2 leaves that delimiter out: `-o, --output`
    // gives `-o` and `--output`. Names that begin with a capital are not found.
    const std::regex name(R"((^|[ ,*])(--?[a-z][a-z0-9-]*))");
    for (std::sregex_iterator it(text.begin(), text.end(), name), end; it != end; ++it)
        found.insert((*it)[2]);
    return found;
}

class Completion : public RenderTest {
  protected:
    std::string script(const Program& program, const std::string& shell) {
        // EXPECT, since ASSERT works only in functions that return void; a failed run is reported
        // and its output still returned.
        const ProgramResult r =
            runProgram({program.path, "--shell-completion", shell}, scratch.path().string());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }
    // What bash offers, run in `dir`, for the words typed so far as the shell splits them (the
    // last one being completed, quotes and backslashes as typed).
    std::string bashOffers(const Program& program, std::vector<std::string> words,
                           const std::string& dir = "/") {
        const std::string file = work.file(program.name + ".bash");
        const std::string text = script(program, "bash");
        writeFile(file, std::vector<uint8_t>(text.begin(), text.end()));
        // The script's function is named after the program, with hyphens turned to underscores:
        // `tonvex-render` gives `_tonvex_render`.
        std::string function = "_";
        for (char c : program.name)
            function += c == '-' ? '_' : c;
        // After the `-c` text, `bash` becomes $0, the script $1 and the folder $2; `shift 2`
        // leaves just the words, passed as separate arguments so that their quotes and backslashes
        // arrive untouched. The final `true` keeps the exit code 0 when nothing is offered, as the
        // `((...))` test then fails.
        std::vector<std::string> args = {
            "/bin/bash",
            "-c",
            "source \"$1\"; cd \"$2\"; shift 2; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); " +
                function + "; (( ${#COMPREPLY[@]} )) && printf '%s\\n' \"${COMPREPLY[@]}\"; true",
            "bash",
            file,
            dir};
        // Bash keeps the command itself at index 0 of COMP_WORDS. For `x.spc --bits ""` that makes
        // four words and a COMP_CWORD of 3.
        words.insert(words.begin(), program.name);
        args.insert(args.end(), words.begin(), words.end());
        const ProgramResult r = runProgram(args, scratch.path().string());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }
};

TEST_F(Completion, BashCompletesEveryOptionOfHelp) {
    for (const Program& program : programs()) {
        SCOPED_TRACE(program.name);
        const std::set<std::string> listed =
            optionsIn(runProgram({program.path, "--help"}, scratch.path().string()).out);
        // Without this floor, a help run that printed nothing would leave the loop below with
        // nothing to check, and the test would pass.
        ASSERT_GE(listed.size(), 3u);
        const std::string offered = bashOffers(program, {"-"});
        // The newline in the search keeps a short option from being found as the start of a longer
        // one.
        for (const std::string& option : listed)
            EXPECT_NE(offered.find(option + "\n"), std::string::npos) << option;
    }
}

TEST_F(Completion, BashCompletesTheValuesOfOptions) {
    const Program render = programs()[0];
    // The output is compared whole, so the order of the values counts too. An empty last word
    // stands for a cursor after a space; `--seconds` takes a free number and must offer nothing.
    const struct {
        std::vector<std::string> words;
        std::string offered;
    } cases[] = {
        {{"--for"}, "--format\n"},
        {{"x.spc", "--format", ""}, "wav\nflac\nogg\nopus\nmp3\n"},
        {{"x.spc", "--bits", ""}, "8\n16\n"},
        {{"--model", "c"}, "console\n"},
        {{"--shell-completion", ""}, "bash\nzsh\nfish\n"},
        {{"--seconds", ""}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bashOffers(render, c.words), c.offered) << c.words.back();
}

// Names as a user has them, typed with backslashes or in quotes; music files and folders come
// first, other files only where nothing else fits (or after -o, which takes any file).
TEST_F(Completion, BashCompletesFileNamesAsTyped) {
    const std::string dir = work.file("My Music");
    std::filesystem::create_directories(dir + "/Sub Folder");
    for (const char* name : {"My Song.spc", "it's here.sp1", "say \"hi\".dst", "Game Set.rsn",
                             "Hits.M3U", "notes.txt", "cover.png"})
        writeFile(dir + "/" + name, {});
    // A multiset ignores the order of the names but still shows one offered twice. Each name must
    // end in a newline, as the printf in `bashOffers` writes it.
    const auto sorted = [](const std::string& lines) {
        std::multiset<std::string> out;
        for (size_t at = 0; at < lines.size();) {
            const size_t end = lines.find('\n', at);
            out.insert(lines.substr(at, end - at));
            at = end + 1;
        }
        return out;
    };
    const Program render = programs()[0];
    const struct {
        std::vector<std::string> words;
        std::multiset<std::string> offered;
    } cases[] = {
        {{""},
         {"Sub Folder", "My Song.spc", "it's here.sp1", "say \"hi\".dst", "Game Set.rsn",
          "Hits.M3U"}},
        {{"My\\ S"}, {"My Song.spc"}},
        {{"'My S"}, {"My Song.spc"}},
        {{"\"My S"}, {"My Song.spc"}},
        {{"it\\'s"}, {"it's here.sp1"}},
        {{"\"it's h"}, {"it's here.sp1"}},
        {{"say\\ \\\"h"}, {"say \"hi\".dst"}},
        {{"'say \"h"}, {"say \"hi\".dst"}},
        {{"Sub\\ F"}, {"Sub Folder"}},
        {{"no"}, {"notes.txt"}},
        {{"-o", "c"}, {"cover.png"}},
        {{"-o", ""},
         {"Sub Folder", "My Song.spc", "it's here.sp1", "say \"hi\".dst", "Game Set.rsn",
          "Hits.M3U", "notes.txt", "cover.png"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sorted(bashOffers(render, c.words, dir)), c.offered) << c.words.back();
#ifdef TONVEX_PLAYER_PROGRAM
    EXPECT_EQ(bashOffers(programs().back(), {"'My S"}, dir), "My Song.spc\n");
#endif
}

TEST_F(Completion, ZshAndFishReadTheirScripts) {
    EXPECT_EQ(run({"--shell-completion", "tcsh"}).exitCode, 2);
    for (const Program& program : programs()) {
        SCOPED_TRACE(program.name);
        const std::string zsh = script(program, "zsh");
        // `rfind` from position 0 matches only at the very start: zsh's completion system looks
        // for `#compdef` on the first line.
        EXPECT_EQ(zsh.rfind("#compdef " + program.name + "\n", 0), 0u);
        const std::string fish = script(program, "fish");
        EXPECT_NE(fish.find("complete -c " + program.name + " -l version"), std::string::npos)
            << fish;
        // With `-n` both shells parse the script without running it, so this finds syntax errors
        // but not wrong offers.
        for (const auto& [shell, text, check] :
             {std::tuple{"/usr/bin/zsh", zsh, "-n"}, std::tuple{"/usr/bin/fish", fish, "-n"}}) {
            if (!std::filesystem::exists(shell)) {
                // A missing shell fails the test, yet the loop goes on to check the other one.
                ADD_FAILURE() << shell << " is not installed (scripts/setup.sh installs it)";
                continue;
            }
            const std::string file = work.file(program.name + ".script");
            writeFile(file, std::vector<uint8_t>(text.begin(), text.end()));
            const ProgramResult r = runProgram({shell, check, file}, scratch.path().string());
            EXPECT_EQ(r.exitCode, 0) << shell << ": " << r.err;
        }
    }
    const std::string zsh = script(programs()[0], "zsh");
    EXPECT_NE(
        zsh.find("--format[wav, flac, ogg (Vorbis), opus or mp3]:value:(wav flac ogg opus mp3)"),
        std::string::npos)
        << zsh;
}

// Every option of --help has one entry in the manual page, and the page lists no other.
TEST_F(Completion, ManualPagesListEachOptionOnce) {
    for (const Program& program : programs()) {
        SCOPED_TRACE(program.name);
        const std::string page = slurp(TONVEX_SOURCE_DIR "/docs/man/" + program.name + ".1.scd");
        ASSERT_FALSE(page.empty());
        std::map<std::string, int> entries;
        std::istringstream lines(page);
        // Entries are the lines that start with `*-`. The cut at `* _` drops the argument and what
        // follows: `*-o*, *--output* _FILE_` is searched as `*-o*, *--output`. Where there is no
        // argument, `find` gives npos and the whole line is searched.
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("*-", 0) == 0)
                for (const std::string& option : optionsIn(line.substr(0, line.find("* _"))))
                    ++entries[option];
        // The counts catch an option listed twice; the comparison of the sets catches one missing
        // on either side.
        std::set<std::string> listed;
        for (const auto& [option, count] : entries) {
            EXPECT_EQ(count, 1) << option;
            listed.insert(option);
        }
        EXPECT_EQ(listed,
                  optionsIn(runProgram({program.path, "--help"}, scratch.path().string()).out));
    }
}

} // namespace
