// SPDX-License-Identifier: MIT
// tonvex-tag as a user runs it: it prints tags by the text rule, writes edits that read back
// with every other byte kept, refuses what it cannot write with the file as it was, and its
// completion scripts run in the shells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

#include "media/spc_tag.h"
#include "support/archive_fixture.h"
#include "support/music_files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

using namespace tonvex;
using namespace tonvex::test;

namespace {

// Runs the tag program as a child process on files each test makes in `work`, and checks its exit
// code, its output and the bytes left on disk. `run` puts the program's path before the arguments
// and hands `scratch` to the runner. Edits are read back both through `parseSpcTag` and by running
// the program again, so that a fault shared by its writer and printer can still show. The last
// test passes the generated scripts to bash and zsh.
class TagCli : public ::testing::Test {
  protected:
    ProgramResult run(std::vector<std::string> args) {
        args.insert(args.begin(), TONVEX_TAG_PROGRAM);
        return runProgram(args, scratch.path().string());
    }
    TempDir work, scratch;
};

TEST_F(TagCli, PrintsTheTagByTheTextRule) {
    writeFile(work.file("ost.spc"), soundtrackSpc());
    ASSERT_TRUE(writeArchive(work.file("set.zip"), ArchiveKind::Zip,
                             {{"a.spc", toneSpc("30")}, {"b.spc", soundtrackSpc()}}));
    const std::string japanese = "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88";
    // The second case reads the same title bytes under another encoding, so its text differs from
    // the first. That literal is split because a hex escape takes in all hex digits that follow,
    // and the `e` would become part of `\x92`.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> lines;
    } cases[] = {
        {{work.file("ost.spc")},
         {"song: " + japanese + "\n", "official title: Sound Test OST\n", "track: 3b\n",
          "disc: 2\n", "publisher: Tonvex Records\n", "length: 40 s\n", "fade: 3000 ms\n"}},
        {{work.file("ost.spc"), "--tag-encoding", "windows-1252"},
         {"song: \xC6\x92"
          "e\xC6\x92X\xC6\x92g\n"}},
        {{work.file("set.zip")},
         {"file: " + work.file("set.zip") + ": a.spc\ntag: id666 text\nsong: Tone\n",
          "length: 30 s\n", "file: " + work.file("set.zip") + ": b.spc\n"}},
    };
    for (const auto& c : cases) {
        const ProgramResult r = run(c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // Looks for pieces of the output, not the whole; a piece of several lines also checks that
        // they follow each other.
        for (const std::string& line : c.lines)
            EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    }
}

TEST_F(TagCli, WritesWhatReadsBackAndKeepsTheRest) {
    const std::string file = work.file("song.spc");
    const std::vector<uint8_t> before = soundtrackSpc();
    writeFile(file, before);
    // Too long for the fixed field, so it comes back whole only if the program stores it somewhere
    // else as well.
    const std::string long_ = "A title longer than the thirty-two bytes of its field";
    // `length=2:35` is 2 * 60 + 35 = 155 seconds, checked below in ticks. `track=` with nothing
    // after it removes the track number.
    const ProgramResult r = run({file, "--set", "title=" + long_, "--set", "length=2:35", "--set",
                                 "fade=10", "--set", "track=", "--set", "year=1996"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A successful edit prints nothing.
    EXPECT_EQ(r.out, "");
    const std::vector<uint8_t> after = readFile(file);
    const SpcTag tag = parseSpcTag(after.data(), after.size());
    EXPECT_EQ(tag.song, long_);
    EXPECT_EQ(tag.playLength, 155 * kTagTicksPerSecond);
    EXPECT_EQ(tag.fadeLength, 10 * kTagTicksPerSecond);
    EXPECT_FALSE(tag.trackNumber);
    EXPECT_EQ(tag.copyrightYear, 1996u);
    // Not named in the edit, so it must survive the rewriting of the tag.
    EXPECT_EQ(tag.officialTitle, "Sound Test OST");
    // The snapshot, from the header's registers to the DSP's, is as it was.
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 0x2E, after.begin()));
    // Bytes 0x2E to 0xFF are in neither range, since the edit may change the tag there; what
    // follows 0x10200 is left out too.
    EXPECT_TRUE(
        std::equal(before.begin() + 0x100, before.begin() + 0x10200, after.begin() + 0x100));
    EXPECT_NE(run({file}).out.find("song: " + long_ + "\n"), std::string::npos);
}

TEST_F(TagCli, RefusesWhatItCannotWriteAndKeepsTheFile) {
    const std::string file = work.file("song.spc"), locked = work.file("locked.spc");
    writeFile(file, toneSpc("30"));
    writeFile(locked, toneSpc("30"));
    chmod(locked.c_str(), 0444);
    ASSERT_TRUE(writeArchive(work.file("set.zip"), ArchiveKind::Zip, {{"a.spc", toneSpc()}}));
    // Exit code 2 marks a command that is wrong whatever the file holds: an unknown key, a missing
    // `=`, 75 seconds after a colon, track 100. Exit code 1 marks a file that cannot be used or
    // text that a tag cannot hold, such as a title of 256 bytes, one over the limit.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    } cases[] = {
        {{file, "--set", "colour=red"}, 2, "tonvex-tag: --set: no key colour"},
        {{file, "--set", "title"}, 2, "tonvex-tag: --set takes KEY=VALUE"},
        {{file, "--set", "length=2:75"}, 2, "tonvex-tag: --set length: takes seconds"},
        {{file, "--set", "track=100"}, 2, "tonvex-tag: --set track: takes a number from 1 to 99"},
        {{file, file, "--set", "title=x"}, 2, "tonvex-tag: --set changes one file at a time"},
        {{file, "--set", "title=" + std::string(256, 'x')},
         1,
         "tonvex-tag: " + file + ": title: longer than the 255 bytes a tag field holds"},
        {{file, "--set", "artist=\x01"},
         1,
         "tonvex-tag: " + file + ": artist: control characters or blanks at either end"},
        {{locked, "--set", "title=x"},
         1,
         "tonvex-tag: " + locked + ": read-only: its tag cannot be written"},
        {{work.file("set.zip"), "--set", "title=x"},
         1,
         "tonvex-tag: " + work.file("set.zip") + ": not one SPC file"},
        {{work.file("none.spc"), "--set", "title=x"},
         1,
         "tonvex-tag: " + work.file("none.spc") + ": cannot be opened: No such file"},
        {{work.path().string(), "--set", "title=x"}, 1, "not one SPC file"},
        {{work.file("none.spc")}, 1, work.file("none.spc")},
    };
    for (const auto& c : cases) {
        const ProgramResult r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.message;
        // A substring is enough, so the message may go on after the part given here.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Compared after all the cases have run, so a refused edit that still wrote to either file
    // shows here.
    EXPECT_TRUE(readFile(file) == toneSpc("30"));
    EXPECT_TRUE(readFile(locked) == toneSpc("30"));
}

TEST_F(TagCli, CompletionScriptsRunInTheShells) {
    const std::string bash = run({"--shell-completion", "bash"}).out;
    const std::string script = work.file("tonvex-tag.bash");
    writeFile(script, std::vector<uint8_t>(bash.begin(), bash.end()));
    // Unlike an array of words, `words` is one string that bash splits at its blanks: `tonvex-tag
    // x.spc --set ti` gives four words and completes index 3. Splitting drops a trailing blank, so
    // the script then adds an empty word by hand and moves COMP_CWORD on to it.
    const auto offers = [&](const std::string& words) {
        return runProgram(
                   {"/bin/bash", "-c",
                    "source \"$1\"; COMP_WORDS=($2); COMP_CWORD=$((${#COMP_WORDS[@]} - 1));"
                    "[[ $2 == *' ' ]] && COMP_WORDS+=('') && COMP_CWORD=$((COMP_CWORD + 1));"
                    "_tonvex_tag; (( ${#COMPREPLY[@]} )) && printf '%s\\n' \"${COMPREPLY[@]}\"; "
                    "true",
                    "bash", script, words},
                   scratch.path().string())
            .out;
    };
    EXPECT_EQ(offers("tonvex-tag x.spc --set ti"), "title=\n");
    EXPECT_EQ(offers("tonvex-tag --tag-encoding s"), "shift-jis\n");
    // A lone hyphen may offer many options; this asks only that `--set` is among them.
    EXPECT_NE(offers("tonvex-tag -").find("--set\n"), std::string::npos);
    const std::string zsh = run({"--shell-completion", "zsh"}).out;
    EXPECT_EQ(zsh.rfind("#compdef tonvex-tag\n", 0), 0u);
    // The exit code of `--version` tells whether zsh can be run. The skip ends the test here,
    // after the bash checks have run.
    if (runProgram({"/usr/bin/zsh", "--version"}, scratch.path().string()).exitCode != 0)
        GTEST_SKIP() << "zsh is not installed";
    const std::string file = work.file("_tonvex-tag");
    writeFile(file, std::vector<uint8_t>(zsh.begin(), zsh.end()));
    // `-n` parses the script without running it.
    EXPECT_EQ(runProgram({"/usr/bin/zsh", "-n", file}, scratch.path().string()).exitCode, 0);
}

} // namespace
