#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and plays the bundled demo song in the player's window.
# Without a desktop (neither DISPLAY nor WAYLAND_DISPLAY) it renders the song to build/demo.wav.
#   scripts/run-demo.sh [music file]    (another SPC or DSP stream file instead of the demo)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
build=${TONVEX_BUILD_DIR:-$here/build}
song=${1:-$here/examples/demo.spc}
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  "$build/tools/tonvex-render" "$song" -o "$build/demo.wav" --overwrite
  echo "run-demo: no desktop to show the window on; the song is in $build/demo.wav"
  exit 0
fi
exec "$build/app/tonvex" "$song"
