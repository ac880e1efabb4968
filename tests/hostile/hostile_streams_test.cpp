// SPDX-License-Identifier: MIT
// DSP streams with counts no recording would have, and streams that write every register with
// every value: they load, play through their wraps in every output format, and fill every byte
// of every buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/loaders.h"
#include "support/module.h"
#include "support/music_files.h"
#include "support/output_formats.h"
#include "support/temp_dir.h"

using namespace tonvex;
using namespace tonvex::test;

namespace {

class HostileStreams : public testing::Test {
  protected:
    void load(const std::vector<uint8_t>& bytes) {
        writeFile(path_, bytes);
        ASSERT_TRUE(loadDspStreamFile(test::livePlayer(), path_));
    }
    void reload() { ASSERT_TRUE(loadDspStreamFile(test::livePlayer(), path_)); }
    uint8_t mark() const { return test::livePlayer().module.dsp.registers[kMarkRegister]; }

    TempDir dir_;
    std::string path_ = dir_.file("hostile.dst");
};

// The pre-fill only rewinds at the end of the stream, the callback restores the snapshot: with
// one frame, every callback chunk sounds the starting state.
TEST_F(HostileStreams, ExtremeCountsPlayInEveryFormat) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t framesKept;
        uint8_t markAfterPrefill, markAfterCallback; // after 4 buffers of each
    };
    std::vector<uint8_t> pairsBeyondTheFile = streamFile({{kMarkRegister, 1}}, 2);
    appendWord(pairsBeyondTheFile, 0xFFFFFFFF); // 2 pairs and a lone byte follow
    pairsBeyondTheFile.insert(pairsBeyondTheFile.end(), {kMarkRegister, 7, 0x1A, 8, 0x2A});
    const Case cases[] = {
        {"0 frames", streamFile({}), 0, kImageMark, kImageMark},
        {"1 frame", streamFile({{kMarkRegister, 1}}), 1, 1, kImageMark},
        {"4,294,967,295 frames, 3 present",
         streamFile({{kMarkRegister, 1}, {kMarkRegister, 2}, {kMarkRegister, 3}}, 0xFFFFFFFF), 3, 1,
         2},
        {"4,294,967,295 pairs, 2 present", pairsBeyondTheFile, 2, 7, kImageMark},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.bytes);
        ASSERT_EQ(test::livePlayer().dspStream.frames.size(), c.framesKept);
        const OutputFormat format = makeOutputFormat(32000, 16, 2, 1);
        ChunkLayout layout;
        ASSERT_TRUE(computeChunkLayout(format, layout));
        configureMixer(test::livePlayer(), format);
        std::vector<uint8_t> pcm(layout.bufferBytes);
        for (int b = 0; b < 4; ++b)
            fillBuffer(test::livePlayer(), pcm.data(), layout, false);
        EXPECT_EQ(mark(), c.markAfterPrefill);
        for (int b = 0; b < 4; ++b)
            fillBuffer(test::livePlayer(), pcm.data(), layout, true);
        EXPECT_EQ(mark(), c.markAfterCallback);

        for (const OutputFormat& f : everyOutputFormat())
            renderEveryByte(
                f, [this] { reload(); }, 4, 4);
    }
}

// Register bytes $00-$FF, so every register is reached directly and through the ignored top
// bit, each with all 256 values: a frame per value, a frame per register, and frames of
// pseudo-random pairs that mix the states the others leave.
TEST_F(HostileStreams, EveryRegisterWithEveryValueFillsEveryByteInEveryFormat) {
    std::vector<Frame> frames;
    for (int value = 0; value < 256; ++value) {
        Frame& frame = frames.emplace_back();
        for (int r = 0; r < 256; ++r)
            frame.insert(frame.end(), {uint8_t(r), uint8_t(value)});
    }
    for (int r = 0; r < 256; ++r) {
        Frame& frame = frames.emplace_back();
        for (int value = 0; value < 256; ++value)
            frame.insert(frame.end(), {uint8_t(r), uint8_t(value)});
    }
    uint32_t seed = 12345;
    for (int f = 0; f < 256; ++f) {
        Frame& frame = frames.emplace_back();
        for (int p = 0; p < 128; ++p) {
            seed = seed * 1103515245 + 12345;
            frame.push_back(static_cast<uint8_t>(seed >> 16));
        }
    }
    load(streamFile(frames));
    ASSERT_EQ(test::livePlayer().dspStream.frames.size(), frames.size());

    // Past the end of the stream once, so that the restore at the wrap runs too.
    const int prefill = 4;
    const int callback = static_cast<int>(frames.size()) / kChunksPerBuffer - prefill + 2;
    bool heard = false;
    for (const OutputFormat& format : everyOutputFormat()) {
        const std::vector<uint8_t> pcm = renderEveryByte(
            format, [this] { reload(); }, prefill, callback);
        const uint8_t silence = format.bitsPerSample == 8 ? 0x80 : 0x00;
        heard |= std::any_of(pcm.begin(), pcm.end(), [=](uint8_t b) { return b != silence; });
    }
    EXPECT_TRUE(heard) << "the writes kept the output silent throughout";
}

} // namespace
