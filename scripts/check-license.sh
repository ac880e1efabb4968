#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when a source file of the tree lacks its SPDX-License-Identifier line, and lists those
# files. `scripts/check-license.sh --add` writes the line into them (after a #! line).
set -euo pipefail
cd "$(dirname "$0")/.."
add=0
[ "${1:-}" = "--add" ] && add=1
line='SPDX-License-Identifier: MIT'

missing=()
while IFS= read -r -d '' file; do
  [ -f "$file" ] || continue
  head -n 3 "$file" | grep -q "$line" && continue
  missing+=("$file")
  [ $add = 1 ] || continue
  case $file in
    *.cpp | *.h | *.hpp) mark='//' ;;
    *) mark='#' ;;
  esac
  if head -n 1 "$file" | grep -q '^#!'; then
    sed -i "1a $mark $line" "$file"
  else
    sed -i "1i $mark $line" "$file"
  fi
done < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' '*.hpp' '*.sh' \
           '*.py' '*.cmake' '*.cmake.in' 'CMakeLists.txt' '*/CMakeLists.txt' .ci/run)

if ((${#missing[@]})) && [ $add = 0 ]; then
  echo "no SPDX-License-Identifier line (add with scripts/check-license.sh --add):" >&2
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi
