#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Long runs, not part of the test suite: an hour of audio from each real file and the demo under
# LeakSanitizer with flat memory, then 1,000 GUI cycles on the offscreen platform with flat
# memory.
#   SOAK_SECONDS (default 3600) and SOAK_CYCLES (default 1000) shorten them.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh" --no-build
build=$here/build-soak
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTONVEX_SANITIZE=leak \
  >/dev/null
cmake --build "$build" --parallel "$(nproc)"
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
"$build/bench/soak_figures" --seconds "${SOAK_SECONDS:-3600}"

# The GUI loop judges resident memory, which LeakSanitizer's records of every thread ever started
# would swell (about 4 KB each; SDL starts one at every device open): it runs from a build
# without sanitizers.
gui=$here/build-soak-gui
cmake -S "$here" -B "$gui" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTONVEX_BUILD_BENCH=OFF \
  >/dev/null
if ninja -C "$gui" -t query gui_soak >/dev/null 2>&1; then
  cmake --build "$gui" --parallel "$(nproc)" --target gui_soak
  "$gui/tests/app/gui_soak" "${SOAK_CYCLES:-1000}"
fi
