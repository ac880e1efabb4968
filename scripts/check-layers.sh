#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails on an upward include: each folder may include only itself and the folders below it in
# this order. tests, bench, fuzz and examples stand above everything: they may include any
# folder and none may include them. The front ends (lib, tools, app) reach the engine's layers
# only through engine/ and media/; the GStreamer plugin (gst) reaches the engine only through
# lib's public headers.
#   --graph prints which folders each folder includes.
set -euo pipefail
cd "$(dirname "$0")/.."

layers=(core dsp cpu machine playback loaders engine media lib gst platform tools app)
top=(tests bench fuzz examples)
front_ends=(lib tools app)
engine_layers=(core dsp cpu machine playback loaders)
declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done
for t in "${top[@]}"; do rank[$t]=${#layers[@]}; done

declare -A uses
status=0
for folder in "${layers[@]}"; do
  [ -d "$folder" ] || continue
  while IFS=: read -r file line target; do
    target=${target#*\"}
    target=${target%%\"*}
    [[ $target == */* ]] || continue # beside the including file
    used=${target%%/*}
    [ -n "${rank[$used]:-}" ] || continue
    [ "$used" = "$folder" ] && continue
    uses[$folder]+=" $used"
    if ((rank[$used] > rank[$folder])); then
      echo "$file:$line: $folder includes $target from $used, which is above it" >&2
      status=1
    fi
    if [[ " ${front_ends[*]} " == *" $folder "* && " ${engine_layers[*]} " == *" $used "* ]]; then
      echo "$file:$line: $folder includes $target; a front end uses engine/ and media/ only" >&2
      status=1
    fi
    if [ "$folder" = gst ] && [ "$used" != lib ]; then
      echo "$file:$line: gst includes $target; the plugin uses libtonvex's headers only" >&2
      status=1
    fi
  done < <(grep -rn --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$folder" || true)
done

if [ "${1:-}" = "--graph" ]; then
  for folder in "${layers[@]}"; do
    [ -d "$folder" ] || continue
    echo "$folder -> $(tr ' ' '\n' <<<"${uses[$folder]:-}" | grep . | sort -u |
      while read -r f; do echo "${rank[$f]} $f"; done | sort -n | cut -d' ' -f2 | xargs)"
  done
fi
exit "$status"
