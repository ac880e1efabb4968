// SPDX-License-Identifier: MIT
// tonvex-render as a user runs it: arguments, errors and exit codes, the WAV it writes, and
// that a failed or interrupted run leaves no file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "render_fixture.h"
#include "support/archive_fixture.h"
#include "support/loop_songs.h"
#include "support/music_files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/wav_samples.h"
#include "tools/output_file.h"

using namespace tonvex::test;
namespace fs = std::filesystem;

namespace {

class RenderCli : public RenderTest {
  protected:
    // Files in the work directory other than the inputs.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(work.path()))
            if (entry.path().extension() != ".spc" && entry.path().extension() != ".dst")
                names.push_back(entry.path().filename().string());
        return names;
    }
};

TEST_F(RenderCli, BadArgumentsPrintTheUsageAndExit2) {
    const std::string out = work.file("out.wav");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {spc},
        {spc, "-o"},
        {spc, spc, "-o", out},
        {spc, "-o", out, "--rate", "999"},
        {spc, "-o", out, "--rate", "32k"},
        {spc, "-o", out, "--bits", "12"},
        {spc, "-o", out, "--channels", "3"},
        {spc, "-o", out, "--volume", "3"},
        {spc, "-o", out, "--seconds", "0"},
        {spc, "-o", out, "--seconds", "-1"},
        {spc, "-o", out, "--seconds", "1e3"},
        {spc, "-o", out, "--seconds", "inf"},
        {spc, "-o", out, "--seconds", "99999999"}, // more than a WAV file can hold
        {spc, "-o", work.file("out.flac"), "--seconds", "999999999999"}, // days of FLAC
        {spc, "-o", out, "--loud"},
        {spc, "-o", out, "--mute", "9"},
        {spc, "-o", out, "--mute", "1,,2"},
        {spc, "-o", out, "--solo", "0"},
        {spc, "-o", out, "--mute", "1", "--solo", "2"},
        {spc, "-o", out, "--record-dst", out},
        {spc, "-o", spc},
        {spc, "-o", out, "--record-dst", spc},
        {"--info", spc, "-o", out},
        {"--info"},
        {spc, "-o", out, "--model", "hardware"},
        {spc, "-o", out, "--model", "console", "--record-dst", work.file("out.dst")},
    };
    for (const auto& args : cases) {
        std::string line;
        for (const auto& a : args)
            line += a + " ";
        SCOPED_TRACE(line);
        const ProgramResult r = run(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("usage: tonvex-render INPUT -o OUTPUT.wav"), std::string::npos);
        EXPECT_TRUE(r.out.empty());
    }
    EXPECT_TRUE(leftovers().empty());
    EXPECT_TRUE(readFile(spc) == toneSpc());
}

bool silent(const std::vector<uint8_t>& pcm) {
    return std::all_of(pcm.begin(), pcm.end(), [](uint8_t b) { return b == 0; });
}

// The tone is voice 1 alone: muting it leaves silence, a solo of it changes nothing, and a
// batch's runs take the choice along.
TEST_F(RenderCli, MuteAndSoloLeaveVoicesOutOfTheMix) {
    const auto pcm = [&](std::vector<std::string> extra) {
        const std::string out = work.file("voices.wav");
        std::vector<std::string> args = {spc, "-o", out, "--seconds", "1"};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(run(args).exitCode, 0);
        const std::vector<uint8_t> samples = wavSamples(readFile(out));
        fs::remove(out);
        return samples;
    };
    const std::vector<uint8_t> all = pcm({});
    ASSERT_FALSE(all.empty());
    EXPECT_FALSE(silent(all));
    EXPECT_EQ(pcm({"--solo", "1"}), all);
    EXPECT_EQ(pcm({"--mute", "2,3,4,5,6,7,8"}), all);
    const std::vector<uint8_t> muted = pcm({"--mute", "1"});
    ASSERT_EQ(muted.size(), all.size());
    EXPECT_TRUE(silent(muted));
    EXPECT_EQ(pcm({"--solo=2"}), muted);

    const std::string dir = work.file("set") + "/";
    ASSERT_EQ(run({spc, "-o", dir, "--seconds", "1", "--mute", "1", "-j", "2"}).exitCode, 0);
    int songs = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::vector<uint8_t> samples = wavSamples(readFile(entry.path().string()));
        EXPECT_EQ(samples.size(), all.size()) << entry.path();
        EXPECT_TRUE(silent(samples)) << entry.path();
        ++songs;
    }
    EXPECT_EQ(songs, 1);
}

// --model picks the sound model: design (the default) or console, whose tone is another of
// the same length; a batch's runs take the choice along, and muting works in both.
TEST_F(RenderCli, ModelChoosesHowTheMusicIsMade) {
    const auto pcm = [&](std::vector<std::string> extra, const std::string& out) {
        std::vector<std::string> args = {spc, "-o", out, "--seconds", "1"};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(run(args).exitCode, 0);
        const std::vector<uint8_t> samples = wavSamples(
            readFile(fs::is_directory(out) ? fs::directory_iterator(out)->path().string() : out));
        fs::remove_all(out);
        return samples;
    };
    const std::string out = work.file("model.wav");
    const std::vector<uint8_t> design = pcm({}, out);
    EXPECT_EQ(pcm({"--model", "design"}, out), design);
    const std::vector<uint8_t> console = pcm({"--model", "console"}, out);
    ASSERT_EQ(console.size(), design.size());
    EXPECT_FALSE(silent(console));
    EXPECT_NE(console, design);
    EXPECT_TRUE(silent(pcm({"--model", "console", "--mute", "1"}, out)));
    EXPECT_EQ(pcm({"--model", "console", "-j", "2"}, work.file("set") + "/"), console);
}

TEST_F(RenderCli, FilesThatCannotBeLoadedOrWrittenExit1) {
    // Our line with the file and the reason, then "Unable to load SPC file :".
    const std::string missing = work.file("missing.spc"), pipe = work.file("pipe.spc");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0); // never opened for reading: no writer comes
    // Not music: nothing, a picture, a text, a stream's magic alone (sets, lists: below).
    const std::string empty = work.file("empty.spc"), png = work.file("cover.png"),
                      text = work.file("README.md"), magic = work.file("magic.dst");
    writeFile(empty, {});
    writeFile(png, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
    writeFile(text, {'#', ' ', 'h', 'i', '\n'});
    writeFile(magic, {'D', 'S', 'P', 'S'});
    const std::string notMusic = "not an SPC or DSP stream file";
    const std::vector<std::pair<std::vector<std::string>, std::string>> unloadable = {
        {{missing, "-o", work.file("out.wav")}, "No such file or directory"},
        {{"--info", missing}, "No such file or directory"},
        {{pipe, "-o", work.file("out.wav")}, "not a regular file"},
        {{"--info", pipe}, "not a regular file"},
        {{empty, "-o", work.file("out.wav")}, "empty file"},
        {{"--info", "--json", empty}, "empty file"},
        {{png, "-o", work.file("out.wav")}, notMusic},
        {{"--info", png}, notMusic},
        {{text, "-o", work.file("out.wav")}, notMusic},
        {{magic, "-o", work.file("out.wav")},
         "a DSP stream file too short for its RAM and DSP images"},
        {{"--info", magic}, "a DSP stream file too short for its RAM and DSP images"},
    };
    for (const auto& [args, reason] : unloadable) {
        const ProgramResult r = run(args);
        EXPECT_EQ(r.exitCode, 1);
        const std::string& input = args[0] == "--info" ? args.back() : args[0];
        EXPECT_EQ(r.err.rfind("tonvex-render: " + input + ": " + reason, 0), 0u) << r.err;
        EXPECT_TRUE(r.err.ends_with("\nUnable to load SPC file :\n" + input + "\n")) << r.err;
    }
    for (const std::string& path : {pipe, empty, png, text, magic})
        fs::remove(path);
    // A folder without music files, to one file or to a folder.
    fs::create_directory(work.file("empty"));
    for (const std::string& output : {work.file("out.wav"), work.file("songs") + "/"}) {
        const ProgramResult none = run({work.file("empty"), "-o", output});
        EXPECT_EQ(none.exitCode, 1) << output;
        EXPECT_EQ(none.err, "tonvex-render: " + work.file("empty") + ": no music files\n");
    }
    fs::remove(work.file("empty"));
    fs::remove(work.file("songs"));
    // Unwritable outputs: a directory that does not exist, and a directory in the way.
    const std::string noDirectory = work.file("nowhere/out.wav");
    ProgramResult r = run({spc, "-o", noDirectory, "--seconds", "0.1"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(noDirectory), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
    fs::create_directory(work.file("taken.dst"));
    r = run({spc, "-o", work.file("c.wav"), "--seconds", "0.1", "--record-dst",
             work.file("taken.dst")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("taken.dst: cannot write: is a folder"), std::string::npos) << r.err;
    fs::remove(work.file("taken.dst"));
    // What is not a regular file stays what it is (as root, "-o /dev/null" replaced the device).
    const std::string fifo = work.file("fifo.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{spc, "-o", fifo, "--seconds", "0.1"},
          {spc, "-o", work.file("c.wav"), "--seconds", "0.1", "--record-dst", fifo}}) {
        r = run(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(fifo + ": cannot write: not a regular file"), std::string::npos)
            << r.err;
        EXPECT_TRUE(fs::is_fifo(fifo));
    }
    fs::remove(fifo);
    // A DSP stream cannot be recorded from.
    const std::string stream = work.file("made.dst");
    ASSERT_EQ(
        run({spc, "-o", work.file("a.wav"), "--seconds", "0.1", "--record-dst", stream}).exitCode,
        0);
    r = run({stream, "-o", work.file("b.wav"), "--record-dst", work.file("again.dst")});
    EXPECT_EQ(r.exitCode, 2);
    fs::remove(work.file("a.wav"));
    EXPECT_TRUE(leftovers().empty());
}

// A day of audio at a low rate: long enough for any signal to land mid-render.
const std::vector<std::string> kLongRender = {"--seconds",  "86400", "--rate", "8000",
                                              "--channels", "1",     "--bits", "8"};

// Every signal that ends the renderer, the uncatchable one too, leaves neither file.
TEST_F(RenderCli, InterruptedRunLeavesNoFile) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        const std::string out = work.file("long.wav"), dst = work.file("long.dst");
        std::vector<std::string> args = {kProgram, spc, "-o", out, "--record-dst", dst};
        args.insert(args.end(), kLongRender.begin(), kLongRender.end());
        const pid_t pid = startProgram(args, scratch.file("o"), scratch.file("e"));
        ASSERT_GT(pid, 0);
        // Wait until the audio file is open, so that the signal lands mid-render.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (openFilesIn(pid, work.path().string()) == 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_GT(openFilesIn(pid, work.path().string()), 0u);
        kill(pid, signal);
        ProgramResult r;
        finishProgram(pid, r);
        EXPECT_EQ(r.signal, signal);
        EXPECT_TRUE(leftovers().empty()) << leftovers()[0];
        EXPECT_FALSE(fs::exists(dst));
    }
}

// Where a WAV file's samples start: after its "data" chunk header, the chunks before it (the
// tag's LIST chunk) skipped; 0 when there is none.
size_t wavDataOffset(const std::vector<uint8_t>& wav) {
    for (size_t at = 12; at + 8 <= wav.size();) {
        const uint32_t size = wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 |
                              static_cast<uint32_t>(wav[at + 7]) << 24;
        if (std::memcmp(&wav[at], "data", 4) == 0) return at + 8;
        at += 8 + size + size % 2;
    }
    return 0;
}

bool havePython() {
    TempDir scratch;
    return runProgram({"/usr/bin/env", "python3", "-c", "import wave"}, scratch.path().string())
               .exitCode == 0;
}

// Python's wave module reads back what the header says, for every format.
TEST_F(RenderCli, WavHeadersAreValidForEveryFormat) {
    if (!havePython()) GTEST_SKIP() << "python3 is not installed";
    std::vector<std::string> check = {
        "/usr/bin/env", "python3", "-c",
        "import sys, wave\n"
        "for name in sys.argv[1:]:\n"
        "    w = wave.open(name)\n"
        "    print(w.getnchannels(), w.getsampwidth() * 8, w.getframerate(),"
        " w.getnframes(), len(w.readframes(w.getnframes())))"};
    std::string expected;
    for (const char* bits : {"8", "16"})
        for (const char* channels : {"1", "2"})
            for (const char* rate : {"8000", "32000", "44100", "23900"}) {
                const std::string out =
                    work.file(std::string(bits) + "-" + channels + "-" + rate + ".wav");
                const ProgramResult r = run({spc, "-o", out, "--seconds", "0.3", "--bits", bits,
                                             "--channels", channels, "--rate", rate});
                ASSERT_EQ(r.exitCode, 0) << out << ": " << r.err;
                EXPECT_TRUE(r.err.empty()) << "progress is shown only on a terminal";
                check.push_back(out);
                const long frames = std::lround(0.3 * std::stol(rate));
                const long bytes = frames * std::stol(channels) * std::stol(bits) / 8;
                expected += std::string(channels) + " " + bits + " " + rate + " " +
                            std::to_string(frames) + " " + std::to_string(bytes) + "\n";
            }
    // One 8-bit mono frame: an odd data chunk, padded to an even size.
    const std::string odd = work.file("odd.wav");
    ASSERT_EQ(run({spc, "-o", odd, "--seconds", "0.0001", "--rate", "10000", "--bits", "8",
                   "--channels", "1"})
                  .exitCode,
              0);
    const std::vector<uint8_t> oddBytes = readFile(odd);
    EXPECT_EQ(oddBytes.size(), wavDataOffset(oddBytes) + 2);
    check.push_back(odd);
    expected += "1 8 10000 1 1\n";
    const ProgramResult py = runProgram(check, scratch.path().string());
    ASSERT_EQ(py.exitCode, 0) << py.err;
    EXPECT_EQ(py.out, expected);
}

// Length from the tag with a linear fade; a stream without --seconds plays 180 s.
TEST_F(RenderCli, LengthComesFromTheTagThenTheDefault) {
    const std::string tagged = work.file("tagged.spc");
    writeFile(tagged, toneSpc("2", "500"));
    const std::string out = work.file("tagged.wav");
    ASSERT_EQ(run({tagged, "-o", out, "--rate", "8000", "--channels", "1"}).exitCode, 0);
    const std::vector<uint8_t> wav = readFile(out);
    const size_t data = wavDataOffset(wav);
    ASSERT_EQ(wav.size(), data + 2 * 20000);
    auto sample = [&wav, data](size_t frame) {
        return static_cast<int16_t>(wav[data + 2 * frame] | wav[data + 1 + 2 * frame] << 8);
    };
    const int16_t steady = sample(15000);
    EXPECT_GT(steady, 1000);
    EXPECT_EQ(sample(16000), steady);                 // the fade starts after 2 s
    EXPECT_NEAR(sample(18000), steady / 2, 2);        // halfway through 500 ms
    EXPECT_NEAR(sample(19999), 0, steady / 1000 + 1); // and ends at silence

    const std::string stream = work.file("tone.dst");
    ASSERT_EQ(
        run({spc, "-o", work.file("x.wav"), "--seconds", "0.05", "--record-dst", stream}).exitCode,
        0);
    ASSERT_EQ(
        run({stream, "-o", out, "--rate", "4000", "--channels", "1", "--bits", "8", "--overwrite"})
            .exitCode,
        0);
    EXPECT_EQ(fs::file_size(out), 44u + 180 * 4000);
    const ProgramResult info = run({"--info", stream});
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_EQ(info.out, "tag: none\n");
}

// On a terminal, a progress bar on stderr that ends at 100%.
TEST_F(RenderCli, ProgressBarOnATerminal) {
    const ProgramResult r =
        runOnTerminal({kProgram, spc, "-o", work.file("bar.wav"), "--seconds", "3"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find("] 100%"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find('\r'), std::string::npos);
}

} // namespace

namespace {

// One line when done, on stdout (on stderr when the audio is on stdout); -q: none.
TEST_F(RenderCli, ASingleRenderSaysWhatItDid) {
    const std::string flac = work.file("tone.flac");
    ProgramResult r = run({spc, "-o", flac, "--seconds", "68"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, spc + " -> " + flac + ": 1:08, FLAC 32000 Hz 16-bit stereo\n");
    EXPECT_TRUE(r.err.empty()) << r.err;
    r = run({spc, "-o", work.file("tone.ogg"), "--seconds", "0.5", "--channels", "1"});
    EXPECT_EQ(r.out, spc + " -> " + work.file("tone.ogg") +
                         ": 0:01, Ogg Vorbis 32000 Hz mono, quality 6\n");
    r = run({spc, "-o", "-", "--seconds", "0.5", "--rate", "44100", "--bits", "8"});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.rfind("RIFF", 0), 0u);
    EXPECT_EQ(r.err, spc + " -> -: 0:01, WAV 44100 Hz 8-bit stereo\n");
    for (const char* quiet : {"-q", "--quiet"}) {
        r = run({spc, "-o", flac, "--seconds", "0.5", quiet, "--overwrite"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.out.empty() && r.err.empty()) << r.out << r.err;
    }
}

// However a path is written (./x, a link, a hard link), an output never replaces an input or
// the other output.
TEST_F(RenderCli, OutputsNeverReplaceInputsOrEachOther) {
    ASSERT_EQ(::symlink(spc.c_str(), work.file("link.spc").c_str()), 0);
    ASSERT_EQ(::link(spc.c_str(), work.file("hard.spc").c_str()), 0);
    const std::string here = work.path().string();
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{spc, "-o", "x.wav", "--record-dst", "./x.wav"},
         "the audio file and the DSP stream need different names"},
        {{spc, "-o", here + "/sub/../x.wav", "--record-dst", here + "/x.wav"},
         "the audio file and the DSP stream need different names"},
        {{spc, "-o", work.file("link.spc"), "--format", "wav"},
         "an output file would replace the input " + spc},
        {{spc, "-o", work.file("hard.spc"), "--format", "wav"},
         "an output file would replace the input " + spc},
        {{work.file("link.spc"), "-o", "x.wav", "--record-dst", "./tone.spc"},
         "an output file would replace the input " + work.file("link.spc")},
    };
    fs::create_directory(work.file("sub"));
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(args[2] + " " + args.back());
        // Run in the work folder, where the relative paths point.
        std::vector<std::string> inWork = {"/bin/sh", "-c", "cd \"$1\" && shift && exec \"$@\"",
                                           "sh",      here, kProgram};
        inWork.insert(inWork.end(), args.begin(), args.end());
        const ProgramResult r = runProgram(inWork, scratch.path().string());
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "tonvex-render: " + message);
    }
    EXPECT_TRUE(readFile(spc) == toneSpc());
    EXPECT_TRUE(readFile(work.file("hard.spc")) == toneSpc());
    EXPECT_FALSE(fs::exists(work.file("x.wav")));
}

// What the user had stays unless --overwrite is given: a single output (audio or stream) is
// refused before anything is rendered, a batch's song takes a free name beside the file.
TEST_F(RenderCli, ExistingFilesAreKeptUnlessOverwriteIsGiven) {
    const std::vector<uint8_t> mine = {'m', 'i', 'n', 'e'};
    const std::string wav = work.file("mine.wav"), dst = work.file("mine.dst");
    writeFile(wav, mine);
    writeFile(dst, mine);
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
        {{spc, "-o", wav}, wav},
        {{spc, "-o", work.file("new.wav"), "--record-dst", dst}, dst},
    };
    for (const auto& [args, name] : refused) {
        const ProgramResult r = run(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
                  "tonvex-render: " + name + ": exists already; --overwrite replaces it");
    }
    EXPECT_TRUE(readFile(wav) == mine && readFile(dst) == mine);
    EXPECT_FALSE(fs::exists(work.file("new.wav")));
    ASSERT_EQ(run({spc, "-o", wav, "--seconds", "0.2", "--overwrite"}).exitCode, 0);
    EXPECT_GT(readFile(wav).size(), 44u);

    // The batch's own names come first ("01 Tone (2)" for the second song of track 1), then
    // the free ones.
    std::vector<uint8_t> track = toneSpc();
    appendXid6(track, {{0x12, 0, 1 << 8, {}}});
    writeFile(spc, track);
    const std::string out = work.file("out");
    ASSERT_EQ(run({spc, "-o", out + "/", "--seconds", "0.2"}).exitCode, 0);
    const std::string first = fs::directory_iterator(out)->path().string();
    const std::string stem = first.substr(0, first.size() - 4);
    writeFile(first, mine);
    writeFile(stem + " (3).wav", mine);
    const ProgramResult r = run({spc, spc, "-o", out, "--seconds", "0.2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find(first + " exists already; this song goes to " + stem + " (4).wav"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(readFile(first) == mine && readFile(stem + " (3).wav") == mine);
    EXPECT_TRUE(fs::exists(stem + " (2).wav") && fs::exists(stem + " (4).wav"));
    ASSERT_EQ(run({spc, "-o", out, "--seconds", "0.2", "--overwrite"}).exitCode, 0);
    EXPECT_FALSE(readFile(first) == mine);
}

// A file that appears at the destination while the song is written is kept; the new one goes.
TEST_F(RenderCli, AFileMadeMeanwhileIsNotReplaced) {
    const std::string path = work.file("late.wav");
    tonvex::OutputFile file;
    file.setExisting(tonvex::Existing::Keep);
    ASSERT_TRUE(file.open(path));
    ASSERT_TRUE(file.write("new", 3));
    writeFile(path, {'m', 'i', 'n', 'e'});
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.error(), path + ": exists already; --overwrite replaces it");
    EXPECT_TRUE(readFile(path) == std::vector<uint8_t>({'m', 'i', 'n', 'e'}));
    EXPECT_EQ(leftovers(), std::vector<std::string>{"late.wav"});
}

// A file that does not start with the header text plays all the same, with one warning.
TEST_F(RenderCli, ARawImageWarnsOnce) {
    std::vector<uint8_t> raw = toneSpc();
    std::fill(raw.begin(), raw.begin() + 0x21, 0);
    writeFile(work.file("raw.spc"), raw);
    const std::string warning =
        "tonvex-render: " + work.file("raw.spc") + ": no SPC header; loaded as a raw image\n";
    ProgramResult r = run({work.file("raw.spc"), "-o", work.file("raw.wav"), "--seconds", "0.2"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, warning);
    EXPECT_FALSE(silent(wavSamples(readFile(work.file("raw.wav")))));
    fs::create_directory(work.file("set")); // an existing folder needs no trailing slash
    r = run({work.file("raw.spc"), spc, "-o", work.file("set"), "--seconds", "0.2", "-q"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, warning);
    r = run({spc, "-o", work.file("plain.wav"), "--seconds", "0.2"});
    EXPECT_TRUE(r.err.empty()) << r.err;
}

// Tag text cannot drive the terminal: C0 and C1 controls and DEL are shown escaped, in the
// lines and in the JSON, while real UTF-8 stays as it is.
// --info reads tag text by the text rule or --tag-encoding, shows xid6's soundtrack fields, and
// marks a length that no tag gives.
TEST_F(RenderCli, InfoShowsXid6AndTheGuessedLength) {
    writeFile(work.file("ost.spc"), soundtrackSpc());
    writeFile(work.file("tone.spc"), toneSpc());
    const std::string japanese = "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88";
    const struct {
        std::vector<std::string> args;
        nlohmann::json expected; // fields of "tag"
    } cases[] = {
        {{work.file("ost.spc")},
         {{"song", japanese},
          {"length_s", 40},
          {"length_guessed", false},
          {"fade_ms", 3000},
          {"official_title", "Sound Test OST"},
          {"disc", 2},
          {"track", "3b"},
          {"track_number", 3},
          {"publisher", "Tonvex Records"},
          {"copyright_year", 1995},
          {"intro_s", 20},
          {"loop_s", 10},
          {"loop_count", 2}}},
        {{work.file("ost.spc"), "--tag-encoding", "windows-1252"},
         {{"song", "\xC6\x92"
                   "e\xC6\x92X\xC6\x92g"}}},
        {{work.file("tone.spc")}, {{"length_s", 180}, {"length_guessed", true}}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--info", "--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult r = run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const nlohmann::json tag = nlohmann::json::parse(r.out)["tag"];
        for (const auto& [key, value] : c.expected.items())
            EXPECT_EQ(tag[key], value) << key << "\n" << r.out;
    }
    const ProgramResult text = run({"--info", work.file("tone.spc")});
    EXPECT_NE(text.out.find("length: 180 s?\n"), std::string::npos) << text.out;
    const ProgramResult bad = run({"--info", work.file("tone.spc"), "--tag-encoding", "latin9"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("--tag-encoding"), std::string::npos) << bad.err;
}

TEST_F(RenderCli, InfoPrintsTagTextSafely) {
    std::vector<uint8_t> hostile = toneSpc();
    const std::string song = "\xC2\x9B"
                             "2J\x1B]0;x\x07\x7F"
                             "Caf\xC3\xA9";
    std::fill(hostile.begin() + 0x2E, hostile.begin() + 0x4E, 0);
    std::copy(song.begin(), song.end(), hostile.begin() + 0x2E);
    writeFile(work.file("hostile.spc"), hostile);
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "text");
        std::vector<std::string> args = {"--info", work.file("hostile.spc")};
        if (json) args.insert(args.begin(), "--json");
        const ProgramResult r = run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        for (const char c : {'\x9B', '\x1B', '\x07', '\x7F'})
            EXPECT_EQ(r.out.find(c), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Caf\xC3\xA9"), std::string::npos) << r.out;
        // Each control character reads as U+FFFD, in both forms.
        const std::string shown = "\xEF\xBF\xBD"
                                  "2J\xEF\xBF\xBD]0;x\xEF\xBF\xBD\xEF\xBF\xBD"
                                  "Caf\xC3\xA9";
        if (json) {
            EXPECT_EQ(nlohmann::json::parse(r.out)["tag"]["song"], shown);
        } else {
            EXPECT_NE(r.out.find("song: " + shown + "\n"), std::string::npos) << r.out;
        }
    }
}

// --detect-loop reports beside the tag what the finder measured (a loop, an end, or why
// neither), and --loops plays by it.
TEST_F(RenderCli, ReportsAndPlaysTheLoopItMeasures) {
    LoopSongPlan plan;
    plan.intro = {{1, 1, 0x0900, 50}, {1, 1, 0x0C00, 50}};
    for (uint16_t pitch : {0x1000, 0x1400, 0x1800, 0x1300, 0x0C00})
        plan.loop.push_back({0, 0, pitch, 40});
    writeFile(work.file("loops.spc"), loopSongSpc(plan));
    plan.ends = true;
    writeFile(work.file("ends.spc"), loopSongSpc(plan));
    writeFile(work.file("tone.spc"), toneSpc());

    ProgramResult r = run({"--info", "--json", "--detect-loop", work.file("loops.spc")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto loop = nlohmann::json::parse(r.out)["loop"];
    EXPECT_EQ(loop["loops"], true);
    EXPECT_NEAR(loop["intro_s"].get<double>(), plan.introSeconds(), 0.1);
    EXPECT_NEAR(loop["length_s"].get<double>(), plan.loopSeconds(), 0.002);
    EXPECT_TRUE(loop["ends_s"].is_null());
    EXPECT_GT(loop["confidence"].get<double>(), 0.5);
    r = run({"--info", "--detect-loop", work.file("loops.spc")});
    EXPECT_NE(r.out.find("\nloop: intro 0:01.0, loop 0:02.0\n"), std::string::npos) << r.out;

    r = run({"--info", "--json", "--detect-loop", "--model", "console", work.file("ends.spc")});
    loop = nlohmann::json::parse(r.out)["loop"];
    EXPECT_EQ(loop["loops"], false);
    EXPECT_TRUE(loop["length_s"].is_null());
    EXPECT_NEAR(loop["ends_s"].get<double>(), plan.introSeconds() + plan.loopSeconds(), 0.1);

    r = run({"--info", "--json", "--detect-loop", work.file("tone.spc")});
    loop = nlohmann::json::parse(r.out)["loop"];
    EXPECT_EQ(loop["loops"], false);
    EXPECT_TRUE(loop["ends_s"].is_null());
    EXPECT_EQ(loop["confidence"], 0);
    EXPECT_EQ(loop["unknown"], "silent"); // a held DC
    // --loops: the intro and N passes, then the 10 s fade of a song without a tag; a song that
    // ends plays to its end.
    struct Length {
        const char* file;
        const char* loops;
        double seconds;
    };
    const double ending = plan.introSeconds() + plan.loopSeconds();
    for (const Length& l :
         {Length{"loops.spc", "2", ending + plan.loopSeconds() + 10},
          Length{"loops.spc", "1", ending + 10}, Length{"ends.spc", "3", ending}}) {
        SCOPED_TRACE(std::string(l.file) + " --loops " + l.loops);
        r = run({work.file(l.file), "-o", work.file("out.wav"), "--loops", l.loops, "--channels",
                 "1", "-q", "--overwrite"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const double seconds = wavSamples(readFile(work.file("out.wav"))).size() / 2 / 32000.0;
        EXPECT_NEAR(seconds, l.seconds, 0.1);
    }
    EXPECT_EQ(
        run({work.file("loops.spc"), "-o", work.file("x.wav"), "--loops", "2", "--seconds", "3"})
            .exitCode,
        2);
    EXPECT_EQ(run({work.file("loops.spc"), "-o", work.file("x.wav"), "--loops", "10"}).exitCode, 2);
    // An archive's members, each measured.
    ASSERT_TRUE(writeArchive(
        work.file("set.zip"), ArchiveKind::Zip,
        {{"a.spc", readFile(work.file("loops.spc"))}, {"b.spc", readFile(work.file("ends.spc"))}}));
    r = run({"--info", "--json", "--detect-loop", work.file("set.zip")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto members = nlohmann::json::parse(r.out)["members"];
    ASSERT_EQ(members.size(), 2u);
    EXPECT_NEAR(members[0]["loop"]["length_s"].get<double>(), plan.loopSeconds(), 0.002);
    EXPECT_NEAR(members[1]["loop"]["ends_s"].get<double>(), ending, 0.1);
    r = run({"--info", "--detect-loop", work.file("set.zip")});
    EXPECT_NE(
        r.out.find("member: a.spc\nloop: intro 0:01.0, loop 0:02.0\nmember: b.spc\nloop: ends"),
        std::string::npos)
        << r.out;
    // Without --info it has nothing to add to.
    EXPECT_EQ(run({"--detect-loop", work.file("tone.spc"), "-o", work.file("x.wav")}).exitCode, 2);
}

} // namespace
