#!/usr/bin/env bash
# The whole test suite built with clang++ (warnings as errors), beside g++.
set -euo pipefail
cd "${CI_ROOT:-$(dirname "$0")/../..}"
bash .ci/ensure-packages.sh clang:clang++
cmake --workflow --preset linux-clang
