#!/usr/bin/env bash
# misc-dump end to end in a POSIX shell, where the real failures can be
# made: output to a full device and to a pipe whose reader has gone (with
# SIGPIPE ignored, as a service or a parent process may leave it), --encode
# onto a device, a pipe and a symbolic link, standard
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

# --encode onto what is not a regular file writes it in place: a full device
# fails as any output does and stays a device; a pipe's reader gets the
# bytes. A symbolic link is kept and its target replaced, which keeps its
# permission bits.
printf '{"fields":{"v":65}}\n{"fields":{"v":66}}\n' >"$work/ab.json"
printf 'AB' >"$work/ab.bin"
if [[ -c /dev/full && -w /dev/full ]]; then
  "${dump[@]}" --encode /dev/full "$work/ab.json" v:u8 2>"$work/err"
  status=$?
  [[ $status == 4 ]] || fail "--encode /dev/full: exit $status, expected 4"
  [[ $(cat "$work/err") == "misc-dump: cannot write the output: /dev/full: cannot write: No space left on device" ]] ||
    fail "--encode /dev/full: message '$(cat "$work/err")'"
  if [[ ! -c /dev/full ]]; then
    fail "--encode /dev/full: the device was replaced"
    [[ $(id -u) == 0 ]] && rm -f /dev/full && mknod -m 666 /dev/full c 1 7
  fi
fi
if mkfifo "$work/fifo" 2>/dev/null; then
  timeout 10 cat "$work/fifo" >"$work/from-fifo" &
  reader=$!
  "${dump[@]}" --encode "$work/fifo" "$work/ab.json" v:u8 || fail "--encode a pipe: exit $?"
  wait "$reader"
  [[ -p "$work/fifo" ]] || fail "--encode a pipe: the pipe was replaced"
  cmp -s "$work/from-fifo" "$work/ab.bin" || fail "--encode a pipe: the reader got other bytes"
  # A bad value after good ones: what went to the pipe cannot be taken back.
  printf '{"fields":{"v":65}}\n{"fields":{"v":300}}\n' >"$work/bad.json"
  timeout 10 cat "$work/fifo" >"$work/from-fifo" &
  reader=$!
  "${dump[@]}" --encode "$work/fifo" "$work/bad.json" v:u8 2>"$work/err"
  status=$?
  wait "$reader"
  [[ $status == 1 ]] || fail "--encode a pipe, bad value: exit $status, expected 1"
  [[ $(tail -n 1 "$work/err") == "misc-dump: $work/fifo is not a regular file: the records before that were written to it" ]] ||
    fail "--encode a pipe, bad value: message '$(cat "$work/err")'"
  [[ $(cat "$work/from-fifo") == A ]] || fail "--encode a pipe, bad value: the reader got other bytes"
fi
# Standard output named by its link: the pipe behind /dev/stdout has no name
# to follow, and is written in place as a named one is.
if [[ -e /dev/stdout ]]; then
  "${dump[@]}" --encode /dev/stdout "$work/ab.json" v:u8 | cat >"$work/from-stdout"
  status=${PIPESTATUS[0]}
  [[ $status == 0 ]] || fail "--encode /dev/stdout into a pipe: exit $status, expected 0"
  cmp -s "$work/from-stdout" "$work/ab.bin" || fail "--encode /dev/stdout: the pipe got other bytes"
fi
mkdir "$work/real"
printf 'old' >"$work/real/target.bin"
chmod 600 "$work/real/target.bin"
ln -s real/target.bin "$work/link.bin"
"${dump[@]}" --encode "$work/link.bin" "$work/ab.json" v:u8 || fail "--encode a link: exit $?"
[[ -L "$work/link.bin" ]] || fail "--encode a link: the link was replaced"
cmp -s "$work/real/target.bin" "$work/ab.bin" || fail "--encode a link: the target not written"
[[ $(stat -c %a "$work/real/target.bin") == 600 ]] ||
  fail "--encode: permissions $(stat -c %a "$work/real/target.bin"), expected 600"
[[ $(ls -A "$work/real") == target.bin ]] || fail "--encode a link: left $(ls -A "$work/real")"
printf 'old' >"$work/own.bin"
chmod 640 "$work/own.bin"
"${dump[@]}" --encode "$work/own.bin" "$work/ab.json" v:u8 || fail "--encode a file: exit $?"
[[ $(stat -c %a "$work/own.bin") == 640 ]] ||
  fail "--encode a file: permissions $(stat -c %a "$work/own.bin"), expected 640"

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
