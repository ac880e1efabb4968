#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds the player and the renderer (nothing else), and plays the
# bundled demo song in the player's window. Without a desktop (neither DISPLAY nor
# WAYLAND_DISPLAY) it says so and renders the song to build/demo.wav instead.
#   scripts/run-demo.sh [music file]    (another SPC or DSP stream file instead of the demo)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh" --no-build
build=${TONVEX_BUILD_DIR:-$here/build}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${TONVEX_BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$build" --target tonvex tonvex-render
song=${1:-$here/examples/demo.spc}
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  echo "run-demo: no desktop (DISPLAY and WAYLAND_DISPLAY are unset), so no window can open;"
  echo "run-demo: rendering the song to $build/demo.wav instead"
  "$build/tools/tonvex-render" "$song" -o "$build/demo.wav" --overwrite
  echo "run-demo: the song is in $build/demo.wav"
  exit 0
fi
exec "$build/app/tonvex" "$song"
