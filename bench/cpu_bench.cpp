// SPDX-License-Identifier: MIT
// Instructions per second of the SPC700 interpreter, run the way the playback driver runs it:
// one emulated second per iteration (100 chunks = 2,048,000 instructions, 64,000 timer steps).
// A tight sound-driver loop, then each real SPC file of the shared folder from its snapshot;
// each with the idle-loop fast-forward off (/0: every instruction runs) and on (/1: the count
// includes the instructions passed over).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/sound_module.h"
#include "cpu/cpu.h"
#include "cpu/timers.h"
#include "engine/engine.h"
#include "machine/machine.h"
#include "playback/driver.h"
#include "playback/player.h"

namespace {

using namespace tonvex;

// The engine the benchmarks run on, as a program holds one.
Engine& benchEngine() {
    static Engine engine;
    return engine;
}
Player& benchPlayer() {
    return benchEngine().player();
}

constexpr int kChunksPerSecond = 100;
constexpr int64_t kInstructionsPerSecond =
    int64_t{kChunksPerSecond} * kTimerStepsPerChunk * kInstructionsPerTimerStep;

// One second of processor and timers, as the playback driver runs them; the fast-forward as
// the benchmark's argument says.
void runSeconds(benchmark::State& state) {
    benchPlayer().idleFastForward = state.range(0) != 0;
    const uint64_t passedOver = benchPlayer().pacing.passedOver;
    for (auto _ : state) {
        for (int chunk = 0; chunk < kChunksPerSecond; ++chunk)
            runSpcChunk(benchPlayer());
    }
    benchmark::DoNotOptimize(benchPlayer().module.cpu);
    state.SetItemsProcessed(state.iterations() * kInstructionsPerSecond);
    state.counters["passed_over"] =
        benchmark::Counter(static_cast<double>(benchPlayer().pacing.passedOver - passedOver) /
                           (static_cast<double>(state.iterations()) * kInstructionsPerSecond));
    benchPlayer().idleFastForward = true;
}

// A driver's idle loop: poll timer 0, then read a DSP register, change it and write it back.
void BM_DriverLoop(benchmark::State& state) {
    resetSoundModule(benchPlayer());
    SoundModule& m = benchPlayer().module;
    const uint8_t program[] = {
        0x8F, 0x20, 0xFA, // $0200 MOV $FA,#$20   timer 0 every 32 steps
        0x8F, 0x01, 0xF1, // $0203 MOV $F1,#$01   start it (boot ROM off)
        0xE4, 0xFD,       // $0206 MOV A,$FD      poll its counter
        0xF0, 0xFC,       // $0208 BEQ $0206
        0x8F, 0x02, 0xF2, // $020A MOV $F2,#$02   voice 0 pitch, low byte
        0xE4, 0xF3,       // $020D MOV A,$F3
        0xBC,             // $020F INC A
        0xC4, 0xF3,       // $0210 MOV $F3,A
        0x2F, 0xF2,       // $0212 BRA $0206
    };
    std::copy(std::begin(program), std::end(program), m.SoundRam + 0x0200);
    m.cpu.PC = 0x0200;
    runSeconds(state);
}
BENCHMARK(BM_DriverLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SpcFile(benchmark::State& state, const std::string& path) {
    Engine& engine = benchEngine();
    if (!engine.openMusicFile(path, ExtensionRule::LastDotOfName)) {
        state.SkipWithError("cannot load the file");
        return;
    }
    runSeconds(state);
}

const bool kSpcFilesRegistered = [] {
    const std::filesystem::path folder = std::filesystem::path(TONVEX_SHARED_DIR) / "data" / "spc";
    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == ".spc") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files)
        benchmark::RegisterBenchmark(("BM_SpcFile/" + file.stem().string()).c_str(), BM_SpcFile,
                                     file.string())
            ->Arg(0)
            ->Arg(1)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
