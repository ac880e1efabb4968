// SPDX-License-Identifier: MIT
// What the idle-loop check of the playback driver sees of the processor: every store and every
// port effect passes through here (cpu/memory.h, ops_common.h), so no store path can change
// memory unseen; the RAM that handlers get for fetches, pointers and the stack is read-only.
// It also hears of every access that may see a timer counter's byte ($00FD-$00FF), so that a
// loop that never looks at a counter may be passed over while that counter moves.
// Processor thread only.
#pragma once

#include <cstdint>

namespace tonvex {

struct IdleWatch {
    static constexpr uint32_t kJournalSize = 256;
    // Bit t stands for timer t's counter, at $00FD+t.
    static constexpr uint8_t kAllCounters = 0x07;
    struct Store {
        uint8_t* cell;
        uint8_t before;
    };
    // Set by the check for the instructions it watches; stores are then journaled.
    bool watching = false;
    // An effect beyond memory: a store to a port that acts ($F1, $F3, the timer targets), a read
    // that cleared a count or ENDX, or more stores than the journal holds. Only the check clears
    // it.
    bool disturbed = false;
    uint32_t stores = 0;
    // A store wrote a byte a value other than the one it held: memory differed for a while.
    bool changed = false;
    // The counters an access may have seen since start(): a counter port read, and any plain
    // RAM read that covers $00FD-$00FF (code, a stack word, a [dp+X]/[dp]+Y pointer). Counter
    // port reads mark it whether watching or not, which is cheaper than asking; start() clears
    // it. Stores to the counter bytes are in the journal.
    uint8_t countersSeen = 0;
    Store journal[kJournalSize];

    void start() {
        watching = true;
        disturbed = false;
        stores = 0;
        changed = false;
        countersSeen = 0;
    }
    void stop() { watching = false; }

    void note(uint8_t& cell, uint8_t value) {
        changed |= value != cell;
        if (stores == kJournalSize) {
            disturbed = true;
            return;
        }
        journal[stores++] = {&cell, cell};
    }

    // A plain RAM read of the byte at the flat address `address` and the one after it.
    void noteWordRead(uint32_t address) {
        for (uint32_t a = address; a <= address + 1; ++a)
            if (a - 0xFD < 3) countersSeen |= static_cast<uint8_t>(1 << (a - 0xFD));
    }

    // Every byte stored since start() holds what it held before the first store to it. Only a
    // store whose cell now differs from what it found can be the first store left undone.
    bool storesUndone() const {
        if (!changed) return true;
        for (uint32_t i = 0; i < stores; ++i) {
            if (*journal[i].cell == journal[i].before) continue;
            bool first = true;
            for (uint32_t j = 0; j < i && first; ++j)
                first = journal[j].cell != journal[i].cell;
            if (first) return false;
        }
        return true;
    }

    // The counters among `counters` (timer 0's byte first) that a journaled store wrote.
    uint8_t countersStored(const uint8_t* counters) const {
        uint8_t stored = 0;
        const uintptr_t first = reinterpret_cast<uintptr_t>(counters);
        for (uint32_t i = 0; i < stores; ++i) {
            const uintptr_t at = reinterpret_cast<uintptr_t>(journal[i].cell) - first;
            if (at < 3) stored |= static_cast<uint8_t>(1 << at);
        }
        return stored;
    }
};

// The one way the processor writes a byte of SoundRam, IplRam or an output port.
inline void storeByte(IdleWatch& watch, uint8_t& cell, uint8_t value) {
    if (watch.watching) [[unlikely]]
        watch.note(cell, value);
    cell = value;
}

} // namespace tonvex
