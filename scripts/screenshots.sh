#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the player and saves pictures of its windows into docs/screenshots/, rendered on Qt's
# offscreen platform with SDL's dummy audio driver (no desktop or sound device needed): main
# window, settings, options, About box, the details line playing the demo song, the Voices menu,
# and the classic window with the playlist, Now Playing and Voices windows.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${TONVEX_BUILD_DIR:-$here/build}
cmake -S "$here" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target tonvex-screenshots
QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy \
  "$build/app/tonvex-screenshots" "$here/docs/screenshots" "$here/examples/demo.spc"
