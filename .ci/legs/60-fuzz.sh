#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) and runs each for a
# bounded time from its committed corpus, then replays that corpus once.
# Any crash, leak, sanitizer report, broken harness check, single allocation
# above the malloc limit or RSS above the RSS limit fails the run; the input
# that caused it is left in build/linux-fuzz/artifacts/.
# MISC_FUZZ_SECONDS sets the time per target (default 20, a smoke run that
# keeps the whole of .ci/run within its time; fuzz longer locally).
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
bash .ci/ensure-packages.sh clang:clang++ libclang-rt-14-dev
seconds=${MISC_FUZZ_SECONDS:-20}
build=build/linux-fuzz
cmake --workflow --preset linux-fuzz
mkdir -p "$build/artifacts"
limits=(-rss_limit_mb=1024 -malloc_limit_mb=256 -timeout=10)
for target in $(ls fuzz/corpus); do
  corpus=fuzz/corpus/$target
  work=$build/corpus/$target  # New inputs land here, not in the committed corpus.
  rm -rf "$work" && mkdir -p "$work"
  log=$build/$target.log
  echo "-- $target: fuzzing for ${seconds}s from $(ls "$corpus" | wc -l) seed inputs"
  if ! "$build/fuzz/$target" "${limits[@]}" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$target-" "$work" "$corpus" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "$target: FAILED (input saved under $build/artifacts/)"
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
  grep -E '#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true
  echo "-- $target: replaying the committed corpus"
  "$build/fuzz/$target" "${limits[@]}" -runs=0 "$corpus" 2>&1 | grep -E '(INITED|DONE)' | tail -n 1
done
