// SPDX-License-Identifier: MIT
// libtonvex through its installed headers: what it renders is what tonvex-render writes, and
// bad calls get a result instead of a crash.
#include <tonvex/tonvex.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/loop_songs.h"
#include "support/music_files.h"
#include "support/output_formats.h"
#include "support/temp_dir.h"
#include "support/wav_samples.h"

using namespace tonvex;
using namespace tonvex::test;

namespace {

// Opens songs through the Song wrapper, renders them to PCM in blocks and compares the bytes,
// either with what the render program produces for the same settings or with a second render by
// the library. Most tests set an end first, because renderAll goes on until render returns 0
// frames. A comparison holds only if both sides use the same format, end and fade. The last tests
// turn to failures: invalid arguments to the C functions and bytes that are no proper song.
const std::string kDemoSpc = TONVEX_SOURCE_DIR "/examples/demo.spc";
const std::string kDemoDst = TONVEX_SOURCE_DIR "/examples/demo.dst";

// Turns a format into the renderer's options, so that both sides render alike. The volume is a
// factor there and a power of two here: exponent 3 becomes "--volume 8".
std::vector<std::string> formatArguments(const SongFormat& f) {
    std::vector<std::string> args{"--rate",     std::to_string(f.sampleRate),
                                  "--bits",     std::to_string(f.bitsPerSample),
                                  "--channels", std::to_string(f.channels),
                                  "--volume",   std::to_string(1u << f.volumeExponent)};
    // The other model is not spelled out, so those comparisons also rely on the renderer's default
    // being the same.
    if (f.soundModel == TONVEX_MODEL_CONSOLE) args.insert(args.end(), {"--model", "console"});
    return args;
}

// Everything the song renders, `chunkFrames` at a time, up to `limit` frames.
std::vector<uint8_t> renderAll(Song& song, size_t chunkFrames,
                               uint64_t limit = std::numeric_limits<uint64_t>::max()) {
    // The block holds whole frames in the song's own format; at 16-bit stereo 1237 frames take
    // 4948 bytes.
    std::vector<uint8_t> pcm, block(chunkFrames * song.format().bytesPerFrame());
    // The limit is checked between blocks, so the result can run past it by less than one block: a
    // limit of 1000 with blocks of 300 gives 1200 frames.
    for (uint64_t done = 0; done < limit;) {
        const size_t frames = song.render(block);
        if (frames == 0) break;
        // The last block may be filled only in part; copying all of it would append stale bytes
        // from the block before.
        pcm.insert(pcm.end(), block.begin(),
                   block.begin() + frames * song.format().bytesPerFrame());
        done += frames;
    }
    return pcm;
}

struct Case {
    const char* name;
    SongFormat format;
};
// The numbers are rate, bits, channels and volume exponent, so x2 is exponent 1 and x8 is exponent
// 3.
const Case kFormats[] = {
    {"32000 Hz 16-bit stereo x2", {32000, 16, 2, 1}},
    {"44100 Hz 8-bit mono x1", {44100, 8, 1, 0}},
    {"48000 Hz 16-bit stereo x8", {48000, 16, 2, 3}},
    {"22050 Hz 16-bit stereo x2", {22050, 16, 2, 1}},
};

class LibraryFormats : public testing::TestWithParam<Case> {};

// The whole song by the tag rule (play, then fade), in odd-sized pieces.
TEST_P(LibraryFormats, aSongIsWhatTheRendererWrites) {
    const SongFormat format = GetParam().format;
    std::optional<Song> song = Song::openFile(kDemoSpc, format);
    ASSERT_TRUE(song);
    const SongEnd end = song->length();
    // The length includes the fade. At 44100 Hz the end is frame 2,998,800 and the fade starts at
    // frame 2,822,400.
    EXPECT_EQ(end.frames, uint64_t{68} * format.sampleRate); // 64 s and a 4 s fade
    EXPECT_EQ(end.fadeStart, uint64_t{64} * format.sampleRate);
    // 1237 is no multiple of the 10 ms chunk: at 32000 Hz it is three chunks of 320 frames and 277
    // more. Calls therefore stop inside a chunk, and the next one must go on from there without a
    // gap.
    const std::vector<uint8_t> pcm = renderAll(*song, 1237);
    EXPECT_EQ(song->position(), end.frames);
    // No --seconds is passed, so the renderer has to work out the same end and fade from the tag
    // itself.
    std::vector<std::string> args{kDemoSpc};
    for (const std::string& a : formatArguments(format))
        args.push_back(a);
    EXPECT_TRUE(pcm == renderedSamples(TONVEX_RENDER_PROGRAM, args));
}

// A stream has no tag: 180 s, or as long as it is told.
TEST_P(LibraryFormats, aStreamIsWhatTheRendererWrites) {
    const SongFormat format = GetParam().format;
    std::optional<Song> song = Song::openFile(kDemoDst, format);
    ASSERT_TRUE(song);
    EXPECT_TRUE(song->isDspStream());
    EXPECT_EQ(song->length().frames, uint64_t{180} * format.sampleRate);
    // A fade that starts at the end leaves no frame to fade, so this is a plain cut after 5 s.
    song->setEnd(SongEnd{uint64_t{5} * format.sampleRate, uint64_t{5} * format.sampleRate});
    std::vector<std::string> args{kDemoDst, "--seconds", "5"};
    for (const std::string& a : formatArguments(format))
        args.push_back(a);
    EXPECT_TRUE(renderAll(*song, 4096) == renderedSamples(TONVEX_RENDER_PROGRAM, args));
}

INSTANTIATE_TEST_SUITE_P(Formats, LibraryFormats, testing::ValuesIn(kFormats),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names: "32000 Hz 16-bit stereo x2" becomes
                             // "32000_Hz_16_bit_stereo_x2". The results must also stay distinct.
                             std::string name = info.param.name;
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !std::isalnum(c); },
                                 '_');
                             return name;
                         });

// The console's sound model, as the renderer's --model console makes it.
TEST(Library, theConsoleModelIsTheRenderersToo) {
    SongFormat format;
    format.soundModel = TONVEX_MODEL_CONSOLE;
    std::optional<Song> song = Song::openFile(kDemoSpc, format);
    ASSERT_TRUE(song);
    // 5 s at the default 32000 Hz are 160,000 frames, to match --seconds 5 below; another rate in
    // the format would need another end here.
    song->setEnd(SongEnd{5 * 32000, 5 * 32000});
    std::vector<std::string> args{kDemoSpc, "--seconds", "5"};
    for (const std::string& a : formatArguments(format))
        args.push_back(a);
    EXPECT_TRUE(renderAll(*song, 4000) == renderedSamples(TONVEX_RENDER_PROGRAM, args));
}

// A seek lands on the start of the 10 ms chunk that holds the frame, forward and back, and the
// music from there is the music of a render from the start.
TEST(Library, seekingLandsWhereARenderFromTheStartIs) {
    const SongFormat format; // 32000 Hz: 320 frames per chunk
    std::optional<Song> whole = Song::openFile(kDemoSpc, format);
    ASSERT_TRUE(whole);
    whole->setEnd(SongEnd{40 * 32000, 40 * 32000});
    // 40 s of reference leave room for the last target: landing at 35 s and reading one more
    // second ends at 36 s.
    const std::vector<uint8_t> reference = renderAll(*whole, 32000);
    whole.reset();

    std::optional<Song> song = Song::openFile(kDemoSpc, format);
    ASSERT_TRUE(song);
    // The same end as the reference, so that no fade or early stop makes the two differ.
    song->setEnd(SongEnd{40 * 32000, 40 * 32000});
    const size_t bytes = format.bytesPerFrame();
    // Forward into the middle of a chunk, back to an exact chunk start, back to the beginning,
    // then far forward to a chunk's last frame. 640,100 lands on 640,000 and 1,120,319 on
    // 1,120,000.
    for (const uint64_t target : {uint64_t{20 * 32000 + 100}, uint64_t{3 * 32000}, uint64_t{0},
                                  uint64_t{35 * 32000 + 319}}) {
        song->seek(target);
        const uint64_t landed = target - target % 320;
        EXPECT_EQ(song->position(), landed) << target;
        std::vector<uint8_t> block(32000 * bytes);
        const size_t frames = song->render(block);
        ASSERT_GT(frames, 0u);
        // Positions count frames and the vectors hold bytes, hence the factor. Only the frames
        // returned are compared.
        EXPECT_TRUE(std::equal(block.begin(), block.begin() + frames * bytes,
                               reference.begin() + landed * bytes))
            << "after a seek to " << target;
    }
}

// Muted voices are left out as the renderer's --mute leaves them out.
TEST(Library, mutedVoicesAreLeftOutAsTheRendererLeavesThemOut) {
    std::optional<Song> song = Song::openFile(kDemoSpc);
    ASSERT_TRUE(song);
    // Bit 0 is the renderer's voice 1, so 0b101 mutes voices 1 and 3.
    song->setMutedVoices(0b101);
    EXPECT_EQ(song->mutedVoices(), 0b101);
    song->setEnd(SongEnd{10 * 32000, 10 * 32000});
    EXPECT_TRUE(
        renderAll(*song, 8000) ==
        renderedSamples(TONVEX_RENDER_PROGRAM, {kDemoSpc, "--seconds", "10", "--mute", "1,3"}));
}

// The levels of the last chunk rendered, in both models: 0 before any, a muted voice's as it
// would sound, so the same as unmuted.
TEST(Library, voiceLevelsAreThoseOfTheLastChunkMutedOrNot) {
    for (const tonvex_sound_model model : {TONVEX_MODEL_DESIGN, TONVEX_MODEL_CONSOLE}) {
        SCOPED_TRACE(model == TONVEX_MODEL_CONSOLE ? "console" : "design");
        SongFormat format;
        format.soundModel = model;
        std::optional<Song> plain = Song::openFile(kDemoSpc, format);
        std::optional<Song> muted = Song::openFile(kDemoSpc, format);
        ASSERT_TRUE(plain && muted);
        for (const float level : plain->voiceLevels())
            EXPECT_EQ(level, 0.0f);
        muted->setMutedVoices(0xFF);
        std::vector<uint8_t> block(3200 * format.bytesPerFrame());
        float loudest[8] = {};
        for (int i = 0; i < 20; ++i) { // 2 s, 100 ms at a time
            plain->render(block);
            muted->render(block);
            const std::array<float, 8> levels = plain->voiceLevels();
            EXPECT_EQ(levels, muted->voiceLevels());
            for (int v = 0; v < 8; ++v) {
                EXPECT_GE(levels[v], 0.0f);
                EXPECT_LE(levels[v], 1.0f);
                loudest[v] = std::max(loudest[v], levels[v]);
            }
        }
        EXPECT_GT(*std::max_element(loudest, loudest + 8), 0.05f) << "the demo sounds";
    }
    float levels[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    tonvex_get_voice_levels(nullptr, levels);
    EXPECT_EQ(levels[7], 0.0f);
    tonvex_get_voice_levels(nullptr, nullptr);
}

TEST(Library, memoryIsReadAsTheFileWouldBeWithItsTag) {
    const std::vector<uint8_t> bytes = readFile(kDemoSpc);
    std::optional<Song> fromMemory = Song::openMemory(bytes, "demo.spc");
    ASSERT_TRUE(fromMemory);
    const SongTag tag = fromMemory->tag();
    EXPECT_EQ(tag.title, "Tonvex Demo");
    EXPECT_EQ(tag.game, "Tonvex");
    EXPECT_EQ(tag.artist, "Tonvex developers");
    EXPECT_EQ(tag.comment, "Made from examples/make_demo.cpp");
    EXPECT_EQ(tag.lengthMs, 64000);
    EXPECT_EQ(tag.fadeMs, 4000);
    EXPECT_FALSE(fromMemory->isDspStream());
    // The fade covers the last of the 3 seconds, so the comparison with the file takes in faded
    // frames too.
    fromMemory->setEnd(SongEnd{3 * 32000, 2 * 32000});
    const std::vector<uint8_t> pcm = renderAll(*fromMemory, 3000);
    fromMemory.reset();

    std::optional<Song> fromFile = Song::openFile(kDemoSpc);
    ASSERT_TRUE(fromFile);
    fromFile->setEnd(SongEnd{3 * 32000, 2 * 32000});
    EXPECT_TRUE(renderAll(*fromFile, 3000) == pcm);
}

// Tag text is UTF-8 by the tag text rule, or read as the option says.
TEST(Library, tagTextIsAlwaysUtf8) {
    const struct {
        std::string bytes;
        tonvex_tag_encoding encoding;
        std::string title;
    } cases[] = {
        {"BGM \x83\x65\x83\x58\x83\x67", TONVEX_TAG_AUTO,
         "BGM \xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"},
        {"BGM \x83\x65\x83\x58", TONVEX_TAG_WINDOWS_1252,
         "BGM \xC6\x92"
         "e\xC6\x92X"},
        {"Caf\xE9", TONVEX_TAG_AUTO, "Caf\xC3\xA9"},
        {"Caf\xE9", TONVEX_TAG_UTF8, "Caf\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = toneSpc();
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + 0x2E);
        SongFormat format;
        format.tagEncoding = c.encoding;
        std::optional<Song> song = Song::openMemory(bytes, "tone.spc", format);
        ASSERT_TRUE(song);
        EXPECT_EQ(song->tag().title, c.title);
    }
    // Through the C door: no value of the C++ enum can be out of its range.
    tonvex_options unknown;
    tonvex_options_init(&unknown);
    unknown.tag_encoding = 9;
    const std::vector<uint8_t> tone = toneSpc();
    tonvex_song* song = nullptr;
    EXPECT_EQ(tonvex_open_memory(tone.data(), tone.size(), "tone.spc", &unknown, &song),
              TONVEX_ERROR_ARGUMENT);
    EXPECT_EQ(song, nullptr);
}

// What only xid6 holds reaches the tag; a song without a length in its tag is marked.
TEST(Library, xid6FieldsAndTheGuessedLength) {
    std::optional<Song> song = Song::openMemory(soundtrackSpc(), "ost.spc");
    ASSERT_TRUE(song);
    const SongTag tag = song->tag();
    EXPECT_EQ(tag.soundtrack, "Sound Test OST");
    EXPECT_EQ(tag.publisher, "Tonvex Records");
    EXPECT_EQ(tag.disc, 2);
    EXPECT_EQ(tag.track, 3);
    EXPECT_EQ(tag.trackText, "3b");
    EXPECT_EQ(tag.copyrightYear, 1995);
    EXPECT_EQ(tag.introMs, 20000);
    EXPECT_EQ(tag.loopMs, 10000);
    EXPECT_FALSE(tag.endMs);
    EXPECT_EQ(tag.loopCount, 2);
    EXPECT_EQ(tag.lengthMs, 40000);
    EXPECT_EQ(tag.fadeMs, 3000);
    EXPECT_FALSE(tag.lengthGuessed);
    EXPECT_EQ(song->length().frames, 43u * 32000);
    std::optional<Song> plain = Song::openMemory(toneSpc(), "tone.spc");
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->tag().lengthGuessed);
    EXPECT_FALSE(plain->tag().disc);
    EXPECT_EQ(plain->tag().soundtrack, "");
}

// The date as ISO 8601 where it reads as one, beside the text as the tag has it.
TEST(Library, theDateReadsAsIso8601) {
    // Month first in the tag, year first in ISO form. A bare year stays a year, and text that is
    // no date gives an empty string while the original text is kept.
    const std::pair<std::string, std::string> cases[] = {
        {"09/22/2007", "2007-09-22"}, {"2007", "2007"}, {"someday", ""}};
    for (const auto& [text, iso] : cases) {
        // A fresh image for each case: "2007" written over "09/22/2007" would leave "20072/2007".
        std::vector<uint8_t> bytes = toneSpc();
        std::copy(text.begin(), text.end(), bytes.begin() + 0x9E);
        std::optional<Song> song = Song::openMemory(bytes, "tone.spc");
        ASSERT_TRUE(song);
        EXPECT_EQ(song->tag().date, text);
        EXPECT_EQ(song->tag().dateIso, iso) << text;
    }
}

// Songs are independent: two render at once on two threads, each as it renders alone.
TEST(Library, twoSongsRenderAtOnceAsAlone) {
    // Opens, renders and destroys its song before returning, so neither reference is made while
    // another song of this test exists.
    const auto alone = [](const std::string& file) {
        std::optional<Song> song = Song::openFile(file);
        song->setEnd(SongEnd{20 * 32000, 15 * 32000});
        return renderAll(*song, 3000);
    };
    const std::vector<uint8_t> spcAlone = alone(kDemoSpc), dstAlone = alone(kDemoDst);
    std::optional<Song> spc = Song::openFile(kDemoSpc), dst = Song::openFile(kDemoDst);
    ASSERT_TRUE(spc && dst);
    spc->setEnd(SongEnd{20 * 32000, 15 * 32000});
    dst->setEnd(SongEnd{20 * 32000, 15 * 32000});
    std::vector<uint8_t> spcTogether, dstTogether;
    // Each thread uses its own song and its own vector, so state shared inside the library would
    // show as a difference. Nothing between here and join may return early: destroying a thread
    // that is still joinable ends the process.
    std::thread other([&] { dstTogether = renderAll(*dst, 3000); });
    spcTogether = renderAll(*spc, 3000);
    // dstTogether may be read only after the join, since the other thread writes it.
    other.join();
    EXPECT_TRUE(spcTogether == spcAlone);
    EXPECT_TRUE(dstTogether == dstAlone);
}

// One song used from two threads at once (a misuse, but a common one): the calls take turns,
// nothing is corrupted, and the song renders afterwards as a fresh one does.
TEST(Library, oneSongOnTwoThreadsTakesTurns) {
    tonvex_song* song = nullptr;
    ASSERT_EQ(tonvex_open_file(kDemoSpc.c_str(), nullptr, &song), TONVEX_OK);
    tonvex_set_end(song, 20 * 32000, 15 * 32000); // every end set below is as near
    const auto hammer = [song](size_t block, int rounds, bool seeks) {
        std::vector<uint8_t> pcm(block * 4);
        for (int i = 0; i < rounds; ++i) {
            tonvex_render(song, pcm.data(), block);
            if (!seeks) continue;
            tonvex_seek(song, uint64_t(i % 7) * 9000);
            tonvex_set_muted_voices(song, unsigned(i) & 0xFF);
            tonvex_set_end(song, uint64_t(20 + i % 5) * 32000, 15 * 32000);
            float levels[8];
            tonvex_get_voice_levels(song, levels);
            EXPECT_LE(tonvex_get_position(song), uint64_t(25) * 32000);
        }
    };
    std::thread other(hammer, 8000, 300, true);
    hammer(1, 3000, false);
    hammer(12345, 100, false);
    other.join();
    tonvex_set_muted_voices(song, 0);
    tonvex_set_end(song, 20 * 32000, 15 * 32000);
    tonvex_seek(song, 0);
    std::vector<uint8_t> after(20 * 32000 * 4);
    after.resize(tonvex_render(song, after.data(), 20 * 32000) * 4);
    tonvex_close(song);
    std::optional<Song> fresh = Song::openFile(kDemoSpc);
    fresh->setEnd(SongEnd{20 * 32000, 15 * 32000});
    EXPECT_TRUE(after == renderAll(*fresh, 20 * 32000));
}

TEST(Library, badCallsGetAResult) {
    tonvex_song* song = reinterpret_cast<tonvex_song*>(1);
    EXPECT_EQ(tonvex_open_file(nullptr, nullptr, &song), TONVEX_ERROR_ARGUMENT);
    EXPECT_EQ(song, nullptr);
    EXPECT_EQ(tonvex_open_file(kDemoSpc.c_str(), nullptr, nullptr), TONVEX_ERROR_ARGUMENT);
    EXPECT_EQ(tonvex_open_file("/nonexistent/song.spc", nullptr, &song), TONVEX_ERROR_OPEN);
    EXPECT_EQ(tonvex_open_file(TONVEX_SOURCE_DIR, nullptr, &song), TONVEX_ERROR_OPEN);
    EXPECT_EQ(tonvex_open_memory(nullptr, 10, "x.spc", nullptr, &song), TONVEX_ERROR_ARGUMENT);
    const uint8_t byte = 0;
    EXPECT_EQ(tonvex_open_memory(&byte, size_t{1} << 40, "x.spc", nullptr, &song),
              TONVEX_ERROR_TOO_LARGE);

    const struct {
        const char* name;
        void (*change)(tonvex_options&);
        tonvex_result result;
    } options[] = {
        {"rate too low", [](tonvex_options& o) { o.sample_rate = 999; }, TONVEX_ERROR_FORMAT},
        {"rate too high", [](tonvex_options& o) { o.sample_rate = 192001; }, TONVEX_ERROR_FORMAT},
        {"24 bits", [](tonvex_options& o) { o.bits_per_sample = 24; }, TONVEX_ERROR_FORMAT},
        {"3 channels", [](tonvex_options& o) { o.channels = 3; }, TONVEX_ERROR_FORMAT},
        {"x16", [](tonvex_options& o) { o.volume_exponent = 4; }, TONVEX_ERROR_FORMAT},
        {"size 0", [](tonvex_options& o) { o.size = 0; }, TONVEX_ERROR_ARGUMENT},
        {"no such model", [](tonvex_options& o) { o.sound_model = 2; }, TONVEX_ERROR_FORMAT},
        {"ten loops", [](tonvex_options& o) { o.loops = 10; }, TONVEX_ERROR_ARGUMENT},
        {"a record from before the model",
         [](tonvex_options& o) {
             o.size = offsetof(tonvex_options, sound_model);
             o.sound_model = 99; // not the caller's: the default stands in
         },
         TONVEX_OK},
    };
    for (const auto& c : options) {
        tonvex_options o;
        tonvex_options_init(&o);
        c.change(o);
        EXPECT_EQ(tonvex_open_file(kDemoSpc.c_str(), &o, &song), c.result) << c.name;
        tonvex_close(song);
    }

    tonvex_loop loop{};
    loop.size = offsetof(tonvex_loop, confidence); // too small for the fields of the first
    ASSERT_EQ(tonvex_open_file(kDemoSpc.c_str(), nullptr, &song), TONVEX_OK);
    EXPECT_EQ(tonvex_detect_loop(song, &loop), TONVEX_ERROR_ARGUMENT);
    EXPECT_EQ(tonvex_detect_loop(song, nullptr), TONVEX_ERROR_ARGUMENT);
    tonvex_close(song);
    loop.size = sizeof loop;
    EXPECT_EQ(tonvex_detect_loop(nullptr, &loop), TONVEX_ERROR_ARGUMENT);

    // A null song is answered, never followed.
    tonvex_close(nullptr);
    EXPECT_EQ(tonvex_render(nullptr, nullptr, 10), 0u);
    tonvex_seek(nullptr, 5);
    EXPECT_STREQ(tonvex_get_tag(nullptr)->title, "");
    EXPECT_STRNE(tonvex_result_text(static_cast<tonvex_result>(99)), "");
}

// The loop measured is the finder's, the song renders from its start afterwards, and the
// length rule of N loops is the renderer's --loops.
TEST(Library, loopsAreMeasuredAndPlayedAsTheRendererPlaysThem) {
    LoopSongPlan plan;
    plan.intro = {{1, 1, 0x0900, 50}, {1, 1, 0x0C00, 50}};
    for (uint16_t pitch : {0x1000, 0x1400, 0x1800, 0x1300, 0x0C00})
        plan.loop.push_back({0, 0, pitch, 40});
    TempDir work;
    const std::string path = work.file("loops.spc");
    {
        std::ofstream out(path, std::ios::binary);
        const std::vector<uint8_t> spc = loopSongSpc(plan);
        out.write(reinterpret_cast<const char*>(spc.data()),
                  static_cast<std::streamsize>(spc.size()));
    }
    SongFormat format;
    std::optional<Song> song = Song::openFile(path, format);
    ASSERT_TRUE(song);
    const std::vector<uint8_t> firstSecond = renderAll(*song, 32000, 32000);
    const tonvex_loop loop = song->detectLoop();
    EXPECT_EQ(loop.size, sizeof loop);
    EXPECT_EQ(loop.outcome, TONVEX_LOOP_LOOPS);
    EXPECT_NEAR(loop.intro_seconds, plan.introSeconds(), 0.1);
    EXPECT_NEAR(loop.length_seconds, plan.loopSeconds(), 0.002);
    EXPECT_EQ(loop.ends_seconds, 0);
    EXPECT_GT(loop.confidence, 0.5);
    EXPECT_EQ(song->position(), 0u);
    EXPECT_TRUE(renderAll(*song, 32000, 32000) == firstSecond);

    format.loops = 2;
    song = Song::openFile(path, format);
    ASSERT_TRUE(song);
    const SongEnd end = song->length();
    EXPECT_EQ(end.fadeStart, static_cast<uint64_t>(std::llround(
                                 (loop.intro_seconds + 2 * loop.length_seconds) * 32000)));
    EXPECT_EQ(end.frames, end.fadeStart + 10 * 32000);
    EXPECT_TRUE(renderAll(*song, 1237) ==
                renderedSamples(TONVEX_RENDER_PROGRAM, {path, "--loops", "2"}));
}

// Bytes that are no music file are refused with their own result; a whole snapshot without the
// header is a raw image and renders.
TEST(Library, arbitraryBytesRenderWithoutHarm) {
    std::vector<uint8_t> stream(0x10094, 0);
    std::memcpy(stream.data(), "DSPS", 4);
    stream[0x10090] = 2; // two frames announced, none there
    const struct {
        std::vector<uint8_t> bytes;
        bool music;
    } inputs[] = {
        {{}, false},
        {{0x00}, false},
        {std::vector<uint8_t>(100, 0xFF), false},
        {std::vector<uint8_t>{'D', 'S', 'P', 'S', 1, 2}, false},
        {stream, false},
        // A whole snapshot without the header is a raw image.
        {std::vector<uint8_t>(0x10200, 0xFF), true},
    };
    for (const auto& [bytes, music] : inputs) {
        for (const char* name : {"x.spc", "x.dst", "x"}) {
            SCOPED_TRACE(std::to_string(bytes.size()) + " bytes as " + name);
            tonvex_result why = TONVEX_OK;
            std::optional<Song> song = Song::openMemory(bytes, name, {}, &why);
            // As a stream by its name, the snapshot announces frames it does not hold.
            if (!music || std::strcmp(name, "x.dst") == 0) {
                EXPECT_EQ(why, TONVEX_ERROR_NOT_MUSIC);
                EXPECT_FALSE(song);
                continue;
            }
            ASSERT_TRUE(song);
            song->setEnd(SongEnd{32000, 32000});
            EXPECT_EQ(renderAll(*song, 5000).size(), 32000u * 4u);
        }
    }
    tonvex_song* song = nullptr;
    EXPECT_EQ(tonvex_open_memory(nullptr, 0, "x.spc", nullptr, &song), TONVEX_ERROR_NOT_MUSIC);
    EXPECT_EQ(song, nullptr);
    EXPECT_STREQ(tonvex_result_text(TONVEX_ERROR_NOT_MUSIC), "not an SPC or DSP stream file");
}

} // namespace
