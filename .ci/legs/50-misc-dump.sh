#!/usr/bin/env bash
# The README's main job on a fresh build (build/dump, Release, no GoogleTest):
# build misc-dump and run it on a sample file; then every sample file with
# its flags, checking the exit status and the number of records, and the
# nested sample through JSON and back.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
cmake --workflow --preset dump

dump=build/dump/tools/misc-dump/misc-dump
log="seq:u32 level:i16 value:f64 source:str message:wstr stamp:u64"
for flags in "" "--compact" "--chars16" "--sizes64" "--compact --chars16" \
             "--compact --sizes64" "--chars16 --sizes64" "--compact --chars16 --sizes64"; do
  name=log
  for flag in $flags; do name+="-${flag#--}"; done
  # shellcheck disable=SC2086 # the flags are separate words
  records=$("$dump" $flags --repeat "examples/data/$name.bin" "$log" | wc -l)
  [[ "$records" == 4 ]] || { echo "$name.bin: $records records, expected 4"; exit 1; }
done

status=0
"$dump" --repeat examples/data/log-truncated.bin "$log" >/dev/null 2>&1 || status=$?
[[ "$status" == 1 ]] || { echo "log-truncated.bin: exit status $status, expected 1"; exit 1; }

# The nested sample: a header and three records, encoded back to its bytes.
header="magic:u32 version:u16 name:str"
nested="id:u32 source:str n:u16 readings:{at:u64 value:f64 flags:bytes[2]}[n] ntags:u8 tags:str[ntags]"
lines=$("$dump" -r --header "$header" examples/data/nested.bin "$nested" | wc -l)
[[ "$lines" == 4 ]] || { echo "nested.bin: $lines lines, expected 4"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$dump" -r --json --header "$header" examples/data/nested.bin "$nested" >"$work/nested.jsonl"
"$dump" --encode "$work/nested.bin" --header "$header" "$work/nested.jsonl" "$nested"
cmp examples/data/nested.bin "$work/nested.bin" || { echo "nested.bin: not encoded back"; exit 1; }
echo "misc-dump: all samples decoded as expected, the nested one encoded back byte for byte"
