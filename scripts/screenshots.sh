#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the player and saves pictures of its windows into docs/screenshots/ (at 1x) and
# docs/screenshots/2x/ (at a 200% scale), rendered on Qt's offscreen platform with SDL's dummy
# audio driver (no desktop or sound device needed): main window, settings, options, About box,
# the details line playing the demo song, the Voices menu, the classic window with the playlist,
# Now Playing and Voices windows beside it, and the single window with them docked.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${TONVEX_BUILD_DIR:-$here/build}
cmake -S "$here" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target tonvex-screenshots
for scale in 1 2; do
  out="$here/docs/screenshots"
  [ "$scale" = 1 ] || out="$out/${scale}x"
  QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy QT_SCALE_FACTOR=$scale \
    "$build/app/tonvex-screenshots" "$out" "$here/examples/demo.spc"
done
