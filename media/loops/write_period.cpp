// SPDX-License-Identifier: MIT
#include "media/loops/write_period.h"

#include <array>

namespace tonvex {

namespace {

// Compared both with the raw register byte and with the high byte of a packed write in
// findWritePeriod.
constexpr uint8_t kKeyOn = 0x4C;
constexpr double kChunkSeconds = 0.01;

bool takes(WriteKinds kinds, uint8_t reg) {
    // Tested first: the low digit of 0x4C is 0x0C, which the next test would turn away. What
    // passes that test is below 0x80, so noteWrites can index its 128 held values with it.
    if (reg == kKeyOn) return true;
    if (reg >= 0x80 || (reg & 0x0F) > 0x09) return false; // read-only mirror, or a global
    // The low digit names the register and the high one the voice: 0x34 is the source number of
    // voice 3.
    switch (reg & 0x0F) {
    case 0x04: return true; // source number
    case 0x00:
    case 0x01: return kinds == WriteKinds::All || kinds == WriteKinds::WithoutPitch;
    case 0x02:
    case 0x03: return kinds == WriteKinds::All || kinds == WriteKinds::WithoutVolume;
    default: return false; // envelopes: some drivers write ever-changing values there
    }
}

// z[k]: how many of s[k..] match s[0..]; z[0] = size.
std::vector<uint32_t> zFunction(const std::vector<uint16_t>& s) {
    const size_t n = s.size();
    std::vector<uint32_t> z(n, 0);
    if (n) z[0] = static_cast<uint32_t>(n);
    size_t left = 0, right = 0;
    for (size_t k = 1; k < n; ++k) {
        size_t length = 0;
        // Inside the window [left, right) the text equals its own beginning, so z[k - left] holds
        // here too, but no further than the window's end. For 1 2 1 2 1, k = 2 finds 3 and the
        // window 2 to 5; k = 4 then starts from min(1, 3) = 1, and z is 5 0 3 0 1.
        if (k < right) length = std::min<size_t>(right - k, z[k - left]);
        while (k + length < n && s[length] == s[k + length])
            ++length;
        z[k] = static_cast<uint32_t>(length);
        if (k + length > right) left = k, right = k + length;
    }
    return z;
}

} // namespace

std::vector<NoteWrite> noteWrites(const std::vector<uint8_t>& pairs,
                                  const std::vector<size_t>& frameEnds, WriteKinds kinds) {
    std::vector<NoteWrite> out;
    std::array<int, 128> held;
    // -1 equals no byte, so a register's first write is kept even when it stores 0.
    held.fill(-1);
    size_t at = 0;
    for (uint32_t chunk = 0; chunk < frameEnds.size(); ++chunk) {
        // `at` runs on across chunks, as the ends are byte offsets into the whole of `pairs`.
        for (; at + 1 < pairs.size() && at < frameEnds[chunk]; at += 2) {
            const uint8_t reg = pairs[at], value = pairs[at + 1];
            if (!takes(kinds, reg)) continue;
            if (reg == kKeyOn) {
                // A key-on of 0 starts no voice and is dropped.
                if (value) out.push_back({static_cast<uint16_t>(reg << 8 | value), chunk});
                continue;
            }
            if (held[reg] == value) continue;
            held[reg] = value;
            out.push_back({static_cast<uint16_t>(reg << 8 | value), chunk});
        }
    }
    return out;
}

double passSeconds(const std::vector<NoteWrite>& writes, size_t tailStart, size_t events) {
    if (events == 0 || tailStart + events >= writes.size()) return 0;
    double sum = 0;
    for (size_t i = tailStart; i + events < writes.size(); ++i)
        sum += writes[i + events].chunk - writes[i].chunk;
    // With two events per pass and chunks 0 10 25 35 51, the distances are 25, 25 and 26: 76 / 3
    // chunks, about 0.253 s.
    return sum / static_cast<double>(writes.size() - tailStart - events) * kChunkSeconds;
}

std::optional<WritePeriod> findWritePeriod(const std::vector<NoteWrite>& writes) {
    const size_t n = writes.size();
    if (n < 4) return std::nullopt;
    // Reversed, so that z[p] is how far back from the end the sequence repeats with period p.
    std::vector<uint16_t> reversed(n);
    for (size_t i = 0; i < n; ++i)
        reversed[i] = writes[n - 1 - i].write;
    const std::vector<uint32_t> z = zFunction(reversed);
    size_t bestPeriod = 0, bestTail = 0;
    for (size_t p = 1; p <= n / 2; ++p) {
        // For A B C B C B C, z[2] is 4 in the reversed list: the tail is 6 writes, starts at 1 and
        // holds 3 passes.
        if (z[p] < p) continue; // fewer than two passes
        const size_t tail = z[p] + p;
        // Strictly longer, so that a multiple of the period covering the same tail does not
        // replace it.
        if (tail > bestTail) bestTail = tail, bestPeriod = p;
    }
    if (!bestPeriod) return std::nullopt;
    const size_t start = n - bestTail;
    bool keysOn = false;
    // One pass is enough to look at, since the others hold the same writes.
    for (size_t i = start; i < start + bestPeriod && !keysOn; ++i)
        keysOn = writes[i].write >> 8 == kKeyOn;
    if (!keysOn) return std::nullopt;
    WritePeriod period;
    period.events = bestPeriod;
    period.tailStart = start;
    period.seconds = passSeconds(writes, start, bestPeriod);
    period.startSeconds = writes[start].chunk * kChunkSeconds;
    period.passes = static_cast<double>(bestTail) / static_cast<double>(bestPeriod);
    return period;
}

} // namespace tonvex
