#!/usr/bin/env bash
# Every public header (misc/misc.h, the file streams' misc/files/oxFileStream.h and
# what they include, the installed set)
# compiled alone, so that each is self-contained and warning-free in a user's
# strict build: with g++ and clang++, C++17 and C++20, then with clang++'s
# -fms-extensions (what MSVC accepts differently shows there; MSVC itself
# cannot run here). A header that needs another included first, a GCC-only
# extension or a warning fails the leg.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
bash .ci/ensure-packages.sh g++ clang:clang++

mapfile -t headers < <(g++ -std=c++17 -MM -I. misc/misc.h misc/files/oxFileStream.h | tr ' \\' '\n\n' | grep '^misc/' | sort -u)
strict=(-fsyntax-only -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
  -Wold-style-cast -Wnon-virtual-dtor -Werror)
configs=(
  "g++ -std=c++17"
  "g++ -std=c++20"
  "clang++ -std=c++17"
  "clang++ -std=c++20"
  "clang++ -std=c++17 -fms-extensions -Wmicrosoft"
)
# One job per header and configuration: "CONFIG|HEADER".
jobs=()
for config in "${configs[@]}"; do
  for header in "${headers[@]}"; do jobs+=("$config|$header"); done
done
compile_alone() {
  local config=${1%|*} header=${1#*|}
  # shellcheck disable=SC2086  # the configuration splits into words
  if ! echo "#include \"$header\"" | $config "${@:2}" -I. -x c++ - 2>&1; then
    echo "FAILED: $header with $config"
    return 1
  fi
}
export -f compile_alone
echo "headers: ${#headers[@]} public headers x ${#configs[@]} configurations"
printf '%s\0' "${jobs[@]}" |
  xargs -0 -P "$CMAKE_BUILD_PARALLEL_LEVEL" -I{} bash -c 'compile_alone "$@"' _ {} "${strict[@]}"
echo "headers: each compiles alone, warning-free"
