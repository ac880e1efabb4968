// SPDX-License-Identifier: MIT
// The shell completion scripts as the shells run them: bash completes every option of --help
// and the values of those that take a few; zsh reads its script.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "render_fixture.h"

using namespace tonvex::test;

namespace {

class Completion : public RenderTest {
  protected:
    std::string script(const std::string& shell) {
        const ProgramResult r = run({"--shell-completion", shell});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }
    // What bash offers for the words typed so far, the last one being completed.
    std::string bashOffers(const std::string& words) {
        const std::string file = work.file("tonvex-render.bash");
        writeFile(file, std::vector<uint8_t>(completionBash.begin(), completionBash.end()));
        const ProgramResult r = runProgram(
            {"/bin/bash", "-c",
             "source \"$1\"; COMP_WORDS=($2); COMP_CWORD=$((${#COMP_WORDS[@]} - 1));"
             "[[ $2 == *' ' ]] && COMP_WORDS+=('') && COMP_CWORD=$((COMP_CWORD + 1));"
             "_tonvex_render; (( ${#COMPREPLY[@]} )) && printf '%s\\n' \"${COMPREPLY[@]}\"; true",
             "bash", file, words},
            scratch.path().string());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }
    std::string completionBash;
};

TEST_F(Completion, BashCompletesEveryOptionAndTheirValues) {
    completionBash = script("bash");
    // Every option --help lists.
    const std::string help = run({"--help"}).out;
    const std::string options = bashOffers("tonvex-render -");
    std::set<std::string> listed;
    const std::regex name(R"((^|[ ,])(--?[a-z][a-z-]*))");
    for (std::sregex_iterator it(help.begin(), help.end(), name), end; it != end; ++it)
        listed.insert((*it)[2]);
    ASSERT_GT(listed.size(), 15u) << help;
    for (const std::string& option : listed)
        EXPECT_NE(options.find(option + "\n"), std::string::npos) << option;
    EXPECT_EQ(options.find("--shell-completion"), std::string::npos);
    EXPECT_EQ(bashOffers("tonvex-render --for"), "--format\n");
    EXPECT_EQ(bashOffers("tonvex-render x.spc --format "), "wav\nflac\nogg\nopus\nmp3\n");
    EXPECT_EQ(bashOffers("tonvex-render x.spc --bits "), "8\n16\n");
    EXPECT_EQ(bashOffers("tonvex-render --seconds "), "");
    writeFile(work.file("song.spc"), {});
    EXPECT_EQ(bashOffers("tonvex-render -o " + work.file("so")), work.file("song.spc") + "\n");
}

TEST_F(Completion, ZshReadsItsScript) {
    const std::string zsh = script("zsh");
    EXPECT_EQ(zsh.rfind("#compdef tonvex-render\n", 0), 0u);
    EXPECT_NE(
        zsh.find("--format[wav, flac, ogg (Vorbis), opus or mp3]:value:(wav flac ogg opus mp3)"),
        std::string::npos)
        << zsh;
    EXPECT_EQ(run({"--shell-completion", "fish"}).exitCode, 2);
    const ProgramResult shell = runProgram({"/usr/bin/zsh", "--version"}, scratch.path().string());
    if (shell.exitCode != 0) GTEST_SKIP() << "zsh is not installed";
    const std::string file = work.file("_tonvex-render");
    writeFile(file, std::vector<uint8_t>(zsh.begin(), zsh.end()));
    const ProgramResult r = runProgram({"/usr/bin/zsh", "-n", file}, scratch.path().string());
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

} // namespace
