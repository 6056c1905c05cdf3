#!/usr/bin/env bash
# Line and branch coverage of the library's own sources (misc/) by the whole
# test suite, the corpus replays included, measured with clang's source-based
# coverage (-fprofile-instr-generate -fcoverage-mapping), which counts code
# inlined from a header once, where it is written. The build is the clang
# -Werror build of every test (preset linux-coverage); every test process
# writes its own profile, llvm-profdata merges them and llvm-cov reports over
# every instrumented executable and module of the build. The leg prints the
# table per file, the lines and branches left untaken per file, and fails
# below the floors.
set -euo pipefail
cd "${CI_ROOT:-$(git rev-parse --show-toplevel)}"

# The floors, in percent of the lines and of the branches of misc/.
line_floor=98
branch_floor=92

# What is left out of the figures, each with its reason. Sources:
exclusions=(
  '_test\.cpp$'            # the unit tests beside the code are not the library
  '/misc/platform/win32/'  # the other platform's layer, measured by nothing on Linux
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
echo "-- left untaken per file: lines (L) and branches (B line:column, the outcome never taken)"
# A branch of code that stands in more than one function (template
# instantiations, the two constructors of a class with a virtual base) counts
# as taken when any copy took it; llvm-cov's report keeps some such copies
# apart, so its figure may count a branch or two more as untaken.
totals=$(python3 - "$build/misc-coverage.json" "$build/misc-coverage.txt" "$PWD/" <<'PY'
import collections, json, re, sys
data = json.load(open(sys.argv[1]))["data"][0]
root = sys.argv[3]
untaken_lines = collections.defaultdict(list)
current = None
for text in open(sys.argv[2], encoding="utf-8", errors="replace"):
    if text.startswith(root) and text.rstrip().endswith(":"):
        current = text.rstrip()[:-1]
        continue
    m = re.match(r"\s*(\d+)\|\s*0\|", text)
    if m and current:
        untaken_lines[current].append(m.group(1))
for f in sorted(data["files"], key=lambda f: f["filename"]):
    taken = collections.defaultdict(lambda: [False, False])
    for ls, cs, _le, _ce, true_count, false_count, *_ in f["branches"]:
        outcome = taken[(ls, cs)]
        outcome[0] |= true_count > 0
        outcome[1] |= false_count > 0
    branches = [f"{ls}:{cs} " + "/".join(w for w, t in zip(("true", "false"), o) if not t)
                for (ls, cs), o in sorted(taken.items()) if not all(o)]
    lines = untaken_lines.get(f["filename"], [])
    if lines or branches:
        name = f["filename"].replace(root, "", 1)
        print(f"{name}: L {' '.join(lines) or '-'}; B {', '.join(branches) or '-'}", file=sys.stderr)
totals = data["totals"]
print(totals["lines"]["percent"], totals["branches"]["percent"])
PY
)
read -r lines branches <<<"$totals"
printf -- "-- misc/: lines %.2f%% (floor %s%%), branches %.2f%% (floor %s%%)\n" \
  "$lines" "$line_floor" "$branches" "$branch_floor"
python3 -c "import sys; sys.exit(0 if $lines >= $line_floor and $branches >= $branch_floor else 1)" ||
  { echo "coverage below the floor"; exit 1; }
