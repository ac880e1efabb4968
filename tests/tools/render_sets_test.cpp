// SPDX-License-Identifier: MIT
// tonvex-render's conventional command line (CLI11), --info --json, and sets: archives of each
// kind and folders rendered one file per song, -j N on threads giving the same bytes
// as one at a time, a failure that stops nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "render_fixture.h"
#include "support/archive_fixture.h"
#include "support/music_files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

using namespace tonvex::test;
namespace fs = std::filesystem;

namespace {

// Builds songs, archives and playlists in the fixture's work folder, starts the renderer as a
// separate process, and judges it by exit status, printed text and the bytes of the files left
// behind. Exit status 2 stands for a refused command line and 1 for a run in which some song
// failed, and the tests rely on that split. Output folders are read back through filesIn, whose
// sorted map makes names and contents comparable in one step. Tests on real songs read the shared
// folder named here and skip when it is absent; the others patch tag bytes into a generated tone.
const fs::path kSpcDir = fs::path(TONVEX_SHARED_DIR) / "data" / "spc";

// Adds to the fixture a way to read back an output folder and a way to pick real songs. It
// inherits the work folder, the tone file and run(), which puts the program's path before the
// arguments given.
class RenderSets : public RenderTest {
  protected:
    // The files of a folder by name, with their bytes.
    static std::map<std::string, std::vector<uint8_t>> filesIn(const std::string& folder) {
        // Directory iteration has no fixed order, so the map supplies one: callers can list names
        // in sorted order or compare two folders with ==.
        std::map<std::string, std::vector<uint8_t>> files;
        for (const auto& entry : fs::directory_iterator(folder))
            files[entry.path().filename().string()] = readFile(entry.path().string());
        return files;
    }
    // Returns at most count songs, and fewer when the folder holds fewer, so callers check the
    // size they need. A missing folder makes the iterator throw, which is why callers test that
    // kSpcDir exists first.
    std::vector<Member> realSongs(size_t count) {
        std::vector<Member> songs;
        for (const auto& entry : fs::directory_iterator(kSpcDir))
            if (entry.path().extension() == ".spc")
                songs.push_back(
                    {entry.path().filename().string(), readFile(entry.path().string())});
        // Sorting comes before the cut, so the same songs are chosen on every machine whatever
        // order the directory gives. Cutting first would keep an arbitrary set.
        std::sort(songs.begin(), songs.end(),
                  [](const Member& a, const Member& b) { return a.name < b.name; });
        if (songs.size() > count) songs.resize(count);
        return songs;
    }
};

// Renders once with values as separate words and once with the = form, then walks a table of
// refused command lines. The values match in both runs, so any difference in the bytes comes from
// how the options were parsed.
TEST_F(RenderSets, OptionsTakeTheirValueEitherWayAndRefuseExactly) {
    const std::string a = work.file("a.wav"), b = work.file("b.wav");
    ASSERT_EQ(run({spc, "-o", a, "--rate", "48000", "--seconds", "0.2", "--bits", "8"}).exitCode,
              0);
    ASSERT_EQ(run({spc, "--output=" + b, "--rate=48000", "--seconds=0.2", "--bits=8"}).exitCode, 0);
    EXPECT_TRUE(readFile(a) == readFile(b));

    // Each row pairs arguments with the exact message expected. Some values fail only for their
    // format: 23900 Hz lies within 1000 to 192000 but is not a rate MP3 takes, and 32000 Hz is in
    // the MP3 list but not in the Opus one.
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
        {{spc, "-o", a, "--loud"}, "The following argument was not expected: --loud"},
        {{spc, "-o", a, "--rate=32k"}, "--rate: takes a rate from 1000 to 192000 Hz"},
        {{spc, "-o", a, "--rate", "999"}, "--rate: takes a rate from 1000 to 192000 Hz"},
        {{spc, "-o", a, "--seconds"}, "--seconds: 1 required S missing"},
        {{spc, "-o", a, "--format", "aiff"}, "--format: takes wav, flac, ogg, opus or mp3"},
        {{spc, "-o", work.file("x.mp4")},
         work.file("x.mp4") +
             ": .mp4 names no format tonvex-render writes; it writes .wav, .flac, .ogg, .oga, "
             ".opus, .mp3"},
        {{spc, "-o", work.file("x.mp3"), "--rate", "23900"},
         "--rate: MP3 takes 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100 or 48000 Hz"},
        {{spc, "-o", a, "--quality", "5"}, "--quality: WAV has no quality setting"},
        {{spc, "-o", work.file("x.ogg"), "--quality", "11"},
         "--quality: takes a quality from 0 to 10"},
        {{spc, "-o", a, "-j", "0"}, "--jobs: takes a number of songs from 1 to 64"},
        {{spc, "-o", work.file("x.opus"), "--rate", "32000"},
         "--rate: Opus takes 8000, 12000, 16000, 24000 or 48000 Hz"},
        {{spc, "-o", "-", "--format", "ogg"}, "only WAV goes to standard output"},
        {{spc, "--json"}, "--json requires --info"},
    };
    for (const auto& [args, message] : refused) {
        // Names the failing row by its last argument, since the rows share the same checks.
        SCOPED_TRACE(args.back());
        const ProgramResult r = run(args);
        EXPECT_EQ(r.exitCode, 2);
        // Compares just the first line of the error text, so more lines may follow it. With no
        // newline, find gives npos and substr takes the whole text.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "tonvex-render: " + message) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    ProgramResult help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--record-dst"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--shell-completion SHELL"), std::string::npos) << help.out;
    ProgramResult version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // rfind with position 0 can match only at the start, so this tests a prefix and leaves the
    // version number free.
    EXPECT_EQ(version.out.rfind("tonvex-render ", 0), 0u) << version.out;
}

// Checks one file first, then an archive with two good songs and two that must be left out, and
// last the same archive path rewritten with the good songs alone.
TEST_F(RenderSets, InfoAsJsonWithAnArchivesMembers) {
    ProgramResult r = run({"--info", "--json", spc});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    nlohmann::json info = nlohmann::json::parse(r.out);
    EXPECT_EQ(info["file"], spc);
    EXPECT_EQ(info["tag"]["song"], "Tone");

    const std::string zip = work.file("set.zip");
    std::vector<uint8_t> other = toneSpc("5");
    // 0x2E is where the SPC tag keeps the song title. \"Bell\" is as long as the \"Tone\" it
    // replaces, so no old letters remain behind it.
    std::memcpy(&other[0x2E], "Bell", 4);
    // The members are stored with b.spc before a.spc, so the order expected below shows sorting by
    // name rather than archive order. ../bad.spc holds a valid song and is refused for its name
    // alone; junk.spc has a plain name and is refused for its content.
    ASSERT_TRUE(writeArchive(zip, ArchiveKind::Zip,
                             {{"b.spc", toneSpc()},
                              {"a.spc", other},
                              {"../bad.spc", toneSpc()},
                              {"junk.spc", {'n', 'o', 'p', 'e'}}}));
    // Not every song could be listed: each one left out is named, and the status says so.
    r = run({"--info", "--json", zip});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    info = nlohmann::json::parse(r.out);
    ASSERT_EQ(info["members"].size(), 2u);
    EXPECT_EQ(info["members"][0]["name"], "a.spc");
    EXPECT_EQ(info["members"][0]["tag"]["song"], "Bell");
    EXPECT_EQ(info["members"][0]["tag"]["length_s"], 5);
    EXPECT_EQ(info["members"][1]["name"], "b.spc");
    // Parsed as JSON so that the comparison ignores the line break and spacing inside the raw
    // string. The same reasons must also reach standard error, which the next checks cover.
    EXPECT_EQ(info["skipped"], nlohmann::json::parse(R"(["../bad.spc: \"..\" in its name",
                                 "junk.spc: not an SPC or DSP stream file"])"));
    EXPECT_NE(r.err.find("../bad.spc: \"..\" in its name"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(zip + ": junk.spc: not an SPC or DSP stream file"), std::string::npos)
        << r.err;

    r = run({"--info", zip});
    EXPECT_EQ(r.exitCode, 1);
    // Without --json an archive is listed by member names alone, and the two songs left out still
    // make the status 1.
    EXPECT_EQ(r.out, "member: a.spc\nmember: b.spc\n");
    ASSERT_TRUE(writeArchive(zip, ArchiveKind::Zip, {{"b.spc", toneSpc()}, {"a.spc", other}}));
    EXPECT_EQ(run({"--info", zip}).exitCode, 0);
    // Naming a member switches from the list of names to that song's own details.
    r = run({"--info", zip, "--member", "a.spc"});
    EXPECT_NE(r.out.find("song: Bell\n"), std::string::npos) << r.out;
}

// Each kind of archive, built from real files, rendered whole to a folder and one member alone;
// the member's render has the same bytes as the file's own.
TEST_F(RenderSets, ArchivesOfEachKindRenderEveryMemberOrOne) {
    if (!fs::exists(kSpcDir)) GTEST_SKIP() << "no shared data at " << kSpcDir;
    const std::vector<Member> songs = realSongs(3);
    // Stops here if the folder has too few songs, because songs[1] is used below.
    ASSERT_EQ(songs.size(), 3u);
    const std::string plain = work.file("plain.wav");
    // The reference render, made from the file itself with no archive involved. It uses the same
    // length as the member renders, or the bytes could not match.
    ASSERT_EQ(run({(kSpcDir / songs[1].name).string(), "-o", plain, "--seconds", "0.5"}).exitCode,
              0);
    for (ArchiveKind kind :
         {ArchiveKind::Zip, ArchiveKind::SevenZip, ArchiveKind::Rar4, ArchiveKind::Rar5}) {
        SCOPED_TRACE(extensionOf(kind));
        const std::string archive = work.file(std::string("set") + extensionOf(kind));
        ASSERT_TRUE(writeArchive(archive, kind, songs));
        // The trailing slash marks the output as a folder, which does not exist yet.
        const std::string out = work.file(std::string("out") + extensionOf(kind)) + "/";
        ProgramResult r = run({archive, "-o", out, "--seconds", "0.5", "--format", "flac"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(filesIn(out).size(), 3u);
        // The map returned by filesIn lives until the loop ends, because the range-for holds a
        // reference to it. The size check catches files that were created but left almost empty.
        for (const auto& [name, bytes] : filesIn(out))
            EXPECT_TRUE(name.ends_with(".flac") && bytes.size() > 100) << name;

        const std::string one = work.file("one.wav");
        // one.wav is left over from the previous archive kind after the first pass, so --overwrite
        // is needed for the loop to go on.
        r = run({archive, "--member", songs[1].name, "-o", one, "--seconds", "0.5", "--overwrite"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(readFile(one) == readFile(plain));
        // Three songs cannot go into one file, so this is refused as a usage error with status 2.
        // A member that does not exist, tried next, is a failed song with status 1.
        r = run({archive, "-o", one});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("the inputs hold 3 songs"), std::string::npos) << r.err;
        r = run({archive, "--member", "none.spc", "-o", one, "--overwrite"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(archive + ": none.spc: no such member\n"), std::string::npos) << r.err;
    }
}

// Renders one folder twice, with -j 1 and -j 4, into separate folders. Eight songs on four threads
// means that songs outnumber threads, so state carried from one song to the next would show up as
// different bytes.
TEST_F(RenderSets, ParallelBatchGivesTheSameBytesAsOneAtATime) {
    if (!fs::exists(kSpcDir)) GTEST_SKIP() << "no shared data at " << kSpcDir;
    const std::string folder = work.file("set");
    fs::create_directory(folder);
    for (const Member& song : realSongs(8))
        writeFile(folder + "/" + song.name, song.bytes);
    const std::string serial = work.file("serial") + "/", parallel = work.file("parallel") + "/";
    ProgramResult r = run({folder, "-o", serial, "--seconds", "1", "-j", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = run({folder, "-o", parallel, "--seconds", "1", "-j", "4"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    const auto one = filesIn(serial), four = filesIn(parallel);
    // Guards the comparison below: two empty or short folders would also be equal.
    EXPECT_EQ(one.size(), 8u);
    // Compares file names as well as contents, so numbering that followed the order of finishing
    // would fail here too.
    EXPECT_TRUE(one == four);
}

TEST_F(RenderSets, FilesAreNamedFromTheTagAndOneFailureStopsNothing) {
    std::vector<uint8_t> named = toneSpc();
    // Copies exactly the 18 characters, without a terminator. In the names expected below the
    // colon and the slash become underscores, while the question mark at the end is dropped.
    std::memcpy(&named[0x2E], "Boss: Final/Theme?", 18); // characters no file name should hold
    writeFile(work.file("boss.spc"), named);
    writeFile(work.file("again.spc"), named);
    std::vector<uint8_t> untitled = toneSpc();
    // Clears the whole 32-byte title field, so the name has to come from the file: untitled.spc
    // gives \"04 untitled.wav\".
    std::memset(&untitled[0x2E], 0, 32);
    writeFile(work.file("untitled.spc"), untitled);
    // A member whose name looks like an option.
    ASSERT_TRUE(writeArchive(work.file("dash.zip"), ArchiveKind::Zip, {{"-o.spc", untitled}}));
    const std::string out = work.file("-out") + "/";
    const std::string missing = work.file("missing.spc");
    // The order of the inputs fixes the numbers: boss is 1, the missing file 2, again 3, untitled
    // 4 and the archive's one member 5. The two songs titled alike are told apart by 01 and 03.
    ProgramResult r =
        run({work.file("boss.spc"), missing, work.file("again.spc"), work.file("untitled.spc"),
             work.file("dash.zip"), "-o", out, "--seconds", "0.2", "-j", "2"});
    EXPECT_EQ(r.exitCode, 1);
    const auto files = filesIn(out);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files)
        names.push_back(name);
    // Numbered by the set's order, the missing song's number left out.
    EXPECT_EQ(names,
              (std::vector<std::string>{"01 Boss_ Final_Theme.wav", "03 Boss_ Final_Theme.wav",
                                        "04 untitled.wav", "05 -o.wav"}))
        << r.err;
    // The failure is reported twice: on a line of its own with the program's name, and again,
    // indented, under the closing count.
    EXPECT_NE(r.err.find("tonvex-render: " + missing + ": No such file or directory"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("tonvex-render: 1 of 5 songs failed:\n  " + missing +
                         ": No such file or directory\n"),
              std::string::npos)
        << r.err;
}

// On a terminal, one bar for the whole batch that ends at 100%.
TEST_F(RenderSets, OneProgressBarForTheBatch) {
    fs::create_directory(work.file("set"));
    for (const char* name : {"a.spc", "b.spc", "c.spc"})
        writeFile(work.file(std::string("set/") + name), toneSpc());
    // runOnTerminal takes the full command, so the program's path is given here; run() would have
    // added it.
    const ProgramResult r = runOnTerminal(
        {kProgram, work.file("set"), "-o", work.file("out") + "/", "--seconds", "2", "-j", "2"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The first and last matches coincide when the text occurs once, but also when it is absent,
    // since both are then npos. The next check rules out the second case.
    EXPECT_EQ(r.err.find("] 100%"), r.err.rfind("] 100%")) << "one bar, not one per song";
    EXPECT_NE(r.err.find("] 100%"), std::string::npos) << r.err;
}

} // namespace

namespace {

// A long batch, two songs at a time, each in progress when the signal comes.
class StoppedBatch : public RenderSets {
  protected:
    // Starts the batch and returns at once with the process id, leaving the caller to signal it
    // and collect it with finishProgram. Standard output and error go to the scratch files o and
    // e.
    pid_t startLongBatch(const std::string& out) {
        // The caller runs this once per signal with the same folder. create_directory reports an
        // existing folder by returning false rather than throwing, so repeated calls work.
        fs::create_directory(work.file("long"));
        for (const char* name : {"a.spc", "b.spc", "c.spc"})
            writeFile(work.file(std::string("long/") + name), toneSpc());
        // A day of sound keeps the songs unfinished while the test runs. 8000 Hz, one channel and
        // 8 bits make that 8000 bytes per second of music, about 691 MB for a whole song.
        return startProgram({kProgram, work.file("long"), "-o", out, "-j", "2", "--seconds",
                             "86400", "--rate", "8000", "--channels", "1", "--bits", "8"},
                            scratch.file("o"), scratch.file("e"));
    }
};

// Whatever ends the batch, it leaves only whole files (here none: no song could finish).
TEST_F(StoppedBatch, AnySignalLeavesOnlyWholeFiles) {
    // SIGINT and SIGTERM can be handled by the program, but SIGKILL gives it no chance to tidy up.
    // The folder can be empty after SIGKILL only if unfinished output has no name in it at that
    // moment.
    for (int signal : {SIGINT, SIGTERM, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        const std::string out = work.file("out");
        const pid_t pid = startLongBatch(out + "/");
        ASSERT_GT(pid, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Waits until both songs have their output open, so that the signal lands in the middle of
        // rendering. The deadline ends the wait if that does not happen, and the check after the
        // loop then fails with the program's error text.
        while (openFilesIn(pid, out) < 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_GE(openFilesIn(pid, out), 2u) << slurp(scratch.file("e"));
        EXPECT_TRUE(childrenOf(pid).empty()) << "the songs run on threads of one process";
        kill(pid, signal);
        ProgramResult r;
        finishProgram(pid, r);
        // The process must end by the signal itself, not by an ordinary exit code, so that its
        // parent can see it was interrupted.
        EXPECT_EQ(r.signal, signal) << r.exitCode << slurp(scratch.file("e"));
        // The message reads the first entry of the folder. It is built only when the check fails,
        // so there is an entry to read.
        EXPECT_TRUE(fs::is_empty(out)) << fs::directory_iterator(out)->path();
        // A killed process cannot print a closing line, so the summary is expected for the two
        // other signals only.
        if (signal != SIGKILL) {
            EXPECT_NE(slurp(scratch.file("e")).find("tonvex-render: stopped; 0 of 3 songs"),
                      std::string::npos)
                << slurp(scratch.file("e"));
        }
        // Removes the folder so that the next signal starts without one, as the first did.
        fs::remove_all(out);
    }
}

// A batch says what it did when all went well; an existing folder needs no trailing slash.
// A playlist is its songs, as in the player: each line a song, a line naming nothing said so.
TEST_F(RenderSets, APlaylistIsItsSongs) {
    const std::string list = work.file("list.m3u8");
    const std::string text = "#EXTM3U\ntone.spc\n" + spc + "\nmissing.spc\n";
    writeFile(list, std::vector<uint8_t>(text.begin(), text.end()));
    const std::string out = work.file("out") + "/";
    ProgramResult r = run({list, "-o", out, "--seconds", "0.2"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(
        r.err.find(list + ": line 4: " + work.file("missing.spc") + ": no such file or folder"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(filesIn(out).size(), 2u);
    const std::string one = "tone.spc\n";
    writeFile(list, std::vector<uint8_t>(one.begin(), one.end()));
    r = run({list, "-o", work.file("one.wav"), "--seconds", "0.2"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // A playlist of one song may be sent to a single file. Both files in the folder come from the
    // same tone, so the first will do for comparison.
    EXPECT_TRUE(readFile(work.file("one.wav")) == filesIn(out).begin()->second);
}

TEST_F(RenderSets, ABatchSummarisesSuccessToo) {
    fs::create_directory(work.file("out"));
    // The same file given twice counts as two songs and makes two output files.
    ProgramResult r = run({spc, spc, "-o", work.file("out"), "--seconds", "0.2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The expected text stops inside the elapsed time, because the rest changes from run to run.
    EXPECT_EQ(r.out.rfind("2 songs rendered to " + work.file("out") + " in 0:0", 0), 0u) << r.out;
    EXPECT_EQ(filesIn(work.file("out")).size(), 2u);
    r = run({spc, "-o", work.file("out"), "--seconds", "0.2", "-q"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.empty()) << r.out;
    // Its progress line counts the songs.
    r = runOnTerminal({kProgram, spc, spc, spc, "-o", work.file("bar") + "/", "--seconds", "2"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find("] 100%  3/3 songs"), std::string::npos) << r.err;
}

// Names keep the title's letters in any script and carry xid6's track number; songs of the same
// number and title are told apart by their files' names.
TEST_F(RenderSets, NamesKeepTheTitleAndTheTrackNumber) {
    // Writes the title over the tag's title field without a terminator. A title needs at least
    // four bytes to cover \"Tone\" and at most 32 to stay within the field. Track 0 means that no
    // xid6 block is added.
    const auto song = [](const std::string& title, uint16_t track) {
        std::vector<uint8_t> bytes = toneSpc();
        std::memcpy(&bytes[0x2E], title.data(), title.size());
        // xid6 item 0x12 holds the track number in its upper byte, so track 7 is stored as 0x0700.
        // The cast is needed because the shift yields an int, which braces would not narrow.
        if (track) appendXid6(bytes, {{0x12, 0, static_cast<uint16_t>(track << 8), {}}});
        return bytes;
    };
    writeFile(work.file("a.spc"), song("\x83\x65\x83\x58\x83\x67", 7)); // Shift-JIS
    writeFile(work.file("b.spc"), song("Caf\xE9 <live>", 0));           // Windows-1252
    writeFile(work.file("c.spc"), song("Same", 3));
    writeFile(work.file("d.spc"), song("Same", 3));
    // A long title in xid6, cut at 200 bytes between characters.
    std::vector<uint8_t> long_ = toneSpc();
    // The 199 letters and the three-byte character make 202 bytes, so a plain cut at 200 would
    // split that character. The whole character goes instead, leaving 199 bytes. Item 0x01 is the
    // song title and takes the place of \"Tone\" from the main tag.
    appendXid6(long_, {xid6Text(0x01, std::string(199, 'x') + "\xE3\x83\x86yyy")});
    writeFile(work.file("e.spc"), long_);
    const std::string out = work.file("out") + "/";
    const ProgramResult r =
        run({work.file("a.spc"), work.file("b.spc"), work.file("c.spc"), work.file("d.spc"),
             work.file("e.spc"), "-o", out, "--seconds", "0.1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> names;
    for (const auto& [name, bytes] : filesIn(out))
        names.push_back(name);
    // A track number replaces the place in the input: a.spc comes first but is named 07, while
    // b.spc and e.spc have none and take 02 and 05. c.spc and d.spc share number and title, so
    // their file names are added in brackets. Old encodings come out as UTF-8, so the byte E9
    // becomes C3 A9.
    EXPECT_EQ(names,
              (std::vector<std::string>{"02 Caf\xC3\xA9 _live.wav", "03 Same (c).wav",
                                        "03 Same (d).wav", "05 " + std::string(199, 'x') + ".wav",
                                        "07 \xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.wav"}));
}

// Real songs of the same title.
TEST_F(RenderSets, RepeatedTitlesTakeTheirFilesNames) {
    if (!fs::exists(kSpcDir)) GTEST_SKIP() << "no shared data at " << kSpcDir;
    const std::string out = work.file("out") + "/";
    const ProgramResult r =
        run({(kSpcDir / "xmsnes_spcecho_rroll.spc").string(),
             (kSpcDir / "xmsnes_spcecho_rrollecho.spc").string(),
             (kSpcDir / "xmsnes_ysato_01_forest.spc").string(), "-o", out, "--seconds", "0.2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> names;
    for (const auto& [name, bytes] : filesIn(out))
        names.push_back(name);
    // The first two songs have the same title, but their places in the input already make the
    // names differ, so no file name is added in brackets.
    EXPECT_EQ(names, (std::vector<std::string>{"01 Never Gonna Give You Up.wav",
                                               "02 Never Gonna Give You Up.wav", "03 Forest.wav"}));
}

// Archive member names read as UTF-8 under a UTF-8 locale, whatever the archive kind.
TEST_F(RenderSets, MemberNamesDecodeUnderTheUsersLocale) {
    const char* previous = std::setlocale(LC_CTYPE, nullptr);
    // Copied into a string because a later setlocale call may overwrite the text that the returned
    // pointer refers to.
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
    for (ArchiveKind kind : {ArchiveKind::Zip, ArchiveKind::SevenZip}) {
        SCOPED_TRACE(extensionOf(kind));
        const std::string archive = work.file(std::string("names") + extensionOf(kind));
        ASSERT_TRUE(writeArchive(archive, kind,
                                 {{"Caf\xC3\xA9.spc", toneSpc()},
                                  {"\xE3\x82\xBD\xE3\x83\xB3\xE3\x82\xB0.spc", toneSpc()}}));
        const ProgramResult r =
            runProgram({"/usr/bin/env", "LC_ALL=C.UTF-8", kProgram, "--info", archive},
                       scratch.path().string());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out,
                  "member: Caf\xC3\xA9.spc\nmember: \xE3\x82\xBD\xE3\x83\xB3\xE3\x82\xB0.spc\n")
            << r.err;
    }
    // The locale belongs to the whole process, so it is put back for the tests that run after this
    // one.
    std::setlocale(LC_CTYPE, saved.c_str());
}

} // namespace
