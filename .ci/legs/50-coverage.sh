#!/usr/bin/env bash
# Line and branch coverage of the library's own sources (misc/) by the whole
# test suite, the corpus replays included, measured with clang's source-based
# coverage (-fprofile-instr-generate -fcoverage-mapping), which counts code
# inlined from a header once, where it is written. The build is the clang
# -Werror build of every test (preset linux-coverage); every test process
# writes its own profile, llvm-profdata merges them and llvm-cov reports over
# every instrumented executable and module of the build. The leg prints the
# table per file, the lines and branches left untaken per file, and fails
# below the floors. Its figures leave out the files of `exclusions` and the
# lines of `unreached` (code no run on Linux can take), and count a branch
# that stands in more than one function once. This is also CI's clang build of every test: no leg builds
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
# Code of misc/ that no run on Linux can take, each as "file|line|reason": the
# lines of the file that match the line's regular expression are left out of
# both figures with their branches, and a matched line that opens a block
# ("{" at its end) takes the whole block with it. llvm-cov 14 has no marker
# for this, so the python below drops them; an entry that matches no line
# fails the leg, so none outlives the code it names.
unreached=(
  'misc/exceptions/oxmiscException.cpp|^constexpr bool IsSortedByCode\(\) \{|run by the compiler only, in a static_assert'
  'misc/exceptions/conversions.cpp|if constexpr \(Pairs > 1\)|decided at compile time: each instantiation has one side only'
  'misc/streams/internal/copy_bytes.cpp|if \(allowWide && HasWideVectors\(\)\)|the processor has the wide vectors or lacks them: one side per machine'
  'misc/internal/platform/posix/memory_posix.cpp|return page > 0 \?|sysconf(_SC_PAGESIZE) does not fail on Linux'
  'misc/internal/platform/posix/mutex_posix.cpp|syscall\(SYS_set_robust_list|ENOSYS only where the kernel lacks the call (qemu-user), not on this machine'
  'misc/strings/oxString.cpp|^\[\[noreturn\]\] void ThrowConversionFailed\(\) \{|the UTF-8 codec fails only past INT_MAX units, which no piece reaches; the Win32 conversions fail in the mingw build'
  'misc/strings/oxString.cpp|if \((needed|converted) <= 0\)|the same failure of the system conversion'
  'misc/strings/oxString.cpp|if \(written != total\)|the system counting one size and converting another: never in the POSIX layer'
  'misc/strings/oxString.cpp|return last >= wchar_t\{0xD800\}|a surrogate pair is two units only where wchar_t has 16 bits'
  'misc/streams/internal/oxMemoryBlock.cpp|if \(raw == nullptr\) return nullptr;|malloc of a size that fits size_t does not fail under Linux overcommit'
  'misc/sync/oxMutex.cpp|^void CloseProcessLock\(\) \{|runs at exit, after the profile runtime has written its counts'
  'misc/sync/oxMutex.cpp|^    \} else \{$|another thread making the process lock at the same moment: static initialisation runs on one thread'
  'misc/sync/oxMutex.cpp|if \(gProcessLockState\.compare_exchange_strong|the same race: the first call of static initialisation always wins'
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
totals=$(python3 - "$build/misc-coverage.json" "$build/misc-coverage.txt" "$PWD/" \
  "${unreached[@]}" <<'PY'
import collections, json, re, sys
data = json.load(open(sys.argv[1]))["data"][0]
root = sys.argv[3]
dropped = collections.defaultdict(set)  # file -> the line numbers left out
for entry in sys.argv[4:]:
    name, rest = entry.split("|", 1)
    pattern, _reason = rest.rsplit("|", 1)  # The expression may hold a "|" of its own.
    source = open(root + name, encoding="utf-8").read().splitlines()
    matched = False
    for number, text in enumerate(source, 1):
        if not re.search(pattern, text):
            continue
        matched = True
        dropped[root + name].add(number)
        if text.rstrip().endswith("{"):
            # "} else {" opens a block as much as "if (...) {" does.
            depth = text.count("{") - text.count("}") + text.lstrip().startswith("}")
            while depth > 0 and number < len(source):
                number += 1
                dropped[root + name].add(number)
                depth += source[number - 1].count("{") - source[number - 1].count("}")
    if not matched:
        sys.exit(f"unreached: no line of {name} matches {pattern!r}")
counts = collections.defaultdict(dict)  # file -> line -> executed
current = None
for text in open(sys.argv[2], encoding="utf-8", errors="replace"):
    if text.startswith(root) and text.rstrip().endswith(":"):
        current = text.rstrip()[:-1]
        continue
    m = re.match(r"\s*(\d+)\|\s*([^|\s]+)\|", text)
    if m and current and int(m.group(1)) not in dropped[current]:
        counts[current][int(m.group(1))] = m.group(2) != "0"
line_total = line_taken = branch_total = branch_taken = 0
for f in sorted(data["files"], key=lambda f: f["filename"]):
    taken = collections.defaultdict(lambda: [False, False])
    for ls, cs, _le, _ce, true_count, false_count, *_ in f["branches"]:
        if ls in dropped[f["filename"]]:
            continue
        outcome = taken[(ls, cs)]
        outcome[0] |= true_count > 0
        outcome[1] |= false_count > 0
    branch_total += 2 * len(taken)
    branch_taken += sum(sum(o) for o in taken.values())
    branches = [f"{ls}:{cs} " + "/".join(w for w, t in zip(("true", "false"), o) if not t)
                for (ls, cs), o in sorted(taken.items()) if not all(o)]
    executed = counts.get(f["filename"], {})
    line_total += len(executed)
    line_taken += sum(executed.values())
    lines = [str(n) for n, run in sorted(executed.items()) if not run]
    if lines or branches:
        name = f["filename"].replace(root, "", 1)
        print(f"{name}: L {' '.join(lines) or '-'}; B {', '.join(branches) or '-'}", file=sys.stderr)
print(100 * line_taken / max(line_total, 1), 100 * branch_taken / max(branch_total, 1),
      line_taken, line_total, branch_taken, branch_total)
PY
)
read -r lines branches line_taken line_total branch_taken branch_total <<<"$totals"
printf -- "-- misc/ without the unreached code: lines %s/%s %.2f%% (floor %s%%), branches %s/%s %.2f%% (floor %s%%)\n" \
  "$line_taken" "$line_total" "$lines" "$line_floor" "$branch_taken" "$branch_total" "$branches" "$branch_floor"
python3 -c "import sys; sys.exit(0 if $lines >= $line_floor and $branches >= $branch_floor else 1)" ||
  { echo "coverage below the floor"; exit 1; }
