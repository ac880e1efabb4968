// SPDX-License-Identifier: MIT
// What --record-dst writes: the stream layout, every dspWrite with the byte at $F2 as the
// program left it, frames per chunk, and the closing empty frame.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dsp/dsp.h"
#include "engine/dsp_stream_recorder.h"
#include "engine/engine.h"
#include "machine/machine.h"
#include "playback/player.h"
#include "support/module.h"
#include "support/music_files.h"
#include "support/temp_dir.h"

using namespace tonvex;

namespace {

uint32_t wordAt(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
}

TEST(DspStreamRecorder, RecordsEachChunksWritesAsTheProgramMadeThem) {
    Engine engine;
    // At $0200: MOV $F2,#$8C; MOV $F3,#$40; MOV $F3,#$41; then a branch to itself.
    std::vector<uint8_t> spc = test::toneSpc();
    const uint8_t program[] = {0x8F, 0x8C, 0xF2, 0x8F, 0x40, 0xF3, 0x8F, 0x41, 0xF3, 0x2F, 0xFE};
    std::memcpy(&spc[0x100 + 0x0200], program, sizeof program);
    test::TempDir dir;
    test::writeFile(dir.file("writes.spc"), spc);

    OutputFormat format;
    format.sampleRate = 32000;
    engine.applyOutputFormat(format);
    ASSERT_TRUE(engine.openMusicFile(dir.file("writes.spc"), ExtensionRule::LastDotOfName));
    engine.setSongEnd(SongLength{960, 960}); // 30 ms
    DspStreamRecorder recorder;
    engine.recordDspStream(&recorder);
    std::vector<uint8_t> pcm(2 * 3840);
    ASSERT_EQ(engine.render(pcm), 3840u);
    engine.recordDspStream(nullptr);
    engine.setSongEnd(std::nullopt);
    ASSERT_EQ(recorder.frameCount(), 3u);
    const std::vector<uint8_t> stream = recorder.streamFile();

    ASSERT_EQ(stream.size(), 0x10094u + 4 + 4 + 4 + 4 + 4);
    EXPECT_EQ(std::memcmp(stream.data(), "DSPS", 4), 0);
    EXPECT_EQ(stream[0x8 + 0xF2], 0x8C) << "the RAM as the first chunk left it";
    EXPECT_EQ(stream[0x8 + 0x0400], 0xC3) << "the sample";
    EXPECT_EQ(stream[0x1000C + 0x4C], 0x01) << "the snapshot's DSP registers";
    EXPECT_EQ(wordAt(stream, 0x10090), 4u) << "three chunks and the closing empty frame";
    EXPECT_EQ(wordAt(stream, 0x10094), 2u);
    EXPECT_EQ(std::vector<uint8_t>(stream.begin() + 0x10098, stream.begin() + 0x1009C),
              (std::vector<uint8_t>{0x8C, 0x40, 0x8C, 0x41}));
    for (size_t at = 0x1009C; at < stream.size(); at += 4)
        EXPECT_EQ(wordAt(stream, at), 0u);
}

// The hook holds one recorder: the last one started. Stopping another leaves it alone, and a
// recorder that ends while recording takes the hook with it.
TEST(DspStreamRecorder, TheLastStartedRecordsAndAnEndedOneLeavesNoHook) {
    Engine engine;
    Player& player = engine.player();
    resetSoundModule(player);
    auto store = [&player](uint8_t value) {
        player.module.SoundRam[0xF2] = 0x0C; // MVOLL
        Dsp dsp = player.dsp();
        dspWrite(dsp, value);
    };
    auto firstFrame = [](const DspStreamRecorder& recorder) {
        const std::vector<uint8_t> stream = recorder.streamFile();
        const uint32_t pairs = wordAt(stream, 0x10094);
        return std::vector<uint8_t>(stream.begin() + 0x10098, stream.begin() + 0x10098 + 2 * pairs);
    };
    DspStreamRecorder first, second;
    first.start(player);
    second.start(player);
    store(0x11);
    first.stop();
    store(0x12);
    first.endChunk();
    second.endChunk();
    EXPECT_EQ(firstFrame(first), (std::vector<uint8_t>{}));
    EXPECT_EQ(firstFrame(second), (std::vector<uint8_t>{0x0C, 0x11, 0x0C, 0x12}));
    {
        DspStreamRecorder third;
        third.start(player);
    }
    EXPECT_EQ(engine.player().dspWriteRecorder.record, nullptr);
    EXPECT_EQ(engine.player().dspWriteRecorder.context, nullptr);
    store(0x13); // reaches no recorder
}

} // namespace
