#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with clang, ASan and UBSan and runs each for a bounded time from
# the committed seed corpus. FUZZ_SECONDS sets the time per target (default 60).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-60}
build=$here/build-fuzz
CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTONVEX_BUILD_FUZZ=ON -DTONVEX_SANITIZE=address,undefined \
  -DTONVEX_BUILD_GUI=OFF -DTONVEX_BUILD_TESTS=OFF -DTONVEX_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)"

run() {
  local target=$1
  local work
  work=$(mktemp -d)
  python3 "$here/fuzz/make_corpus.py" "$work"
  [ "$target" = fuzz_archive ] && python3 "$here/fuzz/make_archive_corpus.py" "$work"
  [ -f "$here/examples/demo.spc" ] && cp "$here/examples/demo.spc" "$here/examples/demo.dst" "$work"/ 2>/dev/null || true
  echo "fuzz: $target for ${seconds}s"
  # libarchive asks for what a damaged header claims (gigabytes to terabytes) and copes with a
  # refusal: the sanitizer refuses such a request itself, before libFuzzer would call it a crash.
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1:max_allocation_size_mb=1024 "$build/fuzz/$target" -max_total_time="$seconds" -max_len=131072 \
    -timeout=60 -rss_limit_mb=4096 -print_final_stats=1 -close_fd_mask=3 "$work" 2>&1 | tail -n 15
  local status=${PIPESTATUS[0]}
  rm -rf "$work"
  return "$status"
}

status=0
for target in fuzz_spc fuzz_dst fuzz_music_file fuzz_archive fuzz_console_dsp fuzz_tag; do
  run "$target" &
done
for job in $(jobs -p); do
  wait "$job" || status=1
done
exit "$status"
