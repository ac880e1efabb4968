// SPDX-License-Identifier: MIT
// consoleDspRunSample with eight sounding voices and the echo on, 10 ms (320 samples) per
// iteration. Reports samples per second and the multiple of real time.
// CONSOLE_DSP_BENCH_CHUNKS=N runs exactly N iterations, so that two builds can be timed as whole
// processes side by side.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "dsp/console/console_dsp.h"
#include "dsp/dsp_registers.h"

using namespace tonvex;

namespace {

constexpr int kSamplesPerChunk = 320;

// Eight looping samples of 32 blocks each, every filter and several shifts, at $1000 onwards;
// the directory at $0200.
void putSamples(ConsoleDsp& chip, std::vector<uint8_t>& ram) {
    uint32_t address = 0x1000;
    uint32_t seed = 12345;
    for (int source = 0; source < kVoiceCount; ++source) {
        const uint32_t start = address;
        for (int block = 0; block < 32; ++block) {
            const bool last = block == 31;
            const int shift = 8 + (block + source) % 4;
            const int filter = (block == 0) ? 0 : (block + source) % 4;
            ram[address] = static_cast<uint8_t>(shift << 4 | filter << 2 | (last ? 3 : 0));
            for (int k = 1; k < 9; ++k) {
                seed = seed * 1103515245u + 12345u;
                ram[address + k] = static_cast<uint8_t>(seed >> 16);
            }
            address += 9;
        }
        const uint32_t entry = 0x0200 + source * 4;
        ram[entry] = ram[entry + 2] = static_cast<uint8_t>(start);
        ram[entry + 1] = ram[entry + 3] = static_cast<uint8_t>(start >> 8);
    }
    consoleDspWrite(chip, dsp::DIR, 0x02);
}

void setUp(ConsoleDsp& chip, std::vector<uint8_t>& ram) {
    consoleDspReset(chip);
    putSamples(chip, ram);
    const auto write = [&](uint8_t address, uint8_t value) {
        consoleDspWrite(chip, address, value);
    };
    write(dsp::FLG, 0x00); // unmuted, echo on
    write(dsp::MVOLL, 100);
    write(dsp::MVOLR, 100);
    write(dsp::EVOLL, 40);
    write(dsp::EVOLR, 0xD8);
    write(dsp::ESA, 0x80);
    write(dsp::EDL, 5);
    write(dsp::EFB, 0x50);
    const uint8_t fir[8] = {0x58, 0xBF, 0xDB, 0xF0, 0xFE, 0x07, 0x0C, 0x0C};
    for (int k = 0; k < 8; ++k)
        write(static_cast<uint8_t>(k << 4 | dsp::FIR), fir[k]);
    write(dsp::EON, 0xFF);
    for (int v = 0; v < kVoiceCount; ++v) {
        const uint8_t base = static_cast<uint8_t>(v << 4);
        const uint16_t p = static_cast<uint16_t>(0x0800 + v * 0x0180);
        write(base | dsp::VOLL, static_cast<uint8_t>(40 + 8 * v));
        write(base | dsp::VOLR, static_cast<uint8_t>(100 - 8 * v));
        write(base | dsp::PL, static_cast<uint8_t>(p));
        write(base | dsp::PH, static_cast<uint8_t>(p >> 8));
        write(base | dsp::SRCN, static_cast<uint8_t>(v));
        write(base | dsp::ADSR1, 0xFA); // fast attack, decay to the sustain level
        write(base | dsp::ADSR2, 0xA0); // sustain level 5, held
    }
    write(dsp::KON, 0xFF);
}

void BM_ConsoleDspRunSample(benchmark::State& state) {
    ConsoleDsp chip;
    std::vector<uint8_t> ram(0x10000, 0);
    setUp(chip, ram);
    int16_t out[2];
    for (auto _ : state) {
        for (int n = 0; n < kSamplesPerChunk; ++n)
            consoleDspRunSample(chip, ram.data(), out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    for (int v = 0; v < kVoiceCount; ++v)
        if (chip.voices[v].envelope == 0) state.SkipWithError("a voice is silent");
    const double total = static_cast<double>(kSamplesPerChunk) * state.iterations();
    state.counters["samples/s"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
    state.counters["x realtime"] = benchmark::Counter(total / 32000, benchmark::Counter::kIsRate);
}

const bool registered = [] {
    auto* b = benchmark::RegisterBenchmark("BM_ConsoleDspRunSample", BM_ConsoleDspRunSample);
    b->Unit(benchmark::kMicrosecond);
    // A count that is not a positive number is ignored: the benchmark library aborts on it.
    const char* chunks = std::getenv("CONSOLE_DSP_BENCH_CHUNKS");
    if (const long long n = chunks ? std::atoll(chunks) : 0; n > 0) b->Iterations(n);
    return true;
}();

} // namespace
