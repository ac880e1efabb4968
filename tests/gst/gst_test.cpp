// SPDX-License-Identifier: MIT
// The plugin as GStreamer's users meet it: found by gst-inspect-1.0, picked by decodebin and
// playbin, described by gst-discoverer-1.0, and the PCM what tonvex-render writes, also after
// a seek, and the loops of a looping player.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include "support/loop_songs.h"
#include "support/music_files.h"
#include "support/run_program.h"
#include "support/sanitizer_preload.h"
#include "support/temp_dir.h"
#include "support/wav_samples.h"

using namespace tonvex::test;
namespace fs = std::filesystem;

namespace {

const std::string kDemoSpc = TONVEX_SOURCE_DIR "/examples/demo.spc";
const std::string kDemoDst = TONVEX_SOURCE_DIR "/examples/demo.dst";
const fs::path kSpcDir = fs::path(TONVEX_SHARED_DIR) / "data" / "spc";

std::string tool(const std::string& name) {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const fs::path path = fs::path(dir) / name;
        if (fs::exists(path)) return path.string();
    }
    return {};
}

class Gst : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The build tree's plugin, and a registry of the test's own, not the user's.
        setenv("GST_PLUGIN_PATH", TONVEX_GST_PLUGIN_DIR, 1);
        static TempDir registry;
        setenv("GST_REGISTRY", registry.file("registry.bin").c_str(), 1);
        // Plugins are scanned in the process that asks, not by gst-plugin-scanner: in a
        // sanitizer build only a process with the sanitizer runtimes can load ours.
        setenv("GST_REGISTRY_FORK", "no", 1);
        gst_init(nullptr, nullptr);
    }
    void SetUp() override {
        for (const char* program :
             {"gst-launch-1.0", "gst-inspect-1.0", "gst-discoverer-1.0", "gst-play-1.0"})
            if (tool(program).empty())
                GTEST_SKIP() << program << " is not installed (scripts/setup.sh installs it)";
    }
    ProgramResult run(const std::string& program, std::vector<std::string> args) {
        args.insert(args.begin(), tool(program));
        return runProgram(withSanitizerRuntimes(args), scratch_.path().string());
    }
    TempDir scratch_, work_;
};

TEST_F(Gst, inspectFindsThePluginRankedForAutoplugging) {
    const ProgramResult plugin = run("gst-inspect-1.0", {"tonvex"});
    ASSERT_EQ(plugin.exitCode, 0) << plugin.err;
    for (const char* feature : {"tonvexdec", "tonvex-spc: spc, sp0", "tonvex-dst: dst"})
        EXPECT_NE(plugin.out.find(feature), std::string::npos) << feature << "\n" << plugin.out;
    const ProgramResult element = run("gst-inspect-1.0", {"tonvexdec"});
    EXPECT_NE(element.out.find("Codec/Decoder/Audio"), std::string::npos) << element.out;
    EXPECT_NE(element.out.find("primary + 1"), std::string::npos) << element.out;
    EXPECT_NE(element.out.find("audio/x-spc"), std::string::npos);
    EXPECT_NE(element.out.find("audio/x-tonvex-dst"), std::string::npos);
}

// decodebin finds the type by content and autoplugs the element; what wavenc writes is what
// tonvex-render writes at the same settings, the whole song by its tag.
TEST_F(Gst, decodebinGivesTheRenderersPcm) {
    struct Case {
        std::string name, file, caps;
        std::vector<std::string> renderArgs;
    };
    std::vector<Case> cases = {
        {"a tagged song, by its tag", kDemoSpc, "audio/x-raw", {}},
        {"at 44100 Hz mono",
         kDemoSpc,
         "audio/x-raw,rate=44100,channels=1",
         {"--rate", "44100", "--channels", "1"}},
        {"at 48000 Hz", kDemoSpc, "audio/x-raw,rate=48000", {"--rate", "48000"}},
        {"a stream, 180 s", kDemoDst, "audio/x-raw", {}},
    };
    const fs::path tagged = kSpcDir / "xmsnes_ysato_01_forest.spc";
    if (fs::exists(tagged)) cases.push_back({"a real file", tagged.string(), "audio/x-raw", {}});
    // By content alone: no name says what it is.
    const std::string unnamed = work_.file("song-without-extension");
    fs::copy_file(kDemoSpc, unnamed);
    cases.push_back({"a song known by its header", unnamed, "audio/x-raw", {}});

    for (const Case& c : cases) {
        const std::string out = work_.file("gst.wav");
        const ProgramResult result =
            run("gst-launch-1.0",
                {"-q", "filesrc", "location=" + c.file, "!", "decodebin", "!", "audioconvert", "!",
                 c.caps + ",format=S16LE", "!", "wavenc", "!", "filesink", "location=" + out});
        ASSERT_EQ(result.exitCode, 0) << c.name << ": " << result.err;
        std::vector<std::string> args{c.file};
        args.insert(args.end(), c.renderArgs.begin(), c.renderArgs.end());
        const std::vector<uint8_t> rendered = renderedSamples(TONVEX_RENDER_PROGRAM, args);
        const std::vector<uint8_t> played = wavSamples(readFile(out));
        EXPECT_EQ(played.size(), rendered.size()) << c.name;
        EXPECT_TRUE(played == rendered) << c.name;
    }
}

// The element's properties are the renderer's options of the same names.
TEST_F(Gst, propertiesAreTheRenderersOptions) {
    const std::string song = work_.file("tone.spc");
    writeFile(song, toneSpc("3", "500"));
    const struct {
        std::vector<std::string> properties, options;
    } cases[] = {
        {{"amplification=8"}, {"--volume", "8"}},
        {{"muted-voices=1"}, {"--mute", "1"}},
        {{"sound-model=console", "amplification=1"}, {"--model", "console", "--volume", "1"}},
    };
    for (const auto& c : cases) {
        const std::string out = work_.file("gst.wav");
        std::vector<std::string> pipeline{"-q", "filesrc", "location=" + song, "!", "tonvexdec"};
        pipeline.insert(pipeline.end(), c.properties.begin(), c.properties.end());
        pipeline.insert(pipeline.end(), {"!", "wavenc", "!", "filesink", "location=" + out});
        const ProgramResult result = run("gst-launch-1.0", pipeline);
        ASSERT_EQ(result.exitCode, 0) << c.properties[0] << ": " << result.err;
        std::vector<std::string> args{song};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const std::vector<uint8_t> played = wavSamples(readFile(out));
        EXPECT_EQ(played.size(), 35u * 3200u * 4u) << c.properties[0]; // 3 s and a 0.5 s fade
        EXPECT_TRUE(played == renderedSamples(TONVEX_RENDER_PROGRAM, args)) << c.properties[0];
    }
}

// loops=N plays as --loops N: the intro and N passes measured, then the fade.
TEST_F(Gst, loopsPlayAsTheRenderersLoops) {
    LoopSongPlan plan;
    plan.intro = {{1, 1, 0x0900, 50}};
    for (uint16_t pitch : {0x1000, 0x1400, 0x1800})
        plan.loop.push_back({0, 0, pitch, 40});
    const std::string song = work_.file("loops.spc"), out = work_.file("gst.wav");
    writeFile(song, loopSongSpc(plan));
    const ProgramResult result =
        run("gst-launch-1.0", {"-q", "filesrc", "location=" + song, "!", "tonvexdec", "loops=1",
                               "!", "wavenc", "!", "filesink", "location=" + out});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<uint8_t> played = wavSamples(readFile(out));
    EXPECT_NEAR(played.size() / 4 / 32000.0, plan.introSeconds() + plan.loopSeconds() + 10, 0.1);
    EXPECT_TRUE(played == renderedSamples(TONVEX_RENDER_PROGRAM, {song, "--loops", "1"}));
}

// playbin (through gst-play-1.0) picks the element too, and plays the song to its end.
TEST_F(Gst, playbinPlaysASongToItsEnd) {
    const std::string out = work_.file("played.raw");
    const ProgramResult result = run(
        "gst-play-1.0", {"--no-interactive", "--audiosink", "filesink location=" + out, kDemoSpc});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("Reached end of play list"), std::string::npos) << result.out;
    EXPECT_TRUE(readFile(out) == renderedSamples(TONVEX_RENDER_PROGRAM, {kDemoSpc}));
}

TEST_F(Gst, discovererReportsDurationAndTags) {
    // Shift-JIS text and the soundtrack's fields of xid6.
    const std::string soundtrack = work_.file("ost.spc");
    writeFile(soundtrack, soundtrackSpc());
    const struct {
        std::string file;
        std::vector<std::string> lines;
    } cases[] = {
        {kDemoSpc,
         {"Duration: 0:01:08.000000000", "title: Tonvex Demo", "artist: Tonvex developers",
          "album: Tonvex", "comment: Made from examples/make_demo.cpp", "Sample rate: 32000",
          "Seekable: yes"}},
        {kDemoDst, {"Duration: 0:03:00.000000000", "Seekable: yes"}},
        {soundtrack,
         {"Duration: 0:00:43.000000000", "title: \xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88",
          "album: Sound Test OST", "track number: 3", "disc number: 2",
          "organization: Tonvex Records", "copyright: 1995 Tonvex Records"}},
    };
    for (const auto& c : cases) {
        const ProgramResult result = run("gst-discoverer-1.0", {"-v", c.file});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        for (const std::string& line : c.lines)
            EXPECT_NE(result.out.find(line), std::string::npos) << line << "\n" << result.out;
    }
}

// The tag's date as a GStreamer date where it reads as one (by the renderer's rule).
TEST_F(Gst, aReadableDateBecomesTheDateTag) {
    const struct {
        std::string text, shown;
    } cases[] = {
        {"12/25/1995", "date: 1995-12-25"},
        {"1995-12-25", "date: 1995-12-25"},
        {"1995", "datetime: 1995"},
        {"13/45/1995", ""}, // no day: no date tag
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> song = toneSpc("30", "1000");
        std::copy(c.text.begin(), c.text.end(), song.begin() + 0x9E);
        const std::string file = work_.file("tagged.spc");
        writeFile(file, song);
        const ProgramResult result = run("gst-discoverer-1.0", {"-v", file});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        if (c.shown.empty())
            EXPECT_EQ(result.out.find("date: "), std::string::npos) << c.text << "\n" << result.out;
        else
            EXPECT_NE(result.out.find(c.shown), std::string::npos) << c.text << "\n" << result.out;
        EXPECT_NE(result.out.find("Duration: 0:00:31.000000000"), std::string::npos) << result.out;
    }
}

// The demo's PCM as tonvex-render writes it (32000 Hz, 16-bit stereo), from the start.
std::vector<uint8_t> renderedDemo(int seconds) {
    return renderedSamples(TONVEX_RENDER_PROGRAM, {kDemoSpc, "--seconds", std::to_string(seconds)});
}

constexpr int kRate = 32000, kFrameBytes = 4;

gint64 timeOfFrame(gint64 frame) {
    return static_cast<gint64>(gst_util_uint64_scale_int(frame, GST_SECOND, kRate));
}

// A paused pipeline that decodes the demo into `out`, and its bus.
struct DemoPipeline {
    explicit DemoPipeline(const std::string& out) {
        const std::string description = "filesrc location=" + kDemoSpc +
                                        " ! decodebin ! audioconvert ! audio/x-raw,format=S16LE"
                                        " ! filesink name=sink location=" +
                                        out;
        GError* error = nullptr;
        pipeline = gst_parse_launch(description.c_str(), &error);
        if (!pipeline) ADD_FAILURE() << (error ? error->message : "");
        bus = gst_element_get_bus(pipeline);
        gst_element_set_state(pipeline, GST_STATE_PAUSED);
        settled();
    }
    ~DemoPipeline() {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(bus);
        gst_object_unref(pipeline);
    }
    void settled() {
        EXPECT_EQ(gst_element_get_state(pipeline, nullptr, nullptr, 10 * GST_SECOND),
                  GST_STATE_CHANGE_SUCCESS);
    }
    // The element decodebin made (a reference).
    GstElement* decoder() {
        GstIterator* it =
            gst_bin_iterate_all_by_element_factory_name(GST_BIN(pipeline), "tonvexdec");
        GValue item = G_VALUE_INIT;
        GstElement* found = nullptr;
        if (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
            found = GST_ELEMENT(g_value_dup_object(&item));
            g_value_unset(&item);
        }
        gst_iterator_free(it);
        return found;
    }
    // In time through the pipeline, as players seek; in frames at the element itself, which
    // the elements between it and the sink do not pass such seeks on to.
    bool seek(GstFormat format, int flags, gint64 start, gint64 stop) {
        if (format == GST_FORMAT_TIME)
            return gst_element_seek(pipeline, 1.0, format, static_cast<GstSeekFlags>(flags),
                                    GST_SEEK_TYPE_SET, start, GST_SEEK_TYPE_SET, stop);
        GstElement* decoder = this->decoder();
        GstPad* pad = gst_element_get_static_pad(decoder, "src");
        const bool done = gst_pad_send_event(
            pad, gst_event_new_seek(1.0, format, static_cast<GstSeekFlags>(flags),
                                    GST_SEEK_TYPE_SET, start, GST_SEEK_TYPE_SET, stop));
        gst_object_unref(pad);
        gst_object_unref(decoder);
        return done;
    }
    // The next of `types` on the bus within 30 s, or 0.
    GstMessageType next(int types) {
        GstMessage* message =
            gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND, static_cast<GstMessageType>(types));
        const GstMessageType type = message ? GST_MESSAGE_TYPE(message) : GST_MESSAGE_UNKNOWN;
        if (message) gst_message_unref(message);
        return type;
    }
    GstElement* pipeline = nullptr;
    GstBus* bus = nullptr;
};

// A flushing seek, in time or in frames, lands on its very frame whatever the engine's chunks:
// what follows is tonvex-render's PCM from that frame up to the seek's stop; position and
// duration answer in both formats.
TEST_F(Gst, aSeekLandsOnItsFrame) {
    const std::vector<uint8_t> whole = renderedDemo(25);
    ASSERT_EQ(whole.size(), 25u * kRate * kFrameBytes);
    const gint64 stopFrame = 25 * kRate;
    const struct {
        const char* name;
        GstFormat format;
        int flags;
        gint64 frame;
    } cases[] = {
        {"accurate, in time", GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE,
         20 * kRate + 167},
        {"in frames", GST_FORMAT_DEFAULT, GST_SEEK_FLAG_FLUSH, 7 * kRate + 1},
        {"plain, in time", GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 24 * kRate + 319},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = work_.file("after-seek.raw");
        DemoPipeline p(out);
        const bool inTime = c.format == GST_FORMAT_TIME;
        ASSERT_TRUE(p.seek(c.format, c.flags, inTime ? timeOfFrame(c.frame) : c.frame,
                           inTime ? timeOfFrame(stopFrame) : stopFrame));
        p.settled();
        // The sink holds the first buffer after the seek; the element is past it, in both formats.
        gint64 position = -1, frames = -1, duration = -1;
        EXPECT_TRUE(gst_element_query_position(p.pipeline, GST_FORMAT_TIME, &position));
        EXPECT_EQ(position, timeOfFrame(c.frame));
        GstElement* decoder = p.decoder();
        ASSERT_TRUE(decoder);
        EXPECT_TRUE(gst_element_query_position(decoder, GST_FORMAT_DEFAULT, &frames));
        EXPECT_TRUE(gst_element_query_position(decoder, GST_FORMAT_TIME, &position));
        EXPECT_GT(frames, c.frame);
        EXPECT_EQ(position, timeOfFrame(frames));
        EXPECT_TRUE(gst_element_query_duration(decoder, GST_FORMAT_DEFAULT, &duration));
        EXPECT_EQ(duration, 68 * kRate);
        EXPECT_TRUE(gst_element_query_duration(decoder, GST_FORMAT_TIME, &duration));
        EXPECT_EQ(duration, 68 * GST_SECOND);
        gst_object_unref(decoder);

        gst_element_set_state(p.pipeline, GST_STATE_PLAYING);
        EXPECT_EQ(p.next(GST_MESSAGE_EOS | GST_MESSAGE_ERROR), GST_MESSAGE_EOS);
        gst_element_set_state(p.pipeline, GST_STATE_NULL);
        const std::vector<uint8_t> expected(whole.begin() + c.frame * kFrameBytes, whole.end());
        const std::vector<uint8_t> played = readFile(out);
        EXPECT_EQ(played.size(), expected.size());
        EXPECT_TRUE(played == expected);
    }
}

// A looping player's segment seeks: the segment ends with SEGMENT_DONE, not EOS, and the seek
// back without a flush continues the stream with no gap: the loop's frames twice over, their
// running time unbroken.
TEST_F(Gst, segmentSeeksLoopWithoutAGap) {
    const gint64 loopStart = 3 * kRate + 77, loopEnd = 5 * kRate + 1003;
    const std::vector<uint8_t> whole = renderedDemo(6);
    const std::string out = work_.file("loop.raw");
    DemoPipeline p(out);
    // Running time at each buffer's start and end, through the sink's segment.
    struct Watch {
        GstSegment segment;
        std::vector<std::pair<GstClockTime, GstClockTime>> times;
        std::atomic<int> segmentsDone{0};
    } watch;
    // The bus hears of a segment's end before its last buffers and the event reach the sink.
    const auto sinkSawSegmentsDone = [&watch](int count) {
        for (int waited = 0; watch.segmentsDone < count && waited < 10000; ++waited)
            g_usleep(1000);
        return watch.segmentsDone.load();
    };
    gst_segment_init(&watch.segment, GST_FORMAT_TIME);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(p.pipeline), "sink");
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(
        pad,
        static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER |
                                     GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        [](GstPad*, GstPadProbeInfo* info, gpointer data) {
            auto& w = *static_cast<Watch*>(data);
            if (GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info); GST_IS_BUFFER(buffer)) {
                const GstClockTime pts = GST_BUFFER_PTS(buffer);
                w.times.emplace_back(
                    gst_segment_to_running_time(&w.segment, GST_FORMAT_TIME, pts),
                    gst_segment_to_running_time(&w.segment, GST_FORMAT_TIME,
                                                pts + GST_BUFFER_DURATION(buffer)));
            } else if (GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info)) {
                if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
                    const GstSegment* segment;
                    gst_event_parse_segment(event, &segment);
                    gst_segment_copy_into(segment, &w.segment);
                }
                if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT_DONE) ++w.segmentsDone;
            }
            return GST_PAD_PROBE_OK;
        },
        &watch, nullptr);

    ASSERT_TRUE(p.seek(GST_FORMAT_TIME,
                       GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_SEGMENT | GST_SEEK_FLAG_ACCURATE,
                       timeOfFrame(loopStart), timeOfFrame(loopEnd)));
    p.settled();
    gst_element_set_state(p.pipeline, GST_STATE_PLAYING);
    const int ends = GST_MESSAGE_SEGMENT_DONE | GST_MESSAGE_EOS | GST_MESSAGE_ERROR;
    ASSERT_EQ(p.next(ends), GST_MESSAGE_SEGMENT_DONE);
    ASSERT_EQ(sinkSawSegmentsDone(1), 1);
    ASSERT_TRUE(p.seek(GST_FORMAT_TIME, GST_SEEK_FLAG_SEGMENT | GST_SEEK_FLAG_ACCURATE,
                       timeOfFrame(loopStart), timeOfFrame(loopEnd)));
    ASSERT_EQ(p.next(ends), GST_MESSAGE_SEGMENT_DONE);
    ASSERT_EQ(sinkSawSegmentsDone(2), 2);
    gst_element_set_state(p.pipeline, GST_STATE_NULL);
    gst_object_unref(pad);
    gst_object_unref(sink);

    ASSERT_FALSE(watch.times.empty());
    EXPECT_EQ(watch.times.front().first, 0u);
    for (size_t i = 1; i < watch.times.size(); ++i)
        ASSERT_EQ(watch.times[i].first, watch.times[i - 1].second) << "buffer " << i;
    const std::vector<uint8_t> loop(whole.begin() + loopStart * kFrameBytes,
                                    whole.begin() + loopEnd * kFrameBytes);
    std::vector<uint8_t> expected = loop;
    expected.insert(expected.end(), loop.begin(), loop.end());
    const std::vector<uint8_t> played = readFile(out);
    EXPECT_EQ(played.size(), expected.size());
    EXPECT_TRUE(played == expected);
}

// How a pipeline ends within `seconds`: GST_MESSAGE_EOS, GST_MESSAGE_ERROR, or 0 if it did not.
GstMessageType endOf(const std::string& description, int seconds) {
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (!pipeline) {
        g_clear_error(&error);
        return GST_MESSAGE_UNKNOWN;
    }
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, seconds * GST_SECOND,
        static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const GstMessageType end = message ? GST_MESSAGE_TYPE(message) : GST_MESSAGE_UNKNOWN;
    if (message) gst_message_unref(message);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
    return end;
}

// Bytes that are no music file are not typed as one, and whatever reaches the element ends
// cleanly: an error for what is no music file, music for the rest (a header and nothing more
// is a snapshot of zeros).
// (In a pipeline of the test's own: when an element fails while prerolling, GStreamer 1.22's
// gst-launch-1.0 at times never takes the error off the bus under heavy load, with or without
// this plugin.)
TEST_F(Gst, badInputEndsCleanly) {
    const std::vector<uint8_t> song = toneSpc();
    const struct {
        std::string name;
        std::vector<uint8_t> bytes;
        const char* type; // what gst-typefind-1.0 says, nullptr for no type
        GstMessageType end;
    } files[] = {
        {"empty.spc", {}, nullptr, GST_MESSAGE_ERROR},
        {"text.spc",
         {'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'n', 'g', '\n'},
         nullptr,
         GST_MESSAGE_ERROR},
        {"noise.bin", std::vector<uint8_t>(5000, 0x5A), nullptr, GST_MESSAGE_ERROR},
        {"header-only.spc", std::vector<uint8_t>(song.begin(), song.begin() + 0x30), "audio/x-spc",
         GST_MESSAGE_EOS},
        {"stream-magic-only.dst", {'D', 'S', 'P', 'S'}, "audio/x-tonvex-dst", GST_MESSAGE_ERROR},
    };
    for (const auto& f : files) {
        const std::string file = work_.file(f.name);
        writeFile(file, f.bytes);
        const ProgramResult typed = run("gst-typefind-1.0", {file});
        EXPECT_EQ(typed.out.find(" - audio/x-spc") != std::string::npos ||
                      typed.out.find(" - audio/x-tonvex-dst") != std::string::npos,
                  f.type != nullptr)
            << f.name << ": " << typed.out;
        if (f.type) {
            EXPECT_NE(typed.out.find(f.type), std::string::npos) << typed.out;
        }
        EXPECT_EQ(endOf("filesrc location=" + file + " ! tonvexdec ! fakesink", 120), f.end)
            << f.name;
    }
}

} // namespace
