#!/usr/bin/env bash
# Every tracked C++ file is as .clang-format (Debian's clang-format 14) writes
# it; the leg lists each file that is not and fails. To fix them:
#   git ls-files '*.h' '*.cpp' | xargs clang-format -i
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
bash .ci/ensure-packages.sh clang-format:clang-format
mapfile -t files < <(git ls-files '*.h' '*.cpp')
echo "format: ${#files[@]} files"
if ! clang-format --dry-run --Werror "${files[@]}" 2>/dev/null; then
  clang-format --dry-run "${files[@]}" 2>&1 | sed -n 's/^\([^: ]*\):[0-9]*:[0-9]*: .*/not formatted: \1/p' | sort -u
  exit 1
fi
echo "format: clean"
