// SPDX-License-Identifier: MIT
// The idle-loop check compares no S-DSP state, so the processor's part of a chunk must leave the
// S-DSP as it found it: the mixer runs only between chunks, a read of any register gives the
// same value all through a chunk, and the one read that changes anything is ENDX's, which clears
// it. Mixing inside the instruction loop, or a register that moves as it is read, fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "core/sound_module.h"
#include "engine/engine.h"
#include "playback/driver.h"
#include "playback/player.h"
#include "support/module.h"

using namespace tonvex;

namespace {

TEST(DspStill, TheProcessorsPartOfAChunkChangesNoDspStateButByEndxRead) {
    const std::filesystem::path demo =
        std::filesystem::path(TONVEX_SOURCE_DIR) / "examples" / "demo.spc";
    const OutputFormat format = makeOutputFormat(32000, 16, 2, 1);
    ChunkLayout layout;
    ASSERT_TRUE(computeChunkLayout(format, layout));
    std::vector<uint8_t> chunk(layout.bufferBytes);
    for (int r = 0; r < 256; ++r) {
        SCOPED_TRACE(testing::Message() << "register $" << std::hex << r);
        for (const bool fastForward : {false, true}) {
            Engine engine;
            engine.applyOutputFormat(format);
            ASSERT_TRUE(engine.openMusicFile(demo.string(), ExtensionRule::LastDotOfName));
            Player& p = engine.player();
            // Into the song, so that voices sound, envelopes move and ENDX has bits.
            for (int c = 0; c < 40; ++c)
                renderChunk(p, chunk.data(), layout, c % kChunksPerBuffer, true);
            SoundModule& m = p.module;
            m.dsp.registers[dsp::ENDX] = 0xA5;
            // MOV $F2,#r; MOV A,$F3; MOV $21,A; then for ever MOV A,$F3; MOV $20,A.
            const uint8_t program[] = {0x8F, static_cast<uint8_t>(r),
                                       0xF2, 0xE4,
                                       0xF3, 0xC4,
                                       0x21, 0xE4,
                                       0xF3, 0xC4,
                                       0x20, 0x2F,
                                       0xFA};
            std::copy(std::begin(program), std::end(program), m.SoundRam + 0x0300);
            m.cpu.PC = 0x0300;
            m.cpu.directPage = 0;
            p.idleFastForward = fastForward;
            DspState expected = m.dsp;
            const bool readsEndx = (r & 0x7F) == dsp::ENDX;
            if (readsEndx) expected.registers[dsp::ENDX] = 0;

            runSpcChunk(p);

            EXPECT_EQ(test::bytesOf(m.dsp), test::bytesOf(expected));
            EXPECT_EQ(m.SoundRam[0x21], readsEndx ? 0xA5 : m.SoundRam[0x20])
                << "the first read and the last of the chunk";
        }
    }
}

} // namespace
