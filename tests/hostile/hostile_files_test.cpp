// SPDX-License-Identifier: MIT
// Files from outside that no player writes: truncated snapshots, paths that are no readable
// regular file, and files far larger than anything they claim, through every loader.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/loaders.h"
#include "support/module.h"
#include "support/music_files.h"
#include "support/output_formats.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

using namespace tonvex;
using namespace tonvex::test;

namespace {

constexpr size_t kSpcSize = 0x10200;

struct Loader {
    const char* name;
    std::function<bool(const std::string&)> load;
};

Loader byExtension(const char* extension) {
    return {extension, [extension](const std::string& path) {
                return loadByExtension(test::livePlayer(), path, extension);
            }};
}

// A loader of the live player.
std::function<bool(const std::string&)> onLive(bool (*load)(Player&, const std::string&)) {
    return [load](const std::string& path) { return load(test::livePlayer(), path); };
}

// Every way the player can reach a loader.
std::vector<Loader> everyLoader() {
    return {{"loadSpcFile", onLive(loadSpcFile)},
            {"loadDspStreamFile", onLive(loadDspStreamFile)},
            {"loadMusicFile", onLive(loadMusicFile)},
            byExtension("spc"),
            byExtension("DST"),
            byExtension("sp1"),
            byExtension("")};
}

// A snapshot with the header text, pattern bytes everywhere else.
std::vector<uint8_t> spcFile(uint8_t seed) {
    std::vector<uint8_t> bytes = patternBytes(kSpcSize, seed);
    const char header[] = "SNES-SPC700 Sound File Data v0.30";
    std::memcpy(bytes.data(), header, sizeof header - 1);
    return bytes;
}

// What a loader may change, the stream included.
struct LoadedState {
    PlayerState player;
    std::vector<std::vector<uint8_t>> frames;

    static LoadedState capture() {
        LoadedState state{PlayerState::capture(), {}};
        for (const DspWriteFrame& frame : test::livePlayer().dspStream.frames)
            state.frames.push_back(frame.pairs);
        return state;
    }
    bool operator==(const LoadedState&) const = default;
};

// Makes the live module differ from any restart of the snapshot.
void disturbModule() {
    test::livePlayer().module.cpu.PC ^= 0x5555;
    test::livePlayer().module.SoundRam[0x0200] ^= 0xFF;
    test::livePlayer().streamPosition = 1;
}

// Through the routes that end in the SPC loader, a file cut anywhere loads exactly as
// loadSpcFile loads it: what the file holds replaces the snapshot, the rest stays as it was.
TEST(HostileFiles, TruncatedSpcLoadsAsTheSpcLoaderLoadsIt) {
    const size_t lengths[] = {0,     1,      3,       4,       0x25,    0x27,    0x2C,
                              0x100, 0x8100, 0x100FF, 0x10100, 0x10180, 0x101C0, 0x101FF};
    const Loader routes[] = {{"loadMusicFile", onLive(loadMusicFile)},
                             byExtension("spc"),
                             byExtension("SPC"),
                             byExtension("sp1"),
                             byExtension("")};
    TempDir dir;
    const std::string full = dir.file("full.spc"), cut = dir.file("cut.sp1");
    writeFile(full, spcFile(0x01));
    const std::vector<uint8_t> next = spcFile(0x80);
    const std::vector<OutputFormat> formats = everyOutputFormat();
    const OutputFormat base = makeOutputFormat(32000, 16, 2, 1);
    size_t formatIndex = 0;
    for (size_t length : lengths) {
        writeFile(cut, std::vector<uint8_t>(next.begin(), next.begin() + length));
        const auto loadBoth = [&](const std::function<bool(const std::string&)>& load) {
            EXPECT_TRUE(loadSpcFile(test::livePlayer(), full));
            disturbModule();
            EXPECT_TRUE(load(cut));
        };
        // Playing leaves state no load resets (the FIR ring, a voice's last samples): compare
        // the loads before any of them plays.
        configureMixer(test::livePlayer(), base);
        loadBoth(onLive(loadSpcFile));
        const PlayerState expected = PlayerState::capture();
        for (const Loader& route : routes) {
            SCOPED_TRACE(testing::Message() << route.name << ", " << length << " bytes");
            test::livePlayer().playbackMode = PlaybackMode::DspStream;
            loadBoth(route.load);
            EXPECT_EQ(test::livePlayer().playbackMode, PlaybackMode::Spc);
            const PlayerState got = PlayerState::capture();
            EXPECT_TRUE(got == expected)
                << "module byte " << firstDifference(got.module, expected.module)
                << ", snapshot byte " << firstDifference(got.snapshot, expected.snapshot);
        }
        for (const Loader& route : routes)
            renderEveryByte(
                formats[formatIndex++ % formats.size()], [&] { loadBoth(route.load); }, 1, 1);
    }
}

class HostilePaths : public testing::Test {
  protected:
    // A stream is loaded and playing has moved it on: a refused path must leave all of it.
    void SetUp() override {
        ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
        good_ = dir_.file("good.dst");
        writeFile(good_, streamFile({{kMarkRegister, 1}, {0x0C, 0x20}}));
        ASSERT_EQ(::chmod(good_.c_str(), 0644), 0);
    }
    bool loadGood() {
        if (!loadDspStreamFile(test::livePlayer(), good_)) return false;
        disturbModule();
        return true;
    }

    TempDir dir_;
    std::string good_;
};

TEST_F(HostilePaths, WhatIsNoRegularFileIsRefusedByEveryLoaderAndChangesNothing) {
    ASSERT_EQ(::mkfifo(dir_.file("pipe.dst").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir(dir_.file("folder.dst").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("pipe.dst", dir_.file("to-pipe.spc").c_str()), 0);
    ASSERT_EQ(::symlink("folder.dst", dir_.file("to-folder.sp1").c_str()), 0);
    ASSERT_EQ(::symlink("gone.dst", dir_.file("dangling.dst").c_str()), 0);
    const std::string paths[] = {
        "",
        dir_.file("missing.dst"),
        dir_.file("folder.dst"),
        dir_.file("to-folder.sp1"),
        dir_.file("pipe.dst"),
        dir_.file("to-pipe.spc"),
        dir_.file("dangling.dst"),
        good_ + "/",
        "/dev/zero",
        "/dev/null",
        "/",
        std::string("bad\0name.dst", 12),
    };
    ::alarm(20); // a loader that blocks on the FIFO ends the test here instead of hanging
    for (const Loader& loader : everyLoader()) {
        ASSERT_TRUE(loadGood());
        const LoadedState before = LoadedState::capture();
        for (const std::string& path : paths) {
            EXPECT_FALSE(loader.load(path)) << loader.name << " " << path;
            EXPECT_TRUE(LoadedState::capture() == before) << loader.name << " " << path;
        }
    }
    ::alarm(0);
}

TEST_F(HostilePaths, AFileWithoutReadPermissionIsRefusedByEveryLoader) {
    const std::string locked = dir_.file("locked.dst");
    writeFile(locked, streamFile({{kMarkRegister, 2}}));
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    const int status = runWithoutRoot([&] {
        for (const Loader& loader : everyLoader()) {
            if (!loadGood()) return 2; // the directory itself is reachable
            const LoadedState before = LoadedState::capture();
            if (loader.load(locked) || !(LoadedState::capture() == before)) return 1;
        }
        return 0;
    });
    if (status == kCannotDropRoot) GTEST_SKIP() << "cannot give up root here";
    EXPECT_EQ(status, 0) << "1: loaded or changed state; 2: readable file refused";
}

// 16 GiB files with holes: a snapshot reads its 66 KB; a stream that claims 4,294,967,295
// frames and has room for them all in zeros keeps what fits the stream's memory limit, over an
// hour of frames, and plays.
TEST(HostileFiles, SparseFilesOf16GiBLoadWithinTheLimits) {
    TempDir dir;
    const uint64_t size = uint64_t{1} << 34;
    const std::string spc = dir.file("huge.sp1"), dst = dir.file("huge.dst");
    const std::vector<uint8_t> image = spcFile(0x42);
    writeFile(spc, image);
    writeFile(dst, streamFile({{kMarkRegister, 1}}, 0xFFFFFFFF));
    for (const std::string& path : {spc, dst})
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0) << path;

    for (const Loader& loader :
         {Loader{"loadMusicFile", onLive(loadMusicFile)}, byExtension("sp1")}) {
        SCOPED_TRACE(loader.name);
        ASSERT_TRUE(loader.load(spc));
        EXPECT_EQ(test::livePlayer().playbackMode, PlaybackMode::Spc);
        EXPECT_EQ(0, std::memcmp(test::livePlayer().snapshot.ram, &image[0x100], kSoundRamSize));
        renderEveryByte(
            makeOutputFormat(32000, 16, 2, 1), [&] { loader.load(spc); }, 1, 1);
    }
    const Loader streamLoaders[] = {{"loadDspStreamFile", onLive(loadDspStreamFile)},
                                    {"loadMusicFile", onLive(loadMusicFile)},
                                    byExtension("dst")};
    for (const Loader& loader : streamLoaders) {
        SCOPED_TRACE(loader.name);
        ASSERT_TRUE(loader.load(dst));
        const DspStream& stream = test::livePlayer().dspStream;
        EXPECT_EQ(test::livePlayer().playbackMode, PlaybackMode::DspStream);
        EXPECT_GT(stream.frames.size(), 360000u);
        EXPECT_LE(stream.frames.size() * sizeof(DspWriteFrame), kMaxStreamBytes);
        EXPECT_EQ(stream.frames[0].pairs, (Frame{kMarkRegister, 1}));
        EXPECT_EQ(stream.frames.back().pairCount, 0u);
        renderEveryByte(
            makeOutputFormat(32000, 16, 2, 1), [&] { loader.load(dst); }, 1, 1);
    }
}

// A frame keeps the writes a processor could make in its 10 ms; the pairs past them are passed
// over and the frames after it are read as they stand, also when the excess is 4 GiB of holes.
TEST(HostileFiles, PairsPastAFramesLimitArePassedOver) {
    const uint32_t excesses[] = {3, 0x80000000u - kMaxFramePairs};
    TempDir dir;
    const std::string path = dir.file("long-frame.dst");
    for (uint32_t excess : excesses) {
        SCOPED_TRACE(testing::Message() << excess << " pairs too many");
        const uint32_t claimed = kMaxFramePairs + excess;
        Frame first;
        for (uint32_t p = 0; p < std::min<uint32_t>(claimed, kMaxFramePairs + 3); ++p)
            first.insert(first.end(), {uint8_t(p), uint8_t(p >> 8)});
        std::vector<uint8_t> bytes = streamFile({first, {0x1C, 0x44}});
        const size_t firstCount = 0x10094;
        for (int i = 0; i < 4; ++i)
            bytes[firstCount + i] = static_cast<uint8_t>(claimed >> (8 * i));
        const std::vector<uint8_t> second(bytes.end() - 6, bytes.end());
        bytes.resize(bytes.size() - 6);
        writeFile(path, bytes);
        // The second frame goes where the first one's pairs end: past a hole if they are many.
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const off_t at = static_cast<off_t>(firstCount + 4 + 2 * uint64_t{claimed});
        ASSERT_EQ(::pwrite(fd, second.data(), second.size(), at), ssize_t(second.size()));
        ::close(fd);

        ASSERT_TRUE(loadDspStreamFile(test::livePlayer(), path));
        const DspStream& stream = test::livePlayer().dspStream;
        ASSERT_EQ(stream.frames.size(), 2u);
        EXPECT_EQ(stream.frames[0].pairCount, kMaxFramePairs);
        EXPECT_TRUE(std::equal(stream.frames[0].pairs.begin(), stream.frames[0].pairs.end(),
                               first.begin()));
        EXPECT_EQ(stream.frames[1].pairs, (Frame{0x1C, 0x44}));
    }
}

} // namespace
