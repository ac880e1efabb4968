#!/usr/bin/env bash
# Long runs, not part of the test suite: an hour of audio from each real file and the demo under
# LeakSanitizer with flat memory, then 1,000 GUI cycles on the offscreen platform.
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
if [ -x "$build/tests/app/gui_soak" ]; then
  "$build/tests/app/gui_soak" "${SOAK_CYCLES:-1000}"
fi
