#!/usr/bin/env bash
# AddressSanitizer + UndefinedBehaviorSanitizer (leak checking on) over the
# whole test suite, then ThreadSanitizer over the multi-threaded tests. Any
# report fails the run: the presets stop at the first error.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
bash .ci/ensure-packages.sh clang:clang++ libclang-rt-14-dev
echo "-- ASan + UBSan, every test"
cmake --workflow --preset linux-asan
echo "-- TSan, sync_test and module_loading_test"
cmake --workflow --preset linux-tsan
