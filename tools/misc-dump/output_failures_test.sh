#!/usr/bin/env bash
# misc-dump end to end in a POSIX shell, where the real failures can be
# made: output to a full device and to a pipe whose reader has gone (with
# SIGPIPE ignored, as a service or a parent process may leave it), standard
# input from a pipe, and --json-array read by a JSON parser.
#   output_failures_test.sh MISC_DUMP DATA_DIR [EMULATOR [ARG...]]
# The emulator, for a cross build, runs the tool (qemu-user on the s390x leg).
set -uo pipefail
data=$2
dump=("${@:3}" "$1")
layout="seq:u32 level:i16 value:f64 source:str message:wstr stamp:u64"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# A full device: the first write fails; exit 4 with the reason.
if [[ -w /dev/full ]]; then
  "${dump[@]}" -r "$data/log.bin" "$layout" >/dev/full 2>"$work/err"
  status=$?
  [[ $status == 4 ]] || fail "/dev/full: exit $status, expected 4"
  [[ $(cat "$work/err") == "misc-dump: cannot write the output: No space left on device" ]] ||
    fail "/dev/full: message '$(cat "$work/err")'"
fi

# A closed pipe with SIGPIPE ignored: the run ends at the first failed write
# instead of decoding the rest. 32768 copies of the log (7 MB of input, 12 MB
# of text) come from standard input; head takes one line and goes. The input
# is opened on a descriptor the shell keeps, so that where the reading
# stopped can be read back afterwards (on Linux, from /proc).
cp "$data/log.bin" "$work/many.bin"
for _ in $(seq 1 15); do cat "$work/many.bin" "$work/many.bin" >"$work/twice.bin" &&
  mv "$work/twice.bin" "$work/many.bin"; done
size=$(wc -c <"$work/many.bin")
(
  trap '' PIPE
  exec 3<"$work/many.bin"
  "${dump[@]}" -r - "$layout" <&3 2>"$work/err"
  echo $? >"$work/status"
  if [[ -r /proc/$BASHPID/fdinfo/3 ]]; then
    sed -n 's/^pos:[[:space:]]*//p' "/proc/$BASHPID/fdinfo/3" >"$work/read"
  fi
) | head -n 1 >/dev/null
status=$(cat "$work/status")
[[ $status == 4 ]] || fail "closed pipe: exit $status, expected 4"
[[ $(cat "$work/err") == "misc-dump: cannot write the output: Broken pipe" ]] ||
  fail "closed pipe: message '$(cat "$work/err")'"
if [[ -s "$work/read" ]]; then
  read=$(cat "$work/read")
  ((read < size / 10)) || fail "closed pipe: read $read of $size bytes before stopping"
fi

# Standard input from a pipe (length unknown): records as from the file, and
# a huge stored size refused by the --max-string bound, naming it.
cat "$data/log.bin" | "${dump[@]}" -r - "$layout" >"$work/piped.txt" || fail "pipe: exit $?"
"${dump[@]}" -r "$data/log.bin" "$layout" >"$work/file.txt"
cmp -s "$work/piped.txt" "$work/file.txt" || fail "pipe: output differs from the file's"
printf '\377\377\377\377abc' | "${dump[@]}" - s:str >/dev/null 2>"$work/err"
status=$?
[[ $status == 1 ]] || fail "huge size from a pipe: exit $status, expected 1"
grep -q "stored size 4294967295 is above the limit of 1048576 characters" "$work/err" ||
  fail "huge size from a pipe: message '$(cat "$work/err")'"
printf '\003\000\000\000abc' | "${dump[@]}" --max-string 2 - s:str >/dev/null 2>"$work/err"
[[ $? == 1 ]] || fail "--max-string 2: a size of 3 passed"
printf '\003\000\000\000abc' | "${dump[@]}" --max-string 3 - s:str >"$work/out" ||
  fail "--max-string 3: a size of 3 refused"

# --json-array is one JSON document, --json one per line.
if command -v python3 >/dev/null; then
  "${dump[@]}" -r --json-array "$data/log.bin" "$layout" | python3 -m json.tool >/dev/null ||
    fail "--json-array: not one JSON document"
  "${dump[@]}" -r --json "$data/log.bin" "$layout" |
    python3 -c 'import json,sys; [json.loads(l) for l in sys.stdin]' ||
    fail "--json: a line is not a JSON object"
fi

[[ $failed == 0 ]] && echo "misc-dump: output failures, pipes and JSON as expected"
exit $failed
