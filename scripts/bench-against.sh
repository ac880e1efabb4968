#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Render speed of this checkout against another commit, side by side in one run.
#
# usage: scripts/bench-against.sh REF [--runs N] [--seconds S] [--formats "RATE:BITS:CH ..."] [--only REGEX] [--model NAME]
#
# Builds REF (any commit name git knows) and this checkout, both Release and only the renderer,
# under build-bench/. Renders every SPC file of the shared data and the demo song and stream
# with both builds in turn (REF, this, REF, this, ...), under the sound model NAME (design, the
# default, or console), keeps each build's best user+sys CPU time, and prints per file
# and format the speed-up of this checkout over REF and whether the two WAVs hold the same PCM
# (a tag chunk may differ), then the median speed-up and the smallest one. Exits 1 when any
# WAV's PCM differs.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] || { grep -m1 '^# usage:' "$0" | sed 's/^# //'; exit 2; }
ref=$1
shift
runs=3
seconds=60
formats="32000:16:2 44100:8:1 48000:16:2"
only=""
model=design
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --formats) formats=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --model) model=$2; shift 2 ;;
    *) echo "bench-against: unknown option $1" >&2; exit 2 ;;
  esac
done

shared=${TONVEX_SHARED_DIR:-$here/../shared}
work=${TONVEX_BENCH_DIR:-$here/build-bench}
refCommit=$(git -C "$here" rev-parse --verify "$ref^{commit}")
mkdir -p "$work"

build() { # source folder, build folder
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTONVEX_BUILD_GUI=OFF \
    -DTONVEX_BUILD_TESTS=OFF -DTONVEX_BUILD_BENCH=OFF -DTONVEX_SHARED_DIR="$shared" >/dev/null
  cmake --build "$2" --target tonvex-render -j "${TONVEX_BENCH_JOBS:-2}" >/dev/null
}

# REF's sources are exported afresh whenever REF names another commit.
if [ "$(cat "$work/ref.commit" 2>/dev/null)" != "$refCommit" ]; then
  rm -rf "$work/ref-src" "$work/ref"
  mkdir -p "$work/ref-src"
  git -C "$here" archive "$refCommit" | tar -x -C "$work/ref-src"
  echo "$refCommit" >"$work/ref.commit"
fi
echo "building $ref ($(git -C "$here" rev-parse --short "$refCommit")) and this checkout" >&2
build "$work/ref-src" "$work/ref"
build "$here" "$work/this"
refRender=$work/ref/tools/tonvex-render
thisRender=$work/this/tools/tonvex-render

files=()
for f in "$shared"/data/spc/*.spc "$here/examples/demo.spc" "$here/examples/demo.dst"; do
  [ -f "$f" ] || continue
  [ -z "$only" ] || [[ $(basename "$f") =~ $only ]] || continue
  files+=("$f")
done
[ ${#files[@]} -gt 0 ] || { echo "bench-against: no SPC files under $shared/data/spc" >&2; exit 1; }

out=$work/wav
mkdir -p "$out"
TIMEFORMAT='%3U %3S'

cpuSeconds() { # render binary, input, format, output WAV: prints user+sys seconds
  local rate bits channels t
  IFS=: read -r rate bits channels <<<"$3"
  rm -f "$4" # newer renderers refuse to replace a file without --overwrite
  t=$( { time "$1" "$2" -o "$4" --seconds "$seconds" --rate "$rate" --bits "$bits" \
           --channels "$channels" --model "$model" >/dev/null 2>&1; } 2>&1 )
  awk -v t="$t" 'BEGIN { split(t, p, " "); printf "%.3f", p[1] + p[2] }'
}

# The two renders' PCM, compared chunk by chunk: a tagged song's WAV also holds its tag, which
# one build may write and the other not.
samePcm() {
  python3 - "$1" "$2" <<'PY'
import struct, sys
def pcm(path):
    data = open(path, "rb").read()
    at = 12
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if kind == b"data":
            return data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    return None
a, b = pcm(sys.argv[1]), pcm(sys.argv[2])
sys.exit(0 if a is not None and a == b else 1)
PY
}

results=$work/results.tsv
: >"$results"
printf '%-44s %-11s %8s %8s %8s  %s\n' file format "ref s" "this s" speed-up wav
status=0
for file in "${files[@]}"; do
  name=$(basename "$file")
  for format in $formats; do
    bestRef="" bestThis=""
    for ((r = 0; r < runs; ++r)); do
      a=$(cpuSeconds "$refRender" "$file" "$format" "$out/ref.wav")
      b=$(cpuSeconds "$thisRender" "$file" "$format" "$out/this.wav")
      bestRef=$(awk -v x="$a" -v y="$bestRef" 'BEGIN { print (y == "" || x < y) ? x : y }')
      bestThis=$(awk -v x="$b" -v y="$bestThis" 'BEGIN { print (y == "" || x < y) ? x : y }')
    done
    if samePcm "$out/ref.wav" "$out/this.wav"; then same=identical; else same=DIFFERENT; status=1; fi
    speedup=$(awk -v a="$bestRef" -v b="$bestThis" 'BEGIN { printf "%.2f", a / (b > 0.001 ? b : 0.001) }')
    printf '%-44s %-11s %8s %8s %7sx  %s\n' "$name" "$format" "$bestRef" "$bestThis" "$speedup" "$same"
    printf '%s\t%s\t%s\n' "$name" "$format" "$speedup" >>"$results"
  done
done

summary() { # label, then speed-ups on stdin
  sort -g | awk -v label="$1" '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%-24s median %.2fx, smallest %.2fx over %d renders\n", label, m, v[1], NR }'
}
echo
for format in $formats; do
  awk -F'\t' -v f="$format" '$2 == f { print $3 }' "$results" | summary "$format"
done
cut -f3 "$results" | summary "all formats"
# The median over files: each file's median over the formats.
awk -F'\t' '{ print $1 "\t" $3 }' "$results" | sort -k1,1 -k2,2g | awk -F'\t' '
  { v[$1] = v[$1] " " $2; n[$1]++ }
  END { for (f in v) { split(substr(v[f], 2), s, " "); c = n[f]
        print (c % 2) ? s[(c + 1) / 2] : (s[c / 2] + s[c / 2 + 1]) / 2 } }' | summary "per file"
[ $status -eq 0 ] || echo "bench-against: some WAVs differ" >&2
exit $status
