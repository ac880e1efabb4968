#!/usr/bin/env bash
# Installs what is missing, builds, and plays the bundled demo song in the player's window.
#   scripts/run-demo.sh [music file]    (another SPC or DSP stream file instead of the demo)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
build=${TONVEX_BUILD_DIR:-$here/build}
song=${1:-$here/examples/demo.spc}
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  echo "run-demo: no desktop to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)" >&2
  exit 1
fi
exec "$build/app/tonvex" "$song"
