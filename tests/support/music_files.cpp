// SPDX-License-Identifier: MIT
#include "support/music_files.h"

#include <cstring>

#include "core/sound_module.h"
#include "support/module.h"

namespace tonvex::test {

// Builds SPC and stream files in memory, byte by byte, so that tests know each register, tag and
// frame they hold. toneSpc lays down the plain song, and soundtrackSpc overwrites its title and
// hands it to appendXid6 for the extended tag. streamFile prepares the images and streamFileOf
// joins them with the frames. Multi-byte numbers are little-endian throughout.
std::vector<uint8_t> toneSpc(const std::string& seconds, const std::string& fadeMs) {
    std::vector<uint8_t> f(0x10200, 0);
    const char* header = "SNES-SPC700 Sound File Data v0.30";
    std::memcpy(f.data(), header, std::strlen(header));
    f[0x21] = f[0x22] = f[0x23] = 0x1A;
    f[0x25] = 0x00; // PC $0200
    f[0x26] = 0x02;
    f[0x2B] = 0xEF; // SP
    std::memcpy(&f[0x2E], "Tone", 4);
    // The seconds have three bytes, $A9 to $AB, before the fade begins at $AC. An empty argument
    // copies nothing and leaves the field zero.
    std::memcpy(&f[0xA9], seconds.data(), seconds.size());
    std::memcpy(&f[0xAC], fadeMs.data(), fadeMs.size());
    uint8_t* ram = &f[0x100];
    ram[0x0200] = 0x2F; // BRA $0200
    // The offset is -2, counted from the next instruction: $0202 - 2 is $0200, so the program
    // branches to itself.
    ram[0x0201] = 0xFE;
    const uint8_t directory[] = {0x00, 0x04, 0x00, 0x04}; // sample 0 starts and loops at $0400
    // This address has to agree with DIR below, which holds its high byte, $03.
    std::memcpy(ram + 0x0300, directory, sizeof directory);
    ram[0x0400] = 0xC3; // shift 12, filter 0, LOOP, END
    // Sixteen samples of nibble 4; with shift 12 each is 4 << 12 = 16384.
    std::memset(ram + 0x0401, 0x44, 8);
    uint8_t* dsp = &f[0x10100];
    dsp[0x00] = dsp[0x01] = 0x40; // VOL
    dsp[0x03] = 0x10;             // P = $1000
    dsp[0x05] = 0x8F;             // ADSR, attack index 15
    dsp[0x06] = 0xE0;             // sustain level 7, no decrease
    dsp[0x0C] = dsp[0x1C] = 0x40; // MVOL
    dsp[0x4C] = 0x01;             // KON voice 0
    dsp[0x5D] = 0x03;             // DIR
    dsp[0x6C] = 0x20;             // FLG: echo off
    return f;
}

Xid6Field xid6Text(uint8_t id, const std::string& text) {
    std::vector<uint8_t> data(text.begin(), text.end());
    data.push_back(0);
    // The length includes the NUL: "Sound Test OST" has 14 characters and gives 15.
    return {id, 1, static_cast<uint16_t>(data.size()), data};
}

Xid6Field xid6Number(uint8_t id, uint32_t value) {
    return {id,
            4,
            4,
            {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
             static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)}};
}

void appendXid6(std::vector<uint8_t>& spc, const std::vector<Xid6Field>& fields) {
    std::vector<uint8_t> body;
    for (const Xid6Field& f : fields) {
        body.insert(body.end(), {f.id, f.type, static_cast<uint8_t>(f.word),
                                 static_cast<uint8_t>(f.word >> 8)});
        body.insert(body.end(), f.data.begin(), f.data.end());
        // The header is 4 bytes and earlier fields are already padded, so the whole body's length
        // serves for the alignment. The field's word keeps the unpadded length: 15 bytes of text
        // take up 16.
        while (body.size() % 4)
            body.push_back(0);
    }
    // Cuts off whatever followed the snapshot, so a second call replaces the block instead of
    // adding another.
    spc.resize(0x10200);
    spc.insert(spc.end(), {'x', 'i', 'd', '6'});
    for (int i = 0; i < 4; ++i)
        spc.push_back(static_cast<uint8_t>(body.size() >> (8 * i)));
    spc.insert(spc.end(), body.begin(), body.end());
}

std::vector<uint8_t> soundtrackSpc() {
    std::vector<uint8_t> f = toneSpc();
    const uint8_t song[] = {0x83, 0x65, 0x83, 0x58, 0x83, 0x67, 0}; // "テスト" in Shift-JIS
    std::memcpy(&f[0x2E], song, sizeof song);
    // The xid6 times count 1/64000 s, so the 3 s fade is stored as 192000.
    constexpr uint32_t kSecond = 64000;
    appendXid6(f, {xid6Text(0x10, "Sound Test OST"),
                   {0x11, 0, 2, {}},
                   {0x12, 0, 0x0300 | 'b', {}},
                   xid6Text(0x13, "Tonvex Records"),
                   {0x14, 0, 1995, {}},
                   xid6Number(0x30, 20 * kSecond),
                   xid6Number(0x31, 10 * kSecond),
                   {0x35, 0, 2, {}},
                   xid6Number(0x33, 3 * kSecond)});
    return f;
}

std::vector<uint8_t> streamFileOf(const std::vector<uint8_t>& ram, const std::vector<uint8_t>& dsp,
                                  const std::vector<Frame>& frames, int64_t claimedFrames) {
    // With 64 KB of RAM and 128 registers, RAM starts at 8, the registers at $1000C, the frame
    // count at $10090 and the first frame at $10094.
    std::vector<uint8_t> bytes = {'D', 'S', 'P', 'S'};
    appendWord(bytes, 0);
    bytes.insert(bytes.end(), ram.begin(), ram.end());
    appendWord(bytes, 0);
    bytes.insert(bytes.end(), dsp.begin(), dsp.end());
    appendWord(bytes, 0);
    // A negative claim means the true count; any other value is written as given, even when it
    // disagrees with the frames that follow.
    appendWord(bytes, static_cast<uint32_t>(claimedFrames < 0 ? frames.size() : claimedFrames));
    for (const Frame& frame : frames) {
        // The count is in register and value pairs, so a frame of 4 bytes announces 2.
        appendWord(bytes, static_cast<uint32_t>(frame.size() / 2));
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    return bytes;
}

std::vector<uint8_t> streamFile(const std::vector<Frame>& frames, int64_t claimedFrames) {
    std::vector<uint8_t> dsp(kDspRegisterCount, 0);
    dsp[0x00] = dsp[0x01] = 0x40; // VOL
    dsp[0x03] = 0x10;             // P = $1000
    dsp[0x05] = 0x8F;             // ADSR, attack index 15
    dsp[0x0C] = dsp[0x1C] = 0x40; // MVOL
    dsp[0x4C] = 0x01;             // KON voice 0
    dsp[0x6C] = 0x20;             // FLG: echo writes off
    dsp[kMarkRegister] = kImageMark;
    return streamFileOf(patternBytes(kSoundRamSize, 0x3C), dsp, frames, claimedFrames);
}

} // namespace tonvex::test
