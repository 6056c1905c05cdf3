#!/usr/bin/env bash
# Line and branch coverage of the library's own sources (misc/, tests and the
# other platform's layer left out) by the whole test suite, the corpus
# replays included, measured with gcov and reported with gcovr. Branches are
# gcc's object-level branches less those of throw paths; what stays untaken
# is defensive code that cannot be reached on this platform (64-bit size_t,
# texts over 2^31 code units), failures of the pthread calls, and null checks
# and exception edges the compiler adds (delete, static locals, copies in
# templates). The reader's hot reads are inline in its header, and gcov
# counts the exceptional edge of every stream call there (in each inlined
# copy) as a branch of its own, most of them untaken; that is where the branch
# figure stands below the library's .cpp files. The floors below fail the leg
# when coverage drops.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
bash .ci/ensure-packages.sh gcovr:gcovr
build=build/linux-coverage
cmake --preset linux-coverage >/dev/null
cmake --build --preset linux-coverage
find "$build" -name '*.gcda' -delete  # Count this run only.
ctest --preset linux-coverage
gcovr_args=(--root . --object-directory "$build"
  --filter "$PWD/misc/" --exclude '.*_test\.cpp$' --exclude "$PWD/misc/platform/win32/"
  --exclude-unreachable-branches --exclude-throw-branches)
echo "-- lines"
gcovr "${gcovr_args[@]}" --txt --sort-percentage
echo "-- branches"
gcovr "${gcovr_args[@]}" --txt --branches --sort-percentage --print-summary \
  --fail-under-line 99 --fail-under-branch 86
