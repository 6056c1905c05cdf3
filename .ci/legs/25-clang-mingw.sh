#!/usr/bin/env bash
# The second Windows compiler: clang (--target=x86_64-w64-mingw32) over the
# MinGW-w64 sysroot and its libstdc++, warnings as errors, every test under
# Wine, beside the MinGW g++ build that .ci/run starts with.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
bash .ci/ensure-packages.sh clang:clang++
ci_wine
cmake --workflow --preset clang-mingw
