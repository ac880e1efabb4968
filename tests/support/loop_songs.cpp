// SPDX-License-Identifier: MIT
#include "support/loop_songs.h"

#include <cstring>
#include <map>
#include <string>

namespace tonvex::test {

namespace {

constexpr uint16_t kCode = 0x0200;
constexpr uint16_t kDirectory = 0x1000, kSquare = 0x1100, kRamp = 0x1200, kSong = 0x2000;
// Direct page: the song cursor (word), ticks to wait, the vibrato counter (word), voice 0's
// pitch low byte.
constexpr uint8_t vCursor = 0x00, vWait = 0x02, vCounter = 0x04, vPitchLow = 0x06;
enum Event : uint8_t { Write = 1, Wait = 2, Jump = 3, PitchLow = 4, End = 5 };

// Code with labels for the branches.
struct Code {
    std::vector<uint8_t> bytes;
    std::map<std::string, uint16_t> labels;
    std::vector<std::pair<size_t, std::string>> branches;

    uint16_t here() const { return static_cast<uint16_t>(kCode + bytes.size()); }
    void label(const std::string& name) { labels[name] = here(); }
    void op(std::initializer_list<uint8_t> b) { bytes.insert(bytes.end(), b); }
    void branch(uint8_t opcode, const std::string& to) {
        op({opcode, 0});
        branches.emplace_back(bytes.size() - 1, to);
    }
    void link() {
        for (const auto& [at, to] : branches)
            bytes[at] = static_cast<uint8_t>(labels.at(to) - (kCode + at + 1));
    }
};

std::vector<uint8_t> driver(bool vibrato, uint8_t timerTarget, uint16_t dspTable) {
    Code c;
    c.op({0x20, 0xCD, 0xEF, 0xBD, 0xCD, 0x00}); // clrp; mov x,#$EF; mov sp,x; mov x,#0
    c.label("init");
    c.op({0xF5, static_cast<uint8_t>(dspTable), static_cast<uint8_t>(dspTable >> 8)});
    c.branch(0x30, "ready"); // bmi: $FF ends the table
    c.op({0xC4, 0xF2, 0x3D});
    c.op({0xF5, static_cast<uint8_t>(dspTable), static_cast<uint8_t>(dspTable >> 8)});
    c.op({0xC4, 0xF3, 0x3D});
    c.branch(0x2F, "init");
    c.label("ready");
    c.op({0x8F, static_cast<uint8_t>(kSong), vCursor, 0x8F, kSong >> 8, vCursor + 1});
    c.op({0x8F, 1, vWait, 0x8F, timerTarget, 0xFA, 0x8F, 0x01, 0xF1});
    c.label("idle");
    c.op({0xE4, 0xFD}); // mov a,T0OUT
    c.branch(0xF0, "idle");
    if (vibrato) {
        // incw counter; a = counter high & 1 | pitch low; voice 0's pitch low register
        c.op({0x3A, vCounter, 0xE4, vCounter + 1, 0x28, 0x01, 0x04, vPitchLow});
        c.op({0x8F, 0x02, 0xF2, 0xC4, 0xF3});
    }
    c.op({0x8B, vWait}); // dec wait
    c.branch(0xD0, "idle");
    c.label("event");
    c.op({0x8D, 0x00, 0xF7, vCursor, 0x3A, vCursor}); // mov y,#0; a = next byte
    c.op({0x68, Write});
    c.branch(0xF0, "write");
    c.op({0x68, Wait});
    c.branch(0xF0, "wait");
    c.op({0x68, Jump});
    c.branch(0xF0, "jump");
    c.op({0x68, PitchLow});
    c.branch(0xF0, "pitchLow");
    c.op({0x8F, 0x5C, 0xF2, 0x8F, 0xFF, 0xF3}); // the end: every voice off
    c.label("halt");
    c.branch(0x2F, "halt");
    c.label("write");
    c.op({0xF7, vCursor, 0x3A, vCursor, 0xC4, 0xF2, 0xF7, vCursor, 0x3A, vCursor, 0xC4, 0xF3});
    c.branch(0x2F, "event");
    c.label("wait");
    c.op({0xF7, vCursor, 0x3A, vCursor, 0xC4, vWait});
    c.branch(0x2F, "idle");
    c.label("jump");
    c.op({0xF7, vCursor, 0x2D, 0x3A, vCursor, 0xF7, vCursor, 0xC4, vCursor + 1, 0xAE, 0xC4,
          vCursor});
    c.branch(0x2F, "event");
    c.label("pitchLow");
    c.op({0xF7, vCursor, 0x3A, vCursor, 0xC4, vPitchLow});
    c.branch(0x2F, "event");
    c.link();
    return c.bytes;
}

void noteEvents(std::vector<uint8_t>& song, const SongNote& n, bool vibrato) {
    const auto reg = [&n](uint8_t r) { return static_cast<uint8_t>(n.voice << 4 | r); };
    const auto low = static_cast<uint8_t>(n.pitch & 0xFE);
    if (vibrato && n.voice == 0) song.insert(song.end(), {PitchLow, low});
    song.insert(song.end(), {Write, reg(4), n.source, Write, reg(2), low, Write, reg(3),
                             static_cast<uint8_t>(n.pitch >> 8), Write, 0x4C,
                             static_cast<uint8_t>(1 << n.voice), Wait, n.ticks});
}

std::vector<uint8_t> spcOf(const std::vector<uint8_t>& ram) {
    std::vector<uint8_t> f(0x10200, 0);
    const char* header = "SNES-SPC700 Sound File Data v0.30";
    std::memcpy(f.data(), header, std::strlen(header));
    f[0x21] = f[0x22] = 0x1A;
    f[0x23] = 0x1B; // no tag
    f[0x24] = 30;
    f[0x25] = static_cast<uint8_t>(kCode);
    f[0x26] = kCode >> 8;
    f[0x2B] = 0xEF;
    std::memcpy(&f[0x100], ram.data(), ram.size());
    f[0x10100 + 0x6C] = 0x60; // FLG: muted until the driver sets up
    return f;
}

} // namespace

double LoopSongPlan::introSeconds() const {
    int ticks = 1;
    for (const SongNote& n : intro)
        ticks += n.ticks;
    return ticks * tickSeconds();
}

double LoopSongPlan::loopSeconds() const {
    int ticks = 0;
    for (const SongNote& n : loop)
        ticks += n.ticks;
    return ticks * tickSeconds();
}

std::vector<uint8_t> loopSongSpc(const LoopSongPlan& plan) {
    std::vector<uint8_t> ram(0x10000, 0);
    // FLG echo writes off, volumes, the directory, then per voice its levels and envelope:
    // a quick attack, a fall to a quarter and a slow decay, so that the rhythm shows.
    std::vector<uint8_t> table = {
        0x6C, 0x20, 0x0C, 0x60, 0x1C, 0x60, 0x2C, 0, 0x3C, 0, 0x5D, kDirectory >> 8,
        0x4D, 0,    0x3D, 0,    0x2D, 0,    0x5C, 0};
    for (uint8_t v = 0; v < 4; ++v)
        for (auto [r, value] :
             {std::pair<uint8_t, uint8_t>{0, 0x50}, {1, 0x50}, {5, 0xFF}, {6, 0x2E}})
            table.insert(table.end(), {static_cast<uint8_t>(v << 4 | r), value});
    table.push_back(0xFF);
    const uint16_t tableAt = 0x0F00;
    std::memcpy(&ram[tableAt], table.data(), table.size());
    const std::vector<uint8_t> code = driver(plan.vibrato, plan.timerTarget, tableAt);
    std::memcpy(&ram[kCode], code.data(), code.size());
    const uint8_t directory[] = {kSquare & 0xFF, kSquare >> 8, kSquare & 0xFF, kSquare >> 8,
                                 kRamp & 0xFF,   kRamp >> 8,   kRamp & 0xFF,   kRamp >> 8};
    std::memcpy(&ram[kDirectory], directory, sizeof directory);
    // A 32-sample square (two blocks, shift 11) and a 16-sample ramp, both looping.
    ram[kSquare] = 0xB0;
    std::memset(&ram[kSquare + 1], 0x77, 8);
    ram[kSquare + 9] = 0xB3;
    std::memset(&ram[kSquare + 10], 0x99, 8);
    const uint8_t ramp[] = {0xB3, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67};
    std::memcpy(&ram[kRamp], ramp, sizeof ramp);
    std::vector<uint8_t> song;
    for (const SongNote& n : plan.intro)
        noteEvents(song, n, plan.vibrato);
    const auto loopAt = static_cast<uint16_t>(kSong + song.size());
    for (const SongNote& n : plan.loop)
        noteEvents(song, n, plan.vibrato);
    if (plan.ends)
        song.push_back(End);
    else
        song.insert(song.end(),
                    {Jump, static_cast<uint8_t>(loopAt), static_cast<uint8_t>(loopAt >> 8)});
    std::memcpy(&ram[kSong], song.data(), song.size());
    ram[0xF1] = 0x80;
    return spcOf(ram);
}

std::vector<uint8_t> floodingSpc() {
    std::vector<uint8_t> ram(0x10000, 0);
    // mov $F2,#$02; loop: inc a; mov $F3,a; bra loop
    const uint8_t code[] = {0x8F, 0x02, 0xF2, 0xBC, 0xC4, 0xF3, 0x2F, 0xFB};
    std::memcpy(&ram[kCode], code, sizeof code);
    return spcOf(ram);
}

} // namespace tonvex::test
