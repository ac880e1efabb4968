#!/usr/bin/env bash
# Installs what is missing, builds, and renders the bundled demo song to build/demo.wav.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
build=${TONVEX_BUILD_DIR:-$here/build}
"$build/tools/tonvex-render" "$here/examples/demo.spc" -o "$build/demo.wav"
echo "run-demo: the demo song is in $build/demo.wav"
