#!/usr/bin/env bash
# Builds the player and saves pictures of its windows into docs/screenshots/, rendered on Qt's
# offscreen platform (no desktop needed): main window, settings, options and About box.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${TONVEX_BUILD_DIR:-$here/build}
cmake -S "$here" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target tonvex-screenshots
QT_QPA_PLATFORM=offscreen "$build/app/tonvex-screenshots" "$here/docs/screenshots"
