// SPDX-License-Identifier: MIT
// mixChunk with eight sounding voices and the echo on, one 10 ms chunk per iteration, in the
// three formats the render checks use. Reports output frames per second and the multiple of
// real time. DSP_BENCH_CHUNKS=N runs exactly N chunks per format, so that two builds can be
// timed as whole processes side by side.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "core/sound_module.h"
#include "dsp/dsp.h"
#include "engine/engine.h"
#include "machine/machine.h"
#include "playback/player.h"

using namespace tonvex;

namespace {

// The engine the benchmarks run on, as a program holds one.
Engine& benchEngine() {
    static Engine engine;
    return engine;
}
Player& benchPlayer() {
    return benchEngine().player();
}
Dsp& benchDsp() {
    static Dsp dsp = benchPlayer().dsp();
    return dsp;
}

void writeDsp(uint8_t reg, uint8_t value) {
    benchPlayer().module.SoundRam[0xF2] = reg;
    dspWrite(benchDsp(), value);
}

// Eight looping samples of 32 blocks each, every filter and several shifts, at $1000 onwards;
// the directory at $0200.
void putSamples() {
    uint8_t* ram = benchPlayer().module.SoundRam;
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
    writeDsp(dsp::DIR, 0x02);
}

void setUp(int32_t rate, bool stereo, bool sixteenBit) {
    Engine& engine = benchEngine();
    engine.applyOutputFormat(
        makeOutputFormat(static_cast<uint32_t>(rate), sixteenBit ? 16 : 8, stereo ? 2 : 1, 1));
    resetSoundModule(benchPlayer());
    putSamples();
    writeDsp(dsp::FLG, 0x00); // unmuted, echo on
    writeDsp(dsp::MVOLL, 100);
    writeDsp(dsp::MVOLR, 100);
    writeDsp(dsp::EVOLL, 40);
    writeDsp(dsp::EVOLR, 0xD8);
    writeDsp(dsp::EDL, 5);
    writeDsp(dsp::EFB, 0x50);
    const uint8_t fir[8] = {0x58, 0xBF, 0xDB, 0xF0, 0xFE, 0x07, 0x0C, 0x0C};
    for (int k = 0; k < 8; ++k)
        writeDsp(static_cast<uint8_t>(k << 4 | dsp::FIR), fir[k]);
    writeDsp(dsp::EON, 0xFF);
    for (int v = 0; v < kVoiceCount; ++v) {
        const uint8_t base = static_cast<uint8_t>(v << 4);
        const uint16_t p = static_cast<uint16_t>(0x0800 + v * 0x0180);
        writeDsp(base | dsp::VOLL, static_cast<uint8_t>(40 + 8 * v));
        writeDsp(base | dsp::VOLR, static_cast<uint8_t>(100 - 8 * v));
        writeDsp(base | dsp::PL, static_cast<uint8_t>(p));
        writeDsp(base | dsp::PH, static_cast<uint8_t>(p >> 8));
        writeDsp(base | dsp::SRCN, static_cast<uint8_t>(v));
        writeDsp(base | dsp::ADSR1, 0xFA); // fast attack, decay to the sustain level
        writeDsp(base | dsp::ADSR2, 0xA0); // sustain level 5, held
    }
    writeDsp(dsp::KON, 0xFF);
}

void BM_MixChunk(benchmark::State& state) {
    const int32_t rate = static_cast<int32_t>(state.range(0));
    const uint32_t channels = static_cast<uint32_t>(state.range(1));
    const bool sixteenBit = state.range(2) == 16;
    setUp(rate, channels == 2, sixteenBit);
    const uint32_t frames = static_cast<uint32_t>(rate / 100);
    std::vector<uint8_t> out(frames * channels * (sixteenBit ? 2 : 1));
    for (auto _ : state) {
        mixChunk(benchDsp(), out.data(), frames * channels);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    if (benchPlayer().module.dsp.mixer.keyedVoices != 0xFF) state.SkipWithError("a voice stopped");
    const double total = static_cast<double>(frames) * state.iterations();
    state.counters["frames/s"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
    state.counters["x realtime"] = benchmark::Counter(total / rate, benchmark::Counter::kIsRate);
}

const bool registered = [] {
    auto* b = benchmark::RegisterBenchmark("BM_MixChunk", BM_MixChunk);
    b->ArgNames({"rate", "channels", "bits"})
        ->Args({32000, 2, 16})
        ->Args({44100, 1, 8})
        ->Args({48000, 2, 16})
        ->Unit(benchmark::kMicrosecond);
    // A count that is not a positive number is ignored: the benchmark library aborts on it.
    const char* chunks = std::getenv("DSP_BENCH_CHUNKS");
    if (const long long n = chunks ? std::atoll(chunks) : 0; n > 0) b->Iterations(n);
    return true;
}();

} // namespace
