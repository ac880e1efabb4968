// SPDX-License-Identifier: MIT
#include <cstring>

#include "core/sound_module.h"
#include "loaders/file_reader.h"
#include "loaders/loaders.h"
#include "machine/machine.h"

namespace tonvex {

namespace {

// Copies an SPC file's registers and memory images into the snapshot from fixed offsets, keeping
// the old value of whatever the file is too short to hold.
constexpr uint64_t kRegistersOffset = 0x25;
constexpr uint64_t kRamOffset = 0x100;
constexpr uint64_t kDspOffset = 0x10100;
constexpr uint64_t kIplOffset = 0x101C0;

} // namespace

void parseSpc(FileReader& file, Snapshot& s) {
    uint8_t regs[7];
    std::memset(regs, 0, sizeof regs);
    const size_t got = file.readAt(kRegistersOffset, regs, sizeof regs);
    // PC comes low byte first, and each half is replaced only if its byte was read: with PC at
    // 0x1234 and 0x56 as the only byte got, it becomes 0x1256.
    if (got > 0) s.PC = static_cast<uint16_t>((s.PC & 0xFF00) | regs[0]);
    if (got > 1) s.PC = static_cast<uint16_t>((s.PC & 0x00FF) | regs[1] << 8);
    if (got > 2) s.A = regs[2];
    if (got > 3) s.X = regs[3];
    if (got > 4) s.Y = regs[4];
    if (got > 5) s.PSW = regs[5];
    if (got > 6) s.SP = regs[6];
    // Bytes past the end of the file keep what the previous load left.
    file.readAt(kRamOffset, s.ram, kSoundRamSize);
    file.readAt(kDspOffset, s.dspRegisters.data(), kDspRegisterCount);
    file.readAt(kIplOffset, s.iplRam, kIplSize);
}

} // namespace tonvex
