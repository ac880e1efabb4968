// SPDX-License-Identifier: MIT
// tonvex-render's exports as other programs read them: each format back through libsndfile (and
// sox where it reads the format) with its length, rate and tags; the format by extension or
// --format; Opus at its own rates; and no partial file when the disk fills up.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sndfile.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/engine.h"
#include "support/music_files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "tools/render.h"

using namespace tonvex;
using namespace tonvex::test;
namespace fs = std::filesystem;

namespace {

// Runs the real tonvex-render on a song, then reads its output back by other means: libsndfile,
// sox, the raw bytes, or the engine's own render. The fixture supplies the directories and starts
// the program, and readBack turns an exported file into plain values to compare. Most inputs are
// songs built in memory, so lengths and tags are known in advance. Tests that need the shared
// song, or root and a mount, skip themselves where those are not to be had. Exit code 1 is
// expected for a failed export and 2 for options that cannot be used together.
const std::string kProgram = TONVEX_RENDER_PROGRAM;
const fs::path kSpcDir = fs::path(TONVEX_SHARED_DIR) / "data" / "spc";

// What libsndfile finds in one file. `frames` is the length the library reports on opening,
// `decoded` the number of frames that really came out, so a file whose header and audio disagree
// shows up.
struct ReadBack {
    bool opened = false;
    int format = 0, channels = 0, rate = 0;
    sf_count_t frames = 0, decoded = 0;
    std::string title, album, artist, comment, date, track, copyright;
};

ReadBack readBack(const std::string& path) {
    ReadBack r;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    // `opened` stays false, which callers assert on before they look at the rest.
    if (!f) return r;
    r.opened = true;
    r.format = info.format;
    r.channels = info.channels;
    r.rate = info.samplerate;
    r.frames = info.frames;
    auto text = [f](int field) {
        const char* s = sf_get_string(f, field);
        // libsndfile gives null for a tag that is absent; the empty string lets tests compare it
        // like any other. The text is copied because the library owns it and the file is closed
        // before this function returns.
        return std::string(s ? s : "");
    };
    r.title = text(SF_STR_TITLE);
    r.album = text(SF_STR_ALBUM);
    r.artist = text(SF_STR_ARTIST);
    r.comment = text(SF_STR_COMMENT);
    r.date = text(SF_STR_DATE);
    r.track = text(SF_STR_TRACKNUMBER);
    r.copyright = text(SF_STR_COPYRIGHT);
    // sf_readf_short counts frames, not samples, so the buffer needs 4096 times the channel count.
    std::vector<short> block(4096 * static_cast<size_t>(info.channels));
    for (sf_count_t n; (n = sf_readf_short(f, block.data(), 4096)) > 0;)
        r.decoded += n;
    sf_close(f);
    return r;
}

// GoogleTest makes a new fixture for each test, so the directories start empty and no file passes
// from one test to another. `work` holds songs and exports; `scratch` holds the captured output,
// apart from the files under test.
class Export : public ::testing::Test {
  protected:
    ProgramResult run(std::vector<std::string> args) {
        args.insert(args.begin(), kProgram);
        return runProgram(args, scratch.path().string());
    }
    TempDir work, scratch;
};

TEST_F(Export, EachFormatReadsBackWithItsLengthRateAndTags) {
    const std::string song = (kSpcDir / "xmsnes_ysato_01_forest.spc").string();
    // runProgram would only report a failed render here, so the missing song is turned into a skip
    // first.
    if (!fs::exists(song)) GTEST_SKIP() << "no shared data at " << kSpcDir;
    struct Case {
        std::string name; // output file name
        std::vector<std::string> extra;
        int major, subtype, rate, channels;
        const char* soxEncoding; // nullptr where sox cannot read the format
    };
    // Cases without options pin the defaults: 16 bits and stereo at 32000 Hz, but 48000 Hz for
    // Opus. i.bin and l.bin have an extension that names no format, and j.ogg shows that --format
    // wins over the extension.
    const std::vector<Case> cases = {
        {"a.wav", {}, SF_FORMAT_WAV, SF_FORMAT_PCM_16, 32000, 2, "16-bit Signed Integer PCM"},
        {"b.wav",
         {"--bits", "8", "--channels", "1"},
         SF_FORMAT_WAV,
         SF_FORMAT_PCM_U8,
         32000,
         1,
         "8-bit Unsigned Integer PCM"},
        {"c.flac", {"--rate", "44100"}, SF_FORMAT_FLAC, SF_FORMAT_PCM_16, 44100, 2, "16-bit FLAC"},
        {"d.flac", {"--bits", "8"}, SF_FORMAT_FLAC, SF_FORMAT_PCM_S8, 32000, 2, "8-bit FLAC"},
        {"e.ogg", {}, SF_FORMAT_OGG, SF_FORMAT_VORBIS, 32000, 2, "Vorbis"},
        {"f.oga", {"--channels", "1"}, SF_FORMAT_OGG, SF_FORMAT_VORBIS, 32000, 1, "Vorbis"},
        {"g.opus", {}, SF_FORMAT_OGG, SF_FORMAT_OPUS, 48000, 2, nullptr},
        {"h.opus", {"--rate", "24000"}, SF_FORMAT_OGG, SF_FORMAT_OPUS, 24000, 2, nullptr},
        {"i.bin", {"--format", "flac"}, SF_FORMAT_FLAC, SF_FORMAT_PCM_16, 32000, 2, "16-bit FLAC"},
        {"k.mp3", {}, SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III, 32000, 2, nullptr},
        {"l.bin",
         {"--format", "mp3", "--rate", "44100", "--channels", "1"},
         SF_FORMAT_MPEG,
         SF_FORMAT_MPEG_LAYER_III,
         44100,
         1,
         nullptr},
        {"j.ogg",
         {"--format", "wav"},
         SF_FORMAT_WAV,
         SF_FORMAT_PCM_16,
         32000,
         2,
         "16-bit Signed Integer PCM"},
    };
    // When sox is not installed it cannot be started, the exit code is -1, and only the checks
    // that use it are left out.
    const bool haveSox =
        runProgram({"/usr/bin/sox", "--version"}, scratch.path().string()).exitCode == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = work.file(c.name);
        std::vector<std::string> args = {song, "-o", out, "--seconds", "1.5"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ProgramResult r = run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const ReadBack back = readBack(out);
        ASSERT_TRUE(back.opened);
        // libsndfile reports the container and the encoding as one number, so both are compared
        // together.
        EXPECT_EQ(back.format, c.major | c.subtype);
        EXPECT_EQ(back.rate, c.rate);
        EXPECT_EQ(back.channels, c.channels);
        EXPECT_EQ(back.title, "Forest");
        EXPECT_EQ(back.album, "Message for Peace");
        EXPECT_EQ(back.artist, "Yoshiaki Sato");
        // MP3 is checked apart, with a tolerance of two blocks: for 1.5 s at 32000 Hz, 48000
        // frames give or take 2304.
        if (c.major == SF_FORMAT_MPEG) {
            // The decoder's frames come in blocks of 1152 samples; ID3v1 keeps the year alone.
            EXPECT_NEAR(back.decoded, c.rate * 3 / 2, 1152 * 2);
            EXPECT_EQ(back.date, "2007");
            continue;
        }
        // The other formats must be exact to the frame: 1.5 s is 48000 frames at 32000 Hz and
        // 66150 at 44100 Hz. Both the announced and the decoded length have to agree.
        EXPECT_EQ(back.frames, c.rate * 3 / 2);
        EXPECT_EQ(back.decoded, c.rate * 3 / 2);
        EXPECT_EQ(back.date, "09/22/2007");
        if (!haveSox || !c.soxEncoding) continue;
        const ProgramResult sox = runProgram({"/usr/bin/sox", "--i", out}, scratch.path().string());
        EXPECT_EQ(sox.exitCode, 0) << sox.err;
        EXPECT_NE(sox.out.find("Sample Rate    : " + std::to_string(c.rate)), std::string::npos)
            << sox.out;
        // Matched with the equals sign and the unit, so that the number cannot be found inside a
        // longer one.
        EXPECT_NE(sox.out.find(" = " + std::to_string(c.rate * 3 / 2) + " samples"),
                  std::string::npos)
            << sox.out;
        EXPECT_NE(sox.out.find(c.soxEncoding), std::string::npos) << sox.out;
        if (c.major != SF_FORMAT_WAV) {
            // The text before the equals sign is left open, so the spelling of the field's name
            // does not matter, while the line break makes sure that the title ends there. WAV is
            // excepted from this check.
            EXPECT_NE(sox.out.find("=Forest\n"), std::string::npos) << sox.out;
        }
    }
}

// An untagged song's WAV is the canonical 44-byte header and the data (an odd chunk padded); a
// tagged one adds only a LIST/INFO chunk before the data.
// Tag text by the text rule, in every format, and the soundtrack's fields of xid6.
TEST_F(Export, TagTextAndTheSoundtracksFields) {
    const std::string song = work.file("ost.spc");
    writeFile(song, soundtrackSpc());
    // The UTF-8 form of the three characters that soundtrackSpc stores in Shift-JIS.
    const std::string japanese = "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88";
    const struct {
        const char* name;
        std::string title, track, copyright;
        bool vorbisComments; // with the disc and the organization
    } cases[] = {
        {"a.wav", japanese, "3", "1995 Tonvex Records", false},
        {"b.flac", japanese, "3", "1995 Tonvex Records", true},
        {"c.ogg", japanese, "3", "1995 Tonvex Records", true},
        {"e.opus", japanese, "3", "1995 Tonvex Records", true},
        {"d.mp3", "???", "3", "", false}, // ID3v1: Latin-1, and no copyright
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = work.file(c.name);
        const ProgramResult r = run({song, "-o", out, "--seconds", "0.5"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const ReadBack back = readBack(out);
        ASSERT_TRUE(back.opened);
        EXPECT_EQ(back.title, c.title);
        EXPECT_EQ(back.album, "Sound Test OST");
        EXPECT_EQ(back.track, c.track);
        EXPECT_EQ(back.copyright, c.copyright);
        // libsndfile reads neither back; they stand in the comment as written.
        const std::vector<uint8_t> bytes = readFile(out);
        // The search must succeed exactly where `vorbisComments` is set, so WAV and MP3 are also
        // checked for not holding these fields.
        for (const std::string field : {"DISCNUMBER=2", "ORGANIZATION=Tonvex Records"})
            EXPECT_EQ(std::search(bytes.begin(), bytes.end(), field.begin(), field.end()) !=
                          bytes.end(),
                      c.vorbisComments)
                << field;
        // The audio decodes whole after the comment grew.
        if (c.vorbisComments) {
            // Half a second, so 16000 frames at 32000 Hz and 24000 for Opus at 48000 Hz.
            EXPECT_EQ(back.decoded, back.rate / 2);
        }
    }
}

TEST_F(Export, WavLayoutIsTheCanonicalOnePlusTheTagsList) {
    std::vector<uint8_t> untagged = toneSpc();
    // $1B here says that the file has no tag, in place of the $1A that toneSpc writes; the title's
    // bytes are still in the song but must not be exported.
    untagged[0x23] = 0x1B;
    const std::string bare = work.file("bare.spc");
    writeFile(bare, untagged);
    const std::string out = work.file("bare.wav");
    // 0.0003 s at 10000 Hz is 3 frames, and with one byte each the data has an odd length, which
    // brings in the pad byte.
    ASSERT_EQ(run({bare, "-o", out, "--seconds", "0.0003", "--rate", "10000", "--bits", "8",
                   "--channels", "1"})
                  .exitCode,
              0);
    // The RIFF size is 40: the 48 bytes of the file without the first 8, pad byte included. The
    // data size is 3, without the pad. The rate and the bytes per second are both $2710, which is
    // 10000.
    const std::vector<uint8_t> expected = {
        'R', 'I', 'F', 'F', 40, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
        ' ', 16,  0,   0,   0,  1, 0,   1,   0,   0x10, 0x27, 0,   0,   0x10, 0x27,
        0,   0,   1,   0,   8,  0, 'd', 'a', 't', 'a',  3,    0,   0,   0};
    const std::vector<uint8_t> wav = readFile(out);
    ASSERT_EQ(wav.size(), 44u + 3 + 1);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), wav.begin()));
    EXPECT_EQ(wav.back(), 0);

    const std::string tone = work.file("tone.spc"), tagged = work.file("tagged.wav");
    writeFile(tone, toneSpc());
    ASSERT_EQ(run({tone, "-o", tagged, "--seconds", "0.0003", "--rate", "10000", "--bits", "8",
                   "--channels", "1"})
                  .exitCode,
              0);
    const std::vector<uint8_t> withTag = readFile(tagged);
    const std::string text(withTag.begin(), withTag.end());
    // The format chunk ends at 36, where the bare file has its data chunk. In the tagged file the
    // list's name is there, its size at 40 and its contents from 44.
    ASSERT_EQ(text.substr(36, 4), "LIST");
    EXPECT_EQ(text.substr(44, 8), std::string("INFOINAM"));
    EXPECT_NE(text.find("Tone"), std::string::npos);
    // Two bytes are enough for a list this short.
    const size_t listSize = withTag[40] | withTag[41] << 8;
    // The list adds its 8-byte header and its contents, and nothing else.
    EXPECT_EQ(withTag.size(), wav.size() + 8 + listSize);
    // From the data chunk's header on, both files must be the same, moved by 8 + listSize: offset
    // 36 becomes 44 + listSize.
    EXPECT_TRUE(std::equal(wav.begin() + 36, wav.end(), withTag.begin() + 44 + listSize));
}

// A WAV of many megabytes, with and without a tag, in both depths: its data is the engine's
// render byte for byte, and the room set aside for it lies inside the finished file.
TEST_F(Export, ALongWavHoldsTheRenderAndNoRoomPastItsEnd) {
    std::vector<uint8_t> untagged = toneSpc();
    untagged[0x23] = 0x1B;
    const std::string tagged = work.file("tone.spc"), bare = work.file("bare.spc");
    writeFile(tagged, toneSpc());
    writeFile(bare, untagged);
    for (const std::string& spc : {tagged, bare})
        for (const OutputFormat& format :
             {makeOutputFormat(44100, 16, 2, 1), makeOutputFormat(48000, 8, 2, 1)}) {
            SCOPED_TRACE(spc + " " + std::to_string(format.bitsPerSample));
            const std::string out = work.file("long.wav");
            // All rounds write the same long.wav, hence --overwrite.
            ASSERT_EQ(run({spc, "-o", out, "--overwrite", "--seconds", "19.99", "--rate",
                           std::to_string(format.sampleRate), "--bits",
                           std::to_string(format.bitsPerSample), "--channels",
                           std::to_string(format.channels)})
                          .exitCode,
                      0);
            Engine engine;
            // The reference: the same song, format and length rendered inside the test, without
            // the program or a file.
            const std::vector<uint8_t> pcm = renderFile(engine, spc, format, 19.99);
            const std::vector<uint8_t> wav = readFile(out);
            // 3 << 19 is 1572864 bytes. The 16-bit render has 3526236 and the 8-bit one 1919040,
            // so both are above it.
            ASSERT_GT(pcm.size(), size_t{3} << 19); // more than one write
            ASSERT_GE(wav.size(), pcm.size() + 44);
            // Counted back from the end of the file, leaving out a pad byte if there is one, so
            // the same sum works with and without a tag's list in front.
            const size_t data = wav.size() - pcm.size() - (pcm.size() & 1);
            // The chunk's name and size take the 8 bytes before the samples.
            EXPECT_EQ(std::string(wav.begin() + data - 8, wav.begin() + data - 4), "data");
            EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), wav.begin() + data));

            const int fd = ::open(out.c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            // Some filesystems allocate blocks only when data is written back; after this the
            // block count is settled.
            ASSERT_EQ(::fsync(fd), 0);
            struct stat st {};
            ASSERT_EQ(::fstat(fd, &st), 0);
            ::close(fd);
            const auto block = static_cast<uint64_t>(st.st_blksize);
            // st_blocks counts units of 512 bytes. The file may occupy its size rounded up to
            // whole blocks and no more: 5000 bytes with blocks of 4096 allow 8192, which is 16
            // units.
            EXPECT_LE(static_cast<uint64_t>(st.st_blocks) * 512,
                      (static_cast<uint64_t>(st.st_size) + block - 1) / block * block);
        }
}

TEST_F(Export, OpusTakesOnlyItsRatesAndStdoutOnlyWav) {
    const std::string spc = work.file("tone.spc");
    writeFile(spc, toneSpc());
    ProgramResult r = run({spc, "-o", work.file("x.opus"), "--rate", "44100"});
    // The rate is refused as a usage error, and the message has to list the rates that would do.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("8000, 12000, 16000, 24000 or 48000"), std::string::npos) << r.err;
    r = run({spc, "-o", "-", "--format", "flac", "--seconds", "0.1"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("standard output"), std::string::npos) << r.err;
    // A refused format must not leave even a header on standard output.
    EXPECT_TRUE(r.out.empty());
    // To standard output, the same bytes as to a file.
    r = run({spc, "-o", "-", "--seconds", "0.2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(run({spc, "-o", work.file("same.wav"), "--seconds", "0.2"}).exitCode, 0);
    const std::vector<uint8_t> file = readFile(work.file("same.wav"));
    // The captured output is binary, but slurp appends by length, so zero bytes in it survive the
    // comparison.
    EXPECT_TRUE(std::string(file.begin(), file.end()) == r.out);
    EXPECT_FALSE(fs::exists(scratch.file("-")));
    EXPECT_FALSE(fs::exists(work.file("-")));
    // A closed standard output is a failure, not a success that wrote nowhere.
    r = runProgram({"/bin/sh", "-c", "exec \"$0\" \"$1\" -o - --seconds 0.2 >&-", kProgram, spc},
                   scratch.path().string());
    // The shell closes descriptor 1 and then exec replaces it with the program, so this exit code
    // is the program's own and not the shell's.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "tonvex-render: standard output is closed\n");
}

// Each lossy format takes --quality: a better one is a larger file, and none is the default.
TEST_F(Export, QualityChangesTheLossyFormatsSize) {
    const std::string song = (kSpcDir / "xmsnes_ysato_01_forest.spc").string();
    if (!fs::exists(song)) GTEST_SKIP() << "no shared data at " << kSpcDir;
    for (const std::string extension : {".ogg", ".opus", ".mp3"}) {
        SCOPED_TRACE(extension);
        std::vector<uintmax_t> sizes;
        // The empty entry leaves --quality out, so the default is measured between the two ends of
        // the scale.
        for (const char* quality : {"1", "", "9"}) {
            const std::string out = work.file(std::string("q") + quality + extension);
            std::vector<std::string> args = {song, "-o", out, "--seconds", "15"};
            if (*quality) args.insert(args.end(), {"--quality", quality});
            ASSERT_EQ(run(args).exitCode, 0);
            sizes.push_back(fs::file_size(out));
        }
        // The comparisons are strict: a --quality that had no effect would give equal sizes and
        // fail.
        EXPECT_LT(sizes[0], sizes[1]);
        EXPECT_LT(sizes[1], sizes[2]);
    }
}

// A filesystem of 256 KB: every format fails with the disk's reason and leaves neither the
// output nor its temporary file, and an earlier file of that name is kept.
TEST_F(Export, AFullDiskLeavesNoPartialFile) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small filesystem needs root";
    TempDir small;
    // Mounted over the still empty directory, so whatever the exports write there counts against
    // the 256 KB.
    if (mount("tonvex-test", small.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    // Declared after `small` and therefore destroyed before it: the mount is gone by the time
    // TempDir removes the directory, also when an assertion leaves the test early.
    struct Unmount {
        std::string path;
        ~Unmount() { umount(path.c_str()); }
    } unmount{small.path().string()};
    // Noise, which no format compresses far.
    std::vector<uint8_t> noise = toneSpc();
    noise[0x10100 + 0x6C] = 0x3F; // FLG: echo off, the fastest noise clock
    // $10100 is where the DSP registers start in an SPC file; this bit switches voice 0 from its
    // sample to noise.
    noise[0x10100 + 0x3D] = 0x01; // NON: voice 0 plays noise
    const std::string spc = work.file("noise.spc");
    writeFile(spc, noise);
    for (const char* name : {"full.wav", "full.flac", "full.ogg", "full.opus", "full.mp3"}) {
        SCOPED_TRACE(name);
        const std::string out = small.file(name);
        // Far more than fits: as WAV, 600 s of 16-bit stereo at 32000 Hz are 76800000 bytes.
        const ProgramResult r = run({spc, "-o", out, "--seconds", "600"});
        EXPECT_EQ(r.exitCode, 1);
        // The message has to begin with the program and the output's own name, not that of a
        // temporary file.
        EXPECT_EQ(r.err.rfind("tonvex-render: " + out + ": ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
        // Checked after each format, so leftovers are blamed on the right one and the next starts
        // with a free disk. The listing is evaluated only on failure, when there is an entry to
        // name.
        EXPECT_TRUE(fs::is_empty(small.path())) << fs::directory_iterator(small.path())->path();
    }
    writeFile(small.file("kept.wav"), {'o', 'l', 'd'});
    // --overwrite permits replacing the old file, yet a run that fails must not have touched it.
    EXPECT_EQ(run({spc, "-o", small.file("kept.wav"), "--seconds", "600", "--overwrite"}).exitCode,
              1);
    // Compares the contents, as a file of that name alone could also be a truncated new one.
    EXPECT_TRUE(readFile(small.file("kept.wav")) == (std::vector<uint8_t>{'o', 'l', 'd'}));
}

} // namespace
