#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The unit tests under AddressSanitizer and UndefinedBehaviorSanitizer, then the audio tests
# under ThreadSanitizer: transport, stress, Audio > Settings' OK (Engine::applyOutputFormat)
# while SDL's dummy driver plays, two engines rendering on two threads at once, a batch's songs
# on threads, and the S-DSP's tests on the plain loops. Expects scripts/setup.sh to have run.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy

asan=$here/build-asan
cmake -S "$here" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTONVEX_SANITIZE=address,undefined -DTONVEX_BUILD_BENCH=OFF >/dev/null
cmake --build "$asan" --parallel "$jobs"
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$asan" --output-on-failure -j "$jobs"

tsan=$here/build-tsan
cmake -S "$here" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTONVEX_SANITIZE=thread -DTONVEX_BUILD_GUI=OFF -DTONVEX_BUILD_BENCH=OFF >/dev/null
cmake --build "$tsan" --parallel "$jobs" --target test_audio_output test_platform_sdl test_engine
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
"$tsan/tests/playback/test_audio_output"
"$tsan/tests/platform/test_platform_sdl"
"$tsan/tests/engine/test_engine" --gtest_filter='EnginesOnThreads.*'
# A batch's songs on threads, each on its own Engine (the renderer itself built with TSan).
cmake --build "$tsan" --parallel "$jobs" --target test_tools
"$tsan/tests/tools/test_tools" \
  --gtest_filter='RenderSets.ParallelBatch*:StoppedBatch.*:SongPool.*:RenderSets.ABatch*'
# The TSan build keeps the plain loops where the others choose AVX2 when the program loads: the
# S-DSP's tests, its trap tables among them, run on those loops here.
cmake --build "$tsan" --parallel "$jobs" --target test_dsp
"$tsan/tests/dsp/test_dsp"
# Two libtonvex songs on two threads, and one song on two threads at once.
cmake --build "$tsan" --parallel "$jobs" --target test_library
"$tsan/tests/lib/test_library" \
  --gtest_filter='Library.twoSongsRenderAtOnceAsAlone:Library.oneSongOnTwoThreadsTakesTurns'
