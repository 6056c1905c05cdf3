#!/usr/bin/env bash
# The whole test suite built with clang++ (warnings as errors), beside g++.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
bash .ci/ensure-packages.sh clang:clang++
cmake --workflow --preset linux-clang
