#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails on a mutable object of the engine library that outlives a call: anything in a writable
# data section (.data, .bss, thread-local) rather than read-only data. The engine's state lives
# in its objects, so that several engines can run in one process. The C++ runtime's own
# objects (the exception personality, the standard library's atomic-wait pool) and the
# sanitizers' bookkeeping are not ours.
#   usage: scripts/check-engine-globals.sh LIBRARY   (build/libtonvex_engine.a by default)
set -euo pipefail
library=${1:-"$(dirname "$0")/../build/libtonvex_engine.a"}
found=$(objdump -t "$library" | c++filt |
  awk '$3 == "O" || $2 == "O" { print }' |
  grep -E ' \.(data|bss|tdata|tbss)' | grep -vE ' \.data\.rel\.ro' |
  grep -vE 'DW\.ref\.__gxx_personality_v0|std::|__odr_asan|__asan|__ubsan|__tsan|__sancov' || true)
if [ -n "$found" ]; then
  echo "mutable objects in $library:" >&2
  echo "$found" >&2
  exit 1
fi
