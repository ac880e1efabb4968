#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when a C++ file in the tree is not as clang-format (.clang-format) would leave it, and
# lists those files. Fix with: clang-format -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."

unformatted=()
while IFS= read -r -d '' file; do
  [ -f "$file" ] || continue
  clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h')

if ((${#unformatted[@]})); then
  echo "not clang-formatted:" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi

# Every source file says its licence.
"$(dirname "$0")/check-license.sh"
