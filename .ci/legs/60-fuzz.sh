#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) and runs each for a
# bounded time from its committed corpus, then replays that corpus once.
# Any crash, leak, sanitizer report, broken harness check, single allocation
# above the malloc limit or RSS above the RSS limit fails the run; the input
# that caused it is left in build/linux-fuzz/artifacts/.
# MISC_FUZZ_SECONDS sets the time per target. By default the fuzzing takes
# about 40 s of the leg's wall time: the targets run in waves of one per
# core, and the 40 s are shared out among the waves, from 10 to 20 s per
# target: a smoke run that keeps the whole of .ci/run within its time as
# targets are added (fuzz longer locally).
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
bash .ci/ensure-packages.sh clang:clang++ libclang-rt-14-dev
mapfile -t targets < <(ls fuzz/corpus)
waves=$(((${#targets[@]} + CMAKE_BUILD_PARALLEL_LEVEL - 1) / CMAKE_BUILD_PARALLEL_LEVEL))
seconds=$((40 / waves))
seconds=${MISC_FUZZ_SECONDS:-$((seconds < 10 ? 10 : seconds > 20 ? 20 : seconds))}
build=build/linux-fuzz
cmake --workflow --preset linux-fuzz
mkdir -p "$build/artifacts"
limits=(-rss_limit_mb=1024 -malloc_limit_mb=256 -timeout=10)
# fuzz_one TARGET: fuzzes one target, then replays its committed corpus; its
# report goes to build/linux-fuzz/TARGET.report, the fuzzer's own log to
# TARGET.log.
fuzz_one() {
  local target=$1 corpus=fuzz/corpus/$1 work=$build/corpus/$1 log=$build/$1.log
  exec >"$build/$target.report" 2>&1
  rm -rf "$work" && mkdir -p "$work"  # New inputs land here, not in the committed corpus.
  echo "-- $target: fuzzing for ${seconds}s from $(ls "$corpus" | wc -l) seed inputs"
  if ! "$build/fuzz/$target" "${limits[@]}" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$target-" "$work" "$corpus" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "$target: FAILED (input saved under $build/artifacts/)"
    return 1
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
  grep -E '#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true
  echo "-- $target: replaying the committed corpus"
  "$build/fuzz/$target" "${limits[@]}" -runs=0 "$corpus" 2>&1 | grep -E '(INITED|DONE)' | tail -n 1
}
# Each fuzzer runs on one thread: the targets run side by side, one per core,
# so that the leg takes about the fuzz time of one target per core rather
# than of all of them. The reports are printed in order once all have ended.
export -f fuzz_one
export build seconds
export limits_list="${limits[*]}"
status=0
printf '%s\n' "${targets[@]}" |
  xargs -P "$CMAKE_BUILD_PARALLEL_LEVEL" -I{} bash -c 'set -euo pipefail; read -ra limits <<<"$limits_list"; fuzz_one "$1"' _ {} ||
  status=$?
for target in "${targets[@]}"; do cat "$build/$target.report"; done
exit "$status"
