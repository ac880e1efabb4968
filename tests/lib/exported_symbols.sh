#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# exported_symbols.sh LIBRARY SYMBOLS_FILE: fails unless the library exports exactly the symbols
# the Debian symbols file lists, so that a change of the interface shows in review.
set -euo pipefail
library=$1 symbols=$2
exported=$(nm -D --defined-only "$library" | awk '{print $3}' | sed -e 's/@@*/@/' -e '/@/!s/.*/&@&/' | sort)
listed=$(awk '/^ / {print $1}' "$symbols" | sort)
if [ "$exported" != "$listed" ]; then
  echo "exported by $library but not listed in $symbols:"
  comm -23 <(echo "$exported") <(echo "$listed")
  echo "listed in $symbols but not exported:"
  comm -13 <(echo "$exported") <(echo "$listed")
  exit 1
fi
