// SPDX-License-Identifier: MIT
// Small hand-made music files for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tonvex::test {

// An SPC file with an idle program and voice 0 keyed on in the DSP image, playing a looping BRR
// block of constant value 16384 at full envelope level. `seconds` and `fadeMs` are the tag's
// text fields.
std::vector<uint8_t> toneSpc(const std::string& seconds = "", const std::string& fadeMs = "");

// One xid6 sub-chunk: id, type (0 the word is the value, 1 text, 4 a 32-bit number), the
// header's word, the data.
struct Xid6Field {
    uint8_t id, type;
    uint16_t word;
    std::vector<uint8_t> data;
};
Xid6Field xid6Text(uint8_t id, const std::string& text); // NUL-terminated
Xid6Field xid6Number(uint8_t id, uint32_t value);        // type 4
// Appends an xid6 block of `fields` (each padded to 4 bytes) after the snapshot.
void appendXid6(std::vector<uint8_t>& spc, const std::vector<Xid6Field>& fields);

// toneSpc with a tag of Shift-JIS text (song "テスト") and an xid6 block of the soundtrack's
// fields: "Sound Test OST", disc 2, track 3b, publisher "Tonvex Records", copyright 1995,
// intro 20 s + loop 10 s x 2 loops, fade 3 s.
std::vector<uint8_t> soundtrackSpc();

using Frame = std::vector<uint8_t>; // register, value, register, value, ...

inline constexpr uint8_t kMarkRegister = 0x0A; // plain storage: shows which frame ran last
inline constexpr uint8_t kImageMark = 0xEE;    // its value in the stream's DSP image

// A stream file of these images (kSoundRamSize and kDspRegisterCount bytes) and frames,
// announcing `claimedFrames` (by default as many as given).
std::vector<uint8_t> streamFileOf(const std::vector<uint8_t>& ram, const std::vector<uint8_t>& dsp,
                                  const std::vector<Frame>& frames, int64_t claimedFrames = -1);

// A stream file announcing `claimedFrames` (by default as many as given). The RAM image is
// pattern bytes, so that whatever the registers point at holds something; the DSP image keys
// voice 0 on with echo writes off and kMarkRegister at kImageMark.
std::vector<uint8_t> streamFile(const std::vector<Frame>& frames, int64_t claimedFrames = -1);

} // namespace tonvex::test
