#!/usr/bin/env bash
# Line and branch coverage of the library's own sources (misc/) by the whole
# test suite, the corpus replays included, measured with clang's source-based
# coverage (-fprofile-instr-generate -fcoverage-mapping), which counts code
# inlined from a header once, where it is written. The build is the clang
# -Werror build of every test (preset linux-coverage); every test process
# writes its own profile, llvm-profdata merges them and llvm-cov reports over
# every instrumented executable and module of the build. The leg prints the
# table per file, the lines and branches left untaken per file, and fails
# below the floors (.ci/coverage_report.py). Its figures leave out the files of
# `exclusions` and the code marked "// unreached on Linux: <why>" in the
# source (code no run on Linux can take), and count a branch that stands in
# more than one function once. This is also CI's clang build of every test: no leg builds
# the plain linux-clang preset again.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"

# The floors, in percent of the lines and of the branches of misc/.
line_floor=100
branch_floor=95

# What is left out of the figures, each with its reason. Sources:
exclusions=(
  '_test\.cpp$'            # the unit tests beside the code are not the library
  '/misc/internal/platform/win32/'  # the other platform's layer, measured by nothing on Linux
)
# Tests not run by the coverage build (the filter of the linux-coverage test
# preset): the packaging consumers (labelled packaging), which build projects
# of their own outside this build and its profiles; and module_loading_test,
# whose heap count across unloads sees the profile runtime of the
# instrumented module keep 80 bytes per load (module_unload_test loads an
# instrumented module built on the library instead).

bash .ci/ensure-packages.sh clang:clang++ llvm-14:llvm-cov-14 llvm-14:llvm-profdata-14
build=build/linux-coverage
rm -rf "$build/profiles"  # Count this run only.
cmake --workflow --preset linux-coverage

llvm-profdata-14 merge -sparse "$build"/profiles/*.profraw -o "$build/misc.profdata"
objects=()
while IFS= read -r file; do
  if readelf -S "$file" 2>/dev/null | grep -q __llvm_covmap; then objects+=(-object "$file"); fi
done < <(find "$build" -type f \( -perm -u+x -o -name '*.so' \) -not -path '*/CMakeFiles/*' | sort)
((${#objects[@]})) || { echo "no instrumented object in $build"; exit 1; }
ignore=$(IFS='|'; echo "${exclusions[*]}")
cov_args=(-instr-profile "$build/misc.profdata" "${objects[@]:1}" "-ignore-filename-regex=$ignore"
  "$PWD/misc/")

# llvm-cov warns that some functions "have mismatched data": those are the
# placeholder records (hash 0) that a translation unit writes for an inline
# function it does not use; the records of the units that use it count.
echo "-- coverage of misc/ per file"
llvm-cov-14 report "${cov_args[@]}"

llvm-cov-14 export -format=text "${cov_args[@]}" 2>/dev/null >"$build/misc-coverage.json"
llvm-cov-14 show -show-instantiations=false "${cov_args[@]}" 2>/dev/null >"$build/misc-coverage.txt"
# The report: the lines and branches left untaken per file, the totals
# without the code marked "unreached on Linux" in the source, the floors.
python3 .ci/coverage_report.py --export "$build/misc-coverage.json" --show "$build/misc-coverage.txt" \
  --root "$PWD/" --line-floor "$line_floor" --branch-floor "$branch_floor"
