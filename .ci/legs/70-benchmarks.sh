#!/usr/bin/env bash
# The benchmark suite cannot rot: build it from its preset (Release -O2, with
# the peers it compares against) and run every benchmark once for a tiny time.
# The figures of such a run mean nothing; the run checks that every benchmark
# runs, reports no error, and that the ratio script finds every row it needs.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
bash .ci/ensure-packages.sh libbenchmark-dev libcereal-dev qtbase5-dev
cmake --workflow --preset bench
out=build/bench/smoke.json
build/bench/benchmarks/misc_benchmarks --benchmark_min_time=0.001 \
  --benchmark_out="$out" --benchmark_out_format=json >/dev/null
python3 benchmarks/ratios.py "$out" --complete
