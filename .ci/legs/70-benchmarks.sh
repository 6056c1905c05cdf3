#!/usr/bin/env bash
# The benchmark suite cannot rot: build it from its preset (Release -O2, with
# the peers it compares against) and run every benchmark once for a tiny time.
# The figures of such a run mean nothing; the run checks that every benchmark
# runs, reports no error, that the ratio script finds every row it needs and
# has a row for every benchmark, and that it regenerates the README section
# and the chart from the run (into copies, never the committed files). The
# misc-dump process and its Python peer run once on a small log, which checks
# that the two still print the same text.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
bash .ci/ensure-packages.sh libbenchmark-dev libcereal-dev qtbase5-dev python3-matplotlib
cmake --workflow --preset bench
out=build/bench/smoke
mkdir -p "$out"
cp benchmarks/README.md "$out/README.md"
python=python3
python3 -c "import matplotlib" 2>/dev/null || python=/usr/bin/python3
"$python" benchmarks/ratios.py --run build/bench/benchmarks/misc_benchmarks --runs 1 \
  --dump-peer build/bench/tools/misc-dump/misc-dump --dump-peer-records 4000 \
  --out-dir "$out" --complete --readme "$out/README.md" --svg "$out/ratios.svg" \
  -- --benchmark_min_time=0.001 --benchmark_enable_random_interleaving=true \
  >"$out/report.txt" 2>"$out/stderr.txt" ||
  { cat "$out/stderr.txt" "$out/report.txt"; exit 1; }
grep -q "^Machine: .* CPUs (.*cores) at .*C library " "$out/README.md"
grep -q "<svg" "$out/ratios.svg"
echo "benchmarks: every row measured, README section and chart regenerated in $out"
