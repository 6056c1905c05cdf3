#!/usr/bin/env bash
# misc-dump --i-json read by JSON parsers nobody here wrote: python3's json
# and, when installed, jq. A lone surrogate comes out as U+FFFD and a u64
# beyond 2^53 as the string of its exact digits, where the exact form gives
# "\ud83d" (which jq refuses) and a number that a double rounds.
#   ijson_parsers_test.sh MISC_DUMP WORK_DIR [EMULATOR...]
set -euo pipefail
dump=("${@:3}" "$1")
work=$2
file="$work/ijson.bin"
# s:wstr, one unit 0xD83D; u:u64 2^53 + 1; i:i64 -(2^53 + 1).
printf '\x01\x00\x00\x00\x3d\xd8\x01\x00\x00\x00\x00\x00\x20\x00\xff\xff\xff\xff\xff\xff\xdf\xff' >"$file"
layout="s:wstr u:u64 i:i64"
out=$("${dump[@]}" --i-json "$file" "$layout" | tr -d '\r')
expected='{"record":1,"offset":0,"fields":{"s":"\uFFFD","u":"9007199254740993","i":"-9007199254740993"}}'
[[ "$out" == "$expected" ]] || { echo "--i-json gave: $out"; exit 1; }
exact=$("${dump[@]}" --json "$file" "$layout" | tr -d '\r')
[[ "$exact" == *'"s":"\uD83D","u":9007199254740993,'* ]] || { echo "--json gave: $exact"; exit 1; }
python3 -c '
import json, sys
record = json.loads(sys.argv[1])["fields"]
assert record == {"s": "\ufffd", "u": "9007199254740993", "i": "-9007199254740993"}, record
assert int(record["u"]) == 2**53 + 1
' "$out"
# The array form as one document, the same values.
"${dump[@]}" --i-json --json-array "$file" "$layout" | python3 -c '
import json, sys
assert json.load(sys.stdin)[0]["fields"]["u"] == "9007199254740993"'
if command -v jq >/dev/null; then
  [[ "$(jq -r .fields.u <<<"$out")" == 9007199254740993 ]] || { echo "jq lost the u64"; exit 1; }
  [[ "$(jq -r .fields.s <<<"$out")" == $'\uFFFD' ]] || { echo "jq read another s"; exit 1; }
  echo "python3 and jq read --i-json as written"
else
  echo "python3 reads --i-json as written (jq is not installed)"
fi
