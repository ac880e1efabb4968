// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "core/sound_module.h"
#include "cpu/cpu.h"
#include "cpu/memory.h"
#include "loaders/file_reader.h"
#include "support/loaders.h"
#include "support/module.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

using namespace tonvex;
using namespace tonvex::test;

namespace {

// Writes made-up SPC files to a temporary folder, loads them into the shared live player, and
// checks the Snapshot and the module started from it. The reload and refusal tests share one
// pattern: load a good file, disturb the module so that it no longer matches its snapshot, load
// again and compare. A load that succeeds must undo the disturbance, and one that is refused must
// leave it in place. The player outlives each load, so the order of these steps matters.
constexpr size_t kSpcSize = 0x10200;

// The Snapshot as a list of bytes, each beside the file offset it is read from.
std::vector<uint8_t> flatten(const Snapshot& s) {
    // PC goes low byte first, as the file holds it at $25 and $26. The order here must match
    // flatOffsets entry for entry.
    std::vector<uint8_t> bytes = {
        static_cast<uint8_t>(s.PC), static_cast<uint8_t>(s.PC >> 8), s.A, s.X, s.Y, s.PSW, s.SP};
    bytes.insert(bytes.end(), s.ram, s.ram + kSoundRamSize);
    bytes.insert(bytes.end(), s.dspRegisters.begin(), s.dspRegisters.end());
    bytes.insert(bytes.end(), s.iplRam, s.iplRam + kIplSize);
    return bytes;
}

// The file offset of each byte flatten returns, in the same order. The list jumps from $1017F to
// $101C0, because no Snapshot field comes from the bytes between.
std::vector<uint64_t> flatOffsets() {
    std::vector<uint64_t> offsets;
    for (uint64_t o = 0x25; o < 0x2C; ++o)
        offsets.push_back(o);
    for (uint64_t o = 0; o < kSoundRamSize; ++o)
        offsets.push_back(0x100 + o);
    for (uint64_t o = 0; o < kDspRegisterCount; ++o)
        offsets.push_back(0x10100 + o);
    for (uint64_t o = 0; o < kIplSize; ++o)
        offsets.push_back(0x101C0 + o);
    return offsets;
}

// Makes the live module differ from any restart of the snapshot.
void disturbModule() {
    SoundModule& m = test::livePlayer().module;
    // A complement differs from the snapshot whatever the file held, where a fixed value could
    // happen to match it.
    m.cpu.PC = static_cast<uint16_t>(~test::livePlayer().snapshot.PC);
    m.cpu.A = static_cast<uint8_t>(~test::livePlayer().snapshot.A);
    m.SoundRam[0x0200] = static_cast<uint8_t>(~test::livePlayer().snapshot.ram[0x0200]);
    m.IplRam[5] = static_cast<uint8_t>(~test::livePlayer().snapshot.iplRam[5]);
    m.timers[0].position = 99;
    test::livePlayer().streamPosition = 42;
}

// Looks at the places disturbModule changes, apart from the timer position, and at the DSP
// registers too. A load that filled the snapshot without restarting the module would fail here.
void expectRestartedFromSnapshot() {
    const SoundModule& m = test::livePlayer().module;
    const Snapshot& s = test::livePlayer().snapshot;
    EXPECT_EQ(m.cpu.PC, s.PC);
    EXPECT_EQ(m.cpu.A, s.A);
    EXPECT_EQ(m.SoundRam[0x0200], s.ram[0x0200]);
    EXPECT_EQ(0, std::memcmp(m.IplRam, s.iplRam, kIplSize));
    EXPECT_EQ(m.dsp.registers, s.dspRegisters);
    EXPECT_EQ(test::livePlayer().streamPosition, 0u);
}

// Scans the "name: number" pairs for rchar, which counts the bytes this process got from read
// calls, cached or not. The result is 0 where the file can't be read, and the caller takes that as
// no measurement.
uint64_t bytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

} // namespace

TEST(SpcLoader, ReadsEachFieldFromItsOffset) {
    TempDir dir;
    std::vector<uint8_t> file(kSpcSize + 0x100, 0xDD); // bytes past $10200 are never used
    std::fill(file.begin(), file.begin() + kSpcSize, 0);
    // The load below must still succeed, so the header text is no ground for refusal.
    std::memcpy(file.data(), "not an SPC header", 17);
    const uint8_t registers[] = {0x00, 0x04, 0x11, 0x22, 0x33, 0x02, 0xCF}; // PC A X Y PSW SP
    std::memcpy(&file[0x25], registers, sizeof registers);
    file[0x100 + 0x0000] = 0xA1;
    file[0x100 + 0x1234] = 0xA2;
    file[0x100 + 0xFFBF] = 0xA3;
    file[0x100 + 0xFFC0] = 0xA4;
    file[0x100 + 0xFFFF] = 0xA5;
    file[0x100 + 0x00F1] = 0x00; // boot ROM off: data reads of $FFC0 show IplRam
    file[0x10100 + 0x00] = 0x7E;
    file[0x10100 + 0x6C] = 0x20;
    file[0x10100 + 0x7F] = 0x7D;
    std::fill(&file[0x10180], &file[0x101C0], 0xEE); // read and thrown away
    for (int i = 0; i < 64; ++i)
        file[0x101C0 + i] = static_cast<uint8_t>(0x40 + i);
    writeFile(dir.file("fields.spc"), file);
    // Starts in the other mode, so the last check shows that the load itself switches it.
    test::livePlayer().playbackMode = PlaybackMode::DspStream;

    ASSERT_TRUE(loadSpcFile(test::livePlayer(), dir.file("fields.spc")));
    const SoundModule& m = test::livePlayer().module;
    EXPECT_EQ(test::livePlayer().snapshot.PC, 0x0400);
    EXPECT_EQ(m.cpu.PC, 0x0400);
    EXPECT_EQ(m.cpu.A, 0x11);
    EXPECT_EQ(m.cpu.X, 0x22);
    EXPECT_EQ(m.cpu.Y, 0x33);
    EXPECT_EQ(packPsw(test::live().cpu), 0x02);
    EXPECT_EQ(m.cpu.SP, 0xCF);
    EXPECT_EQ(m.SoundRam[0x0000], 0xA1);
    EXPECT_EQ(m.SoundRam[0x1234], 0xA2);
    EXPECT_EQ(m.SoundRam[0xFFBF], 0xA3);
    EXPECT_EQ(m.SoundRam[0xFFC0], 0xA4) << "the RAM image's top bytes stay in SoundRam";
    EXPECT_EQ(m.SoundRam[0xFFFF], 0xA5);
    EXPECT_EQ(m.dsp.registers[0x00], 0x7E);
    EXPECT_EQ(m.dsp.registers[0x6C], 0x20);
    EXPECT_EQ(m.dsp.registers[0x7F], 0x7D);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(m.IplRam[i], 0x40 + i);
        EXPECT_EQ(test::livePlayer().snapshot.iplRam[i], 0x40 + i);
    }
    // With the boot ROM off, the read finds the first IplRam byte, $40, and not the $A4 that
    // SoundRam holds at the same address.
    EXPECT_EQ(readMemory(test::livePlayer(), 0xFFC0), 0x40);
    EXPECT_EQ(test::livePlayer().loadedFileName, "fields.spc");
    EXPECT_EQ(test::livePlayer().playbackMode, PlaybackMode::Spc);
}

// Every Snapshot byte the file does not reach keeps what the previous load left.
TEST(SpcLoader, ShortFileKeepsThePreviousSnapshotBeyondItsEnd) {
    // The cuts fall mostly on or beside field edges. A length of $26 splits PC, with a new low
    // byte and an old high byte; $80F1 ends inside the RAM image; $10180 and $101C0 bound the
    // unused gap.
    const size_t lengths[] = {0,       1,       0x25,    0x26,    0x27,    0x2B,    0x2C,
                              0x100,   0x101,   0x80F1,  0x100FF, 0x10100, 0x10101, 0x1017F,
                              0x10180, 0x101C0, 0x101C1, 0x101FF, 0x10200};
    TempDir dir;
    const std::vector<uint8_t> previous = patternBytes(kSpcSize, 0x01);
    const std::vector<uint8_t> next = patternBytes(kSpcSize, 0x80);
    const std::vector<uint64_t> offsets = flatOffsets();
    writeFile(dir.file("previous.spc"), previous);
    for (size_t length : lengths) {
        SCOPED_TRACE(testing::Message() << "file of " << length << " bytes");
        // Loaded anew each round, because the short file before it left a mixture in the snapshot.
        ASSERT_TRUE(loadSpcFile(test::livePlayer(), dir.file("previous.spc")));
        disturbModule();
        const std::vector<uint8_t> shortFile(next.begin(), next.begin() + length);
        writeFile(dir.file("short.sp1"), shortFile);

        ASSERT_TRUE(loadSpcFile(test::livePlayer(), dir.file("short.sp1")));
        std::vector<uint8_t> expected(offsets.size());
        for (size_t k = 0; k < offsets.size(); ++k)
            expected[k] = offsets[k] < length ? next[offsets[k]] : previous[offsets[k]];
        const long wrong = firstDifference(flatten(test::livePlayer().snapshot), expected);
        // The index counts entries of the flat list, so offsets turns it into a place in the file;
        // -1 means no difference and must not be used as an index.
        EXPECT_EQ(wrong, -1) << "file offset $" << std::hex << (wrong < 0 ? 0 : offsets[wrong]);
        expectRestartedFromSnapshot();
        EXPECT_EQ(test::livePlayer().loadedFileName, "short.sp1");
    }
}

TEST(SpcLoader, FileNameIsWhatFollowsTheLastSeparator) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"C:\\Music\\song.spc", "song.spc"}, {"/home/a/b.sp3", "b.sp3"},
        {"disk:track.spc", "track.spc"},     {"plain.SPC", "plain.SPC"},
        {"a/b\\c:d.spc", "d.spc"},           {"a:b/c\\d.spc", "d.spc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileNameOf(c.path), c.name) << c.path;

    TempDir dir;
    // Backslash and colon are ordinary characters in a POSIX file name, so this is one file in the
    // temporary folder, though the name shown starts after the backslash.
    const std::string odd = dir.file("game:disc\\07 boss.spc");
    writeFile(odd, patternBytes(kSpcSize, 3));
    ASSERT_TRUE(loadSpcFile(test::livePlayer(), odd));
    EXPECT_EQ(test::livePlayer().loadedFileName, "07 boss.spc");
}

TEST(SpcLoader, GigabyteFileReadsOnlyTheBytesItUses) {
    TempDir dir;
    const std::string path = dir.file("huge.spc");
    std::vector<uint8_t> image = patternBytes(kSpcSize, 9);
    writeFile(path, image);
    // Grows the file to 1 GiB with a hole that reads as zeros, so hardly any disk space is used.
    ASSERT_EQ(::truncate(path.c_str(), 1ll << 30), 0);

    const uint64_t before = bytesReadSoFar();
    ASSERT_TRUE(loadSpcFile(test::livePlayer(), path));
    const uint64_t read = bytesReadSoFar() - before;
    if (before != 0) {
        // The 4096 bytes of slack leave room for reading the counter itself, since the first
        // measurement's own bytes are counted only after its value is taken.
        EXPECT_LT(read, kSpcSize + 4096) << "bytes read for one load";
    }
    EXPECT_EQ(test::livePlayer().snapshot.PC, image[0x25] | image[0x26] << 8);
    EXPECT_EQ(0, std::memcmp(test::livePlayer().snapshot.ram, &image[0x100], kSoundRamSize));
    EXPECT_EQ(0, std::memcmp(test::livePlayer().snapshot.iplRam, &image[0x101C0], kIplSize));
}

// Each test starts with a good file loaded and the module out of step with its snapshot, so even a
// refusal that merely restarted the old song would show as a change.
class SpcLoaderRefuses : public testing::Test {
  protected:
    void SetUp() override {
        writeFile(dir.file("good.spc"), patternBytes(kSpcSize, 5));
        ASSERT_TRUE(loadSpcFile(test::livePlayer(), dir.file("good.spc")));
        disturbModule();
    }

    TempDir dir;
};

TEST_F(SpcLoaderRefuses, WhatIsNotARegularFileAndChangesNothing) {
    ASSERT_EQ(::mkfifo(dir.file("pipe.spc").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir(dir.file("folder.spc").c_str(), 0755), 0);
    // Link targets are relative to the link's folder: this one leads to the FIFO, the next to a
    // name that is never created.
    ASSERT_EQ(::symlink("pipe.spc", dir.file("to-pipe.spc").c_str()), 0);
    ASSERT_EQ(::symlink("gone.spc", dir.file("dangling.spc").c_str()), 0);
    // The explicit length of 12 keeps the zero byte in the last path; as a C string it would end
    // at "bad". A slash or a further name after good.spc treats a regular file as a folder.
    const std::string paths[] = {
        "",
        dir.file("missing.spc"),
        dir.file("folder.spc"),
        dir.file("pipe.spc"),
        dir.file("to-pipe.spc"),
        dir.file("dangling.spc"),
        dir.file("good.spc") + "/",
        dir.file("good.spc/inside.spc"),
        "/dev/zero",
        "/dev/null",
        "/dev/urandom",
        std::string("bad\0name.spc", 12),
    };
    // One capture serves every path, since no refusal may change anything.
    const PlayerState before = PlayerState::capture();
    ::alarm(10); // a loader that blocks on the FIFO ends the test here instead of hanging
    for (const std::string& path : paths) {
        EXPECT_FALSE(loadSpcFile(test::livePlayer(), path)) << path;
        const PlayerState after = PlayerState::capture();
        EXPECT_TRUE(after == before)
            << path << ": module byte " << firstDifference(before.module, after.module);
    }
    ::alarm(0);
}

TEST_F(SpcLoaderRefuses, AFileWithoutReadPermission) {
    const std::string locked = dir.file("locked.spc");
    writeFile(locked, patternBytes(kSpcSize, 6));
    // Root can read a file whatever its mode, so the check below has to run without root.
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    // The folder must stay open to other users, or the locked file would be refused for the wrong
    // reason.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir.file("good.spc").c_str(), 0644), 0);
    const int status = runWithoutRoot([&] {
        if (!loadSpcFile(test::livePlayer(), dir.file("good.spc")))
            return 2; // the directory itself is reachable
        // The good load has just restarted the module, so it is disturbed again before the state
        // is captured.
        disturbModule();
        const PlayerState before = PlayerState::capture();
        const bool loaded = loadSpcFile(test::livePlayer(), locked);
        return !loaded && PlayerState::capture() == before ? 0 : 1;
    });
    if (status == kCannotDropRoot) GTEST_SKIP() << "cannot give up root here";
    EXPECT_EQ(status, 0) << "1: loaded or changed state; 2: readable file refused";
}
