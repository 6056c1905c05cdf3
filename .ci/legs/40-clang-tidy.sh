#!/usr/bin/env bash
# clang-tidy with the root .clang-tidy over the library's sources (the POSIX
# platform layer is the one this build compiles) and the fuzz harnesses. Any
# finding fails the run (WarningsAsErrors: '*').
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
bash .ci/ensure-packages.sh clang:clang++ clang-tidy:clang-tidy
build=build/clang-tidy
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
# Tests are left out: gtest's macros would drown the library's own findings.
mapfile -t sources < <(find misc fuzz -name '*.cpp' ! -name '*_test.cpp' ! -path 'misc/internal/platform/win32/*' | sort)
echo "clang-tidy: ${#sources[@]} files"
printf '%s\n' "${sources[@]}" | xargs -P "$CMAKE_BUILD_PARALLEL_LEVEL" -n 4 clang-tidy --quiet -p "$build" 2> >(grep -v 'warnings\? generated' >&2)
echo "clang-tidy: clean"
