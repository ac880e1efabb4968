// SPDX-License-Identifier: MIT
#include "support/module.h"

#include "cpu/cpu.h"
#include "cpu/disassembler.h"
#include "cpu/timers.h"
#include "playback/audio_output.h"
#include "playback/console_output.h"

namespace tonvex::test {

// Gives tests one process-wide player and the means to clear, tick, copy and compare its module.
// The helpers that take no player argument act on that shared one, so state left by one test stays
// for the next until clearModule or an assignment replaces it. It is created on first use and not
// deleted.
Player& livePlayer() {
    static Player* const player = new Player(); // value-initialised like an engine's
    return *player;
}

bool openLiveOutput(const OutputFormat& format) {
    // The refill thread reads the format: it is stopped before the format changes.
    closeAudioOutput(livePlayer());
    livePlayer().outputFormat = format;
    return openAudioOutput(livePlayer());
}

void useSoundModel(Player& p, SoundModel model) {
    p.model = makeModelCore(model);
    p.dspPort = kDesignDspPort;
}

ConsoleMachine& consoleMachine(Player& p) {
    // The cast is to a reference, so a player set to another model ends in std::bad_cast, not a
    // null machine.
    return dynamic_cast<ConsoleModel&>(*p.model).machine;
}

Dsp& liveDsp() {
    // Fetched on the first call only; later calls return the same object.
    static Dsp dsp = livePlayer().dsp();
    return dsp;
}

std::vector<uint8_t> patternBytes(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    // 131 is odd, so 256 neighbouring offsets give 256 different bytes, and the second term shifts
    // each page by 7. With seed $3C, offset 0 holds $3C, offset 1 $BF and offset 256 $43.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 8) * 7 + seed);
    return bytes;
}

void appendWord(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

long firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Unequal sizes count as a difference at offset 0, so a check against -1 fails.
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return static_cast<long>(i);
    return -1;
}

PlayerState PlayerState::capture() {
    return {bytesOf(livePlayer().module), bytesOf(livePlayer().snapshot), livePlayer().playbackMode,
            livePlayer().loadedFileName, livePlayer().streamPosition};
}

void tickTimers(int steps) {
    for (int i = 0; i < steps; ++i) {
        timerTick(live());
    }
}

void clearModule() {
    SoundModule& m = livePlayer().module;
    std::memset(m.SoundRam, 0, sizeof m.SoundRam);
    std::memset(m.IplRam, 0, sizeof m.IplRam);
    std::memset(m.outputPorts, 0, sizeof m.outputPorts);
    m.dsp.registers.fill(0);
    m.bootRomEnabled = 0;
    for (TimerState& t : m.timers)
        t = TimerState{0, 0, 256};
    m.timerStepCount = 0;
    m.cpu = CpuRegisters{};
    m.cpu.SP = 0xEF;
    unpackPsw(m.cpu, 0);
}

std::string disassembleAt(uint16_t pc) {
    const uint8_t* ram = livePlayer().module.SoundRam;
    // Operand addresses wrap at 16 bits: for pc $FFFF they are $0000 and $0001.
    return disassemble(pc, ram[pc], ram[static_cast<uint16_t>(pc + 1)],
                       ram[static_cast<uint16_t>(pc + 2)]);
}

} // namespace tonvex::test
