#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Rebuilds the demo song: examples/demo.spc from its generator (examples/make_demo.cpp), then
# examples/demo.dst recorded from one 32 s pass of it with tonvex-render --record-dst.
#   scripts/make-demo.sh                    build both programs, then rewrite examples/
#   scripts/make-demo.sh --no-build OUTDIR  use the programs already built; write into OUTDIR
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${TONVEX_BUILD_DIR:-$here/build}
out=$here/examples
if [ "${1:-}" = "--no-build" ]; then
  out=${2:?usage: make-demo.sh --no-build OUTDIR}
else
  cmake -S "$here" -B "$build" -G Ninja >/dev/null
  cmake --build "$build" --target make-demo tonvex-render
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$build/examples/make-demo" "$out/demo.spc"
"$build/tools/tonvex-render" "$out/demo.spc" -o "$scratch/demo.wav" --seconds 32 \
  --record-dst "$out/demo.dst" --overwrite
