// SPDX-License-Identifier: MIT
// DSP stream files: loading (including files whose counts claim more than they hold), the
// choice of loader, and the replay of one frame per chunk with both end-of-stream rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "allocation_counter.h"
#include "core/sound_module.h"
#include "support/loaders.h"
#include "support/module.h"
#include "support/music_files.h"
#include "support/temp_dir.h"

using namespace tonvex;
using tonvex::test::appendWord;
using tonvex::test::TempDir;
using tonvex::test::writeFile;

namespace {

using tonvex::test::Frame;
using tonvex::test::kMarkRegister;

constexpr uint8_t kOtherRegister = 0x1A; // plain storage, written only by the last frame

// A stream file: RAM filled with `ramFill`, DSP image with FLG $60 and kMarkRegister $EE.
std::vector<uint8_t> streamBytes(const std::vector<Frame>& frames, uint8_t ramFill = 0x11) {
    std::vector<uint8_t> dsp(kDspRegisterCount, 0);
    dsp[0x6C] = 0x60;
    dsp[kMarkRegister] = 0xEE;
    return tonvex::test::streamFileOf(std::vector<uint8_t>(kSoundRamSize, ramFill), dsp, frames);
}

// An SPC file whose RAM is filled with `ramFill` (its first bytes may be anything).
std::vector<uint8_t> spcBytes(const std::string& start, uint8_t ramFill) {
    std::vector<uint8_t> bytes(0x10200, 0);
    std::copy(start.begin(), start.end(), bytes.begin());
    std::fill(bytes.begin() + 0x100, bytes.begin() + 0x10100, ramFill);
    return bytes;
}

class StreamTest : public ::testing::Test {
  protected:
    // The player is made before any allocation is counted, so that the counts are the load's.
    void SetUp() override { test::livePlayer(); }
    void load(const std::vector<uint8_t>& bytes) {
        const std::string path = dir.file("song.dst");
        writeFile(path, bytes);
        ASSERT_TRUE(loadDspStreamFile(test::livePlayer(), path));
    }
    uint8_t reg(uint8_t index) const { return test::livePlayer().module.dsp.registers[index]; }

    TempDir dir;
};

TEST_F(StreamTest, LoadTakesImagesAndFramesInFileOrder) {
    load(streamBytes({{0x0C, 0x40, 0x1C, 0x41}, {}, {0x4C, 0x01}}, 0x5A));
    EXPECT_EQ(test::livePlayer().playbackMode, PlaybackMode::DspStream);
    EXPECT_EQ(test::livePlayer().loadedFileName, "song.dst");
    EXPECT_EQ(test::livePlayer().streamPosition, 0u);
    EXPECT_EQ(test::livePlayer().module.SoundRam[0x1234], 0x5A);
    EXPECT_EQ(reg(kMarkRegister), 0xEE);
    const DspStream& s = test::livePlayer().dspStream;
    ASSERT_EQ(s.frames.size(), 3u);
    ASSERT_EQ(s.frames.size(), 3u);
    EXPECT_EQ(s.frames[0].pairCount, 2u);
    EXPECT_EQ(s.frames[0].pairs, (Frame{0x0C, 0x40, 0x1C, 0x41}));
    EXPECT_EQ(s.frames[1].pairCount, 0u);
    EXPECT_EQ(s.frames[2].pairs, (Frame{0x4C, 0x01}));
}

// Counts that claim more than the file holds: only what is present is kept, and nothing is
// allocated for the claim itself.
TEST_F(StreamTest, CountsBeyondTheFileReadOnlyWhatIsPresent) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> pairCounts; // frames expected, with their pairs
    };
    std::vector<Case> cases;
    {
        std::vector<uint8_t> b = streamBytes({{0x0C, 1}, {0x0C, 2, 0x1C, 3}, {}});
        b[0x10090] = b[0x10091] = b[0x10092] = b[0x10093] = 0xFF; // 4,294,967,295 frames
        cases.push_back({"frame count", b, {1, 2, 0}});
    }
    {
        std::vector<uint8_t> b = streamBytes({{0x0C, 1}});
        appendWord(b, 0xFFFFFFFF); // a second frame claiming 4,294,967,295 pairs, 5 bytes present
        b.insert(b.end(), {0x2C, 4, 0x3C, 5, 0x4C});
        b[0x10090] = 2;
        cases.push_back({"pair count, odd byte dropped", b, {1, 2}});
    }
    {
        std::vector<uint8_t> b = streamBytes({{0x0C, 1}});
        b[0x10090] = 2;
        b.insert(b.end(), {0x01, 0x00}); // the second frame's count is cut short
        cases.push_back({"frame count cut short", b, {1}});
    }
    {
        std::vector<uint8_t> b = streamBytes({});
        b.resize(0x10092); // ends inside the frame count
        cases.push_back({"no frame count", b, {}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::resetAllocationStats();
        load(c.bytes);
        EXPECT_LT(test::allocationStats().largest, size_t{1} << 20);
        const DspStream& s = test::livePlayer().dspStream;
        ASSERT_EQ(s.frames.size(), c.pairCounts.size());
        ASSERT_EQ(s.frames.size(), c.pairCounts.size());
        for (size_t f = 0; f < c.pairCounts.size(); ++f) {
            EXPECT_EQ(s.frames[f].pairCount, c.pairCounts[f]);
            EXPECT_EQ(s.frames[f].pairs.size(), 2 * size_t{c.pairCounts[f]});
        }
    }
}

// As with SPC files, a stream that ends early is still loaded: what it does not hold keeps its
// earlier value.
TEST_F(StreamTest, ShortFileKeepsTheEarlierImageBeyondItsEnd) {
    load(streamBytes({{0x0C, 1}}, 0x11));
    std::vector<uint8_t> shortFile = streamBytes({}, 0x22);
    shortFile.resize(0x108); // 0x100 bytes of RAM image
    load(shortFile);
    EXPECT_EQ(test::livePlayer().module.SoundRam[0x00FF], 0x22);
    EXPECT_EQ(test::livePlayer().module.SoundRam[0x0100], 0x11);
    EXPECT_EQ(test::livePlayer().dspStream.frames.size(), 0u);
    EXPECT_EQ(reg(kMarkRegister), 0xEE);
}

TEST_F(StreamTest, UnopenableFileChangesNothing) {
    load(streamBytes({{0x0C, 1}}));
    test::livePlayer().module.SoundRam[0x2000] = 0x77;
    EXPECT_FALSE(loadDspStreamFile(test::livePlayer(), dir.file("missing.dst")));
    EXPECT_FALSE(loadDspStreamFile(test::livePlayer(), dir.path().string()));
    EXPECT_EQ(test::livePlayer().module.SoundRam[0x2000], 0x77);
    EXPECT_EQ(test::livePlayer().dspStream.frames.size(), 1u);
}

TEST_F(StreamTest, PairsGoThroughF2AndTheTopBitOfTheRegisterIsIgnored) {
    load(streamBytes({{0x8C, 0x30}, {}}));
    replayStreamFrame(test::livePlayer(), true);
    EXPECT_EQ(reg(0x0C), 0x30);
    EXPECT_EQ(test::livePlayer().module.dsp.mixer.mainVolumeLeft, 0x30);
    EXPECT_EQ(test::livePlayer().module.SoundRam[0xF2], 0x8C);
    EXPECT_EQ(test::livePlayer().streamPosition, 1u);

    // A frame without pairs writes nothing but still advances.
    test::livePlayer().module.SoundRam[0xF2] = 0x55;
    load(streamBytes({{}, {0x0C, 1}}));
    test::livePlayer().module.SoundRam[0xF2] = 0x55;
    replayStreamFrame(test::livePlayer(), true);
    EXPECT_EQ(test::livePlayer().module.SoundRam[0xF2], 0x55);
    EXPECT_EQ(test::livePlayer().streamPosition, 1u);
}

// Three frames: the callback hears frames 0 and 1, then the restored starting state in the
// chunk of frame 2; the pre-fill only rewinds, so frame 0 lands on top of frame 2's writes.
TEST_F(StreamTest, EndOfStreamRestoresInTheCallbackAndOnlyRewindsInThePrefill) {
    const std::vector<Frame> frames = {
        {kMarkRegister, 1}, {kMarkRegister, 2}, {kMarkRegister, 3, kOtherRegister, 0x55}};
    struct Case {
        bool restartAtEnd;
        std::vector<uint8_t> mark, other; // after each of six chunks
    };
    const Case cases[] = {
        {true, {1, 2, 0xEE, 1, 2, 0xEE}, {0, 0, 0, 0, 0, 0}},
        {false, {1, 2, 3, 1, 2, 3}, {0, 0, 0x55, 0x55, 0x55, 0x55}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.restartAtEnd ? "callback" : "pre-fill");
        load(streamBytes(frames));
        test::livePlayer().module.SoundRam[0x3000] = 0x99; // survives only while nothing restores
        for (size_t chunk = 0; chunk < c.mark.size(); ++chunk) {
            replayStreamFrame(test::livePlayer(), c.restartAtEnd);
            EXPECT_EQ(reg(kMarkRegister), c.mark[chunk]) << "chunk " << chunk;
            EXPECT_EQ(reg(kOtherRegister), c.other[chunk]) << "chunk " << chunk;
            EXPECT_EQ(test::livePlayer().streamPosition, (chunk + 1) % 3) << "chunk " << chunk;
        }
        EXPECT_EQ(test::livePlayer().module.SoundRam[0x3000], c.restartAtEnd ? 0x11 : 0x99);
    }
}

TEST_F(StreamTest, EmptyStreamPlaysItsStartingStateForEver) {
    for (bool restartAtEnd : {true, false}) {
        load(streamBytes({}));
        ASSERT_EQ(test::livePlayer().dspStream.frames.size(), 0u);
        test::livePlayer().module.SoundRam[0x3000] = 0x99;
        for (int chunk = 0; chunk < 250; ++chunk)
            replayStreamFrame(test::livePlayer(), restartAtEnd);
        EXPECT_EQ(test::livePlayer().streamPosition, 0u);
        EXPECT_EQ(test::livePlayer().module.SoundRam[0x3000], 0x99); // never restored
        EXPECT_EQ(reg(kMarkRegister), 0xEE);
    }
}

// Which loader a file gets: by extension for "spc" and "dst" in any case, by its first four
// bytes for everything else.
TEST_F(StreamTest, ExtensionTableChoosesTheLoader) {
    const std::vector<uint8_t> stream = streamBytes({{0x0C, 1}}, 0x22);
    const std::vector<uint8_t> spc = spcBytes("SNES-SPC700 Sound File Data v0.30", 0x33);
    const std::vector<uint8_t> spcStartingWithDsps = spcBytes("DSPS", 0x44);
    std::vector<uint8_t> streamWithoutMagic = stream;
    streamWithoutMagic[0] = 'X';
    struct Case {
        const char* name;
        const char* extension;
        std::vector<uint8_t> bytes;
        PlaybackMode mode;
    };
    const Case cases[] = {
        {"x.spc", "spc", spc, PlaybackMode::Spc},
        {"x.SPC", "SPC", spcStartingWithDsps, PlaybackMode::Spc},
        {"x.spc", ".spc", spcStartingWithDsps, PlaybackMode::Spc},
        {"x.dst", "dst", streamWithoutMagic, PlaybackMode::DspStream},
        {"x.DsT", "DsT", stream, PlaybackMode::DspStream},
        {"x.bin", "bin", spcStartingWithDsps, PlaybackMode::DspStream},
        {"x.sp5", "sp5", spc, PlaybackMode::Spc},
        {"x.sp0", "sp0", stream, PlaybackMode::DspStream},
        {"x", "", stream, PlaybackMode::DspStream},
        {"short", "", {'D', 'S', 'P'}, PlaybackMode::Spc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " extension '" + c.extension + "'");
        const std::string path = dir.file(c.name);
        writeFile(path, c.bytes);
        test::livePlayer().playbackMode =
            c.mode == PlaybackMode::Spc ? PlaybackMode::DspStream : PlaybackMode::Spc;
        ASSERT_TRUE(loadByExtension(test::livePlayer(), path, c.extension));
        EXPECT_EQ(test::livePlayer().playbackMode, c.mode);
        EXPECT_EQ(test::livePlayer().loadedFileName, c.name);
    }
    for (const char* extension : {"spc", "dst", "sp1", ""})
        EXPECT_FALSE(loadByExtension(test::livePlayer(), dir.file("missing"), extension))
            << extension;
}

} // namespace
