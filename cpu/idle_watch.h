// What the idle-loop check of the playback driver sees of the processor: every store and every
// port effect passes through here (cpu/memory.h, ops_common.h), so no store path can change
// memory unseen; the RAM that handlers get for fetches, pointers and the stack is read-only.
// Processor thread only.
#pragma once

#include <cstdint>

namespace tonvex {

struct IdleWatch {
    static constexpr uint32_t kJournalSize = 256;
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
    Store journal[kJournalSize];

    void start() {
        watching = true;
        disturbed = false;
        stores = 0;
        changed = false;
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

    // Every byte stored since start() holds what it held before the first store to it.
    bool storesUndone() const {
        for (uint32_t i = 0; i < stores; ++i) {
            bool first = true;
            for (uint32_t j = 0; j < i && first; ++j)
                first = journal[j].cell != journal[i].cell;
            if (first && *journal[i].cell != journal[i].before) return false;
        }
        return true;
    }
};

// The one way the processor writes a byte of SoundRam, IplRam or an output port.
inline void storeByte(IdleWatch& watch, uint8_t& cell, uint8_t value) {
    if (watch.watching) [[unlikely]]
        watch.note(cell, value);
    cell = value;
}

} // namespace tonvex
