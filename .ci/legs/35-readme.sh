#!/usr/bin/env bash
# The README's commands, as written: every ```sh block that follows a line
# `<!-- readme-check -->` (or `<!-- readme-check exit=N -->` for a command
# documented to end with status N) runs in order, each in one shell started
# at the root of a fresh clone of the committed tree, with HOME pointing into
# a temporary folder (the install prefixes of the README live below HOME).
# The test and mingw workflows that the README names are run by .ci/run
# itself and are not marked.
set -euo pipefail
root="${CI_ROOT:-$(git rev-parse --show-toplevel)}"
# The packages the README has the reader install (its apt-get block then
# checks their names), and the cross compiler its MinGW install uses.
bash "$root/.ci/ensure-packages.sh" cmake ninja-build:ninja g++ git \
  g++-mingw-w64-x86-64:x86_64-w64-mingw32-g++-posix wine:wine wine64 googletest

work=$(mktemp -d "${TMPDIR:-/tmp}/misc-readme.XXXXXX")
trap 'rm -rf "$work"' EXIT
git clone -q "$root" "$work/misc"
mkdir -p "$work/home" "$work/blocks"
echo "-- fresh clone of $(git -C "$work/misc" rev-parse --short HEAD) in $work/misc"

# One file per marked block, named <index>.<expected status>.sh.
awk -v dir="$work/blocks" '
  /^<!-- readme-check( exit=[0-9]+)? -->$/ {
    status = 0
    if (match($0, /exit=[0-9]+/)) status = substr($0, RSTART + 5, RLENGTH - 5)
    armed = 1; next
  }
  armed && /^```sh$/ { n++; file = sprintf("%s/%02d.%d.sh", dir, n, status); inblock = 1; armed = 0; next }
  inblock && /^```$/ { inblock = 0; close(file); next }
  inblock { print > file; next }
  armed && NF { armed = 0 }
' "$work/misc/README.md"

shopt -s nullglob
blocks=("$work/blocks"/*.sh)
((${#blocks[@]})) || { echo "no block of README.md is marked readme-check"; exit 1; }
for block in "${blocks[@]}"; do
  name=${block##*/}
  expected=${name#*.}
  expected=${expected%.sh}
  echo "-- README block ${name%%.*} (expects exit status $expected):"
  sed 's/^/   | /' "$block"
  status=0
  (cd "$work/misc" && HOME="$work/home" bash -euo pipefail "$block") || status=$?
  if [[ "$status" != "$expected" ]]; then
    echo "README block ${name%%.*} ended with status $status, expected $expected"
    exit 1
  fi
done
# An install needs no test framework: the library-only builds the README
# makes never looked for GoogleTest (nor built it from sources).
caches=("$work/misc"/build/misc*/CMakeCache.txt)
((${#caches[@]})) || { echo "the README made no build/misc* install build"; exit 1; }
for cache in "${caches[@]}"; do
  if grep -E '^(GTest_DIR|gtest_[a-z_]+|INSTALL_GTEST):' "$cache"; then
    echo "${cache#"$work/misc/"}: an install build looked for GoogleTest"
    exit 1
  fi
done
echo "-- readme: ${#blocks[@]} blocks ran as written; ${#caches[@]} install builds without GoogleTest"
