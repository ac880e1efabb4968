// SPDX-License-Identifier: MIT
// A driver that waits for its command in an input port: the port bytes of the image must
// survive the restore even when the image's $F1 has the port-clear bits set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/sound_module.h"
#include "engine/engine.h"
#include "playback/driver.h"
#include "playback/player.h"
#include "support/music_files.h"

using namespace tonvex;

namespace {

constexpr uint8_t kCommand = 0x42;

// poll: MOV A,$F4 / CMP A,#$42 / BNE poll / MOV $F2,#KON / MOV $F3,#$01 / idle: BRA idle
constexpr uint8_t kPollThenKeyOn[] = {0xE4, 0xF4, 0x68, kCommand, 0xD0, 0xFA, 0x8F,
                                      0x4C, 0xF2, 0x8F, 0x01,     0xF3, 0x2F, 0xFE};
// MOV $F1,#$30: the driver clears the ports itself.
constexpr uint8_t kClearPorts[] = {0x8F, 0x30, 0xF1};

// The tone fixture with voice 0 not keyed in the image, the command at $F4 and $F1 = $30.
std::vector<uint8_t> pollingSpc(bool driverClearsPorts) {
    std::vector<uint8_t> file = test::toneSpc();
    uint8_t* ram = &file[0x100];
    uint8_t* code = ram + 0x0200;
    if (driverClearsPorts) {
        std::memcpy(code, kClearPorts, sizeof kClearPorts);
        code += sizeof kClearPorts;
    }
    std::memcpy(code, kPollThenKeyOn, sizeof kPollThenKeyOn);
    ram[0xF1] = 0x30;
    ram[0xF4] = kCommand;
    ram[0xF5] = 0x01;
    ram[0xF6] = 0x02;
    ram[0xF7] = 0x03;
    file[0x10100 + 0x4C] = 0x00; // KON
    return file;
}

} // namespace

TEST(RestorePorts, InputPortsKeepTheImageBytesAndOnlyAStoreToF1ClearsThem) {
    Engine engine;
    const struct {
        bool driverClearsPorts;
        bool sounds;
        uint8_t portsAfter[4];
    } cases[] = {
        {false, true, {kCommand, 0x01, 0x02, 0x03}},
        {true, false, {0, 0, 0, 0}},
    };
    const OutputFormat format = makeOutputFormat(32000, 16, 2, 1);
    engine.applyOutputFormat(format);
    ChunkLayout layout;
    ASSERT_TRUE(computeChunkLayout(format, layout));
    std::vector<uint8_t> pcm(layout.bufferBytes);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.driverClearsPorts ? "the driver stores $30 to $F1" : "the image's $F1");
        const std::vector<uint8_t> file = pollingSpc(c.driverClearsPorts);
        ASSERT_TRUE(engine.openMusicData(file, "poll.spc"));
        fillBuffer(engine.player(), pcm.data(), layout, false);
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(engine.player().module.SoundRam[0xF4 + p], c.portsAfter[p])
                << "input port " << p;
        EXPECT_EQ((engine.player().module.dsp.mixer.keyedVoices & 1) != 0, c.sounds)
            << "voice 0 keyed";
        const bool silent = std::all_of(pcm.begin(), pcm.end(), [](uint8_t b) { return b == 0; });
        EXPECT_EQ(!silent, c.sounds);
    }
}
