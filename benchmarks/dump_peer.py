#!/usr/bin/env python3
"""misc-dump beside the program a user would write instead: a Python decoder
of the sample log's records, built on the struct module, that prints exactly
the text misc-dump prints.

Both run as processes on the same file, as a user runs them, with their
output going to /dev/null; a benchmark iteration is one whole run over the
file. Before any timing each is run once with its output kept and the two
texts compared, so the peer cannot gain by printing less.

Usage:
  dump_peer.py decode FILE
      print the records of FILE (the sample layout, every stored-encoding
      flag clear) as `misc-dump --repeat FILE LAYOUT` prints them.
  dump_peer.py measure MISC_DUMP [--records N] [--repetitions N] [--into RUN.json]
      make a log of N records (default 400000) from the sample log, check
      that both print the same text, then time each process N times
      (--repetitions, default 5), in random order per repetition. The
      iterations, as Google Benchmark's JSON gives them, named TOOL and
      PEER, are added to the run of the suite in RUN.json (its benchmarks
      and its context), so that ratios.py reads them as part of that run;
      without --into they are printed as a JSON file of their own.
"""

import hashlib
import json
import os
import platform
import random
import struct
import subprocess
import sys
import tempfile
import time

LAYOUT = "seq:u32 level:i16 value:f64 source:str message:wstr stamp:u64"
SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "data",
                      "log.bin")
SAMPLE_RECORDS = 4  # The records of the sample log.
RECORDS = 400_000  # The log that the committed table measures.
# The benchmark names of the two processes: misc-dump's text output, the peer's.
TOOL, PEER = "DumpProcess/text", "DumpPythonStruct/text"

# The stored forms with every flag clear: little-endian fixed widths, a
# string as its 32-bit size then its characters, one byte each for `str`,
# two (16-bit units) for `wstr`.
HEAD = struct.Struct("<IhdI")  # seq, level, value, the size of source
SIZE = struct.Struct("<I")
STAMP = struct.Struct("<Q")


class Escapes(dict):
    """Code point -> its text inside misc-dump's quotes: \\" \\\\ \\n \\r \\t,
    \\uXXXX (upper-case hex) for every other unit below 0x20 or from 0x7F up,
    a code point above 0xFFFF as its two UTF-16 units. Filled as characters
    are met, for str.translate."""

    NAMED = {ord('"'): '\\"', ord("\\"): "\\\\", ord("\n"): "\\n", ord("\r"): "\\r",
             ord("\t"): "\\t"}

    def __missing__(self, code):
        if code in self.NAMED:
            text = self.NAMED[code]
        elif 0x20 <= code < 0x7F:
            text = chr(code)
        elif code > 0xFFFF:
            code -= 0x10000
            text = f"\\u{0xD800 + (code >> 10):04X}\\u{0xDC00 + (code & 0x3FF):04X}"
        else:
            text = f"\\u{code:04X}"
        self[code] = text
        return text


ESCAPES = Escapes()


def quote(text):
    if text.isascii() and text.isprintable() and '"' not in text and "\\" not in text:
        return text
    return text.translate(ESCAPES)


def number(value):
    """A double as misc-dump writes it: the shortest decimal that reads back
    (Python's repr), in plain notation when its decimal exponent lies in
    [-6, 20], else as 1.5e-07, 1e+21; nan, inf, -inf."""
    text = repr(value)
    if text.endswith(".0"):
        return text[:-2]
    if "e" not in text:
        return text
    mantissa, exponent = text.split("e")
    exponent = int(exponent)
    if exponent < -6 or exponent > 20:
        return text
    sign = "-" if mantissa.startswith("-") else ""
    digits = mantissa.lstrip("-").replace(".", "")
    point = exponent + 1  # Digits before the decimal point.
    if point <= 0:
        return f"{sign}0.{'0' * -point}{digits}"
    if point >= len(digits):
        return sign + digits + "0" * (point - len(digits))
    return f"{sign}{digits[:point]}.{digits[point:]}"


def decode(data, write):
    """Writes one line per record of `data` through `write`, in blocks.
    Raises ValueError at a record cut short (after writing those before)."""
    lines = []
    offset, record, end = 0, 0, len(data)
    try:
        while offset < end:
            start = offset
            seq, level, value, size = HEAD.unpack_from(data, offset)
            offset += HEAD.size
            if offset + size > end:
                raise struct.error("source")
            source = data[offset:offset + size].decode("latin-1")
            offset += size
            (size,) = SIZE.unpack_from(data, offset)
            offset += SIZE.size
            if offset + 2 * size > end:
                raise struct.error("message")
            message = data[offset:offset + 2 * size].decode("utf-16-le", "surrogatepass")
            offset += 2 * size
            (stamp,) = STAMP.unpack_from(data, offset)
            offset += STAMP.size
            record += 1
            lines.append(f'record {record} @{start}: seq={seq} level={level} '
                         f'value={number(value)} source="{quote(source)}" '
                         f'message="{quote(message)}" stamp={stamp}\n')
            if len(lines) == 4096:
                write("".join(lines))
                lines.clear()
    except struct.error:
        write("".join(lines))
        raise ValueError(f"record {record + 1} at byte offset {start} is cut short") from None
    write("".join(lines))


def make_log(path, records):
    """The sample log repeated up to `records` records (a multiple of its four)."""
    with open(SAMPLE, "rb") as f:
        sample = f.read()
    with open(path, "wb") as f:
        f.write(sample * -(-records // SAMPLE_RECORDS))


def commands(misc_dump, log):
    return {TOOL: [misc_dump, "--repeat", "--no-progress", log, LAYOUT],
            PEER: [sys.executable, os.path.abspath(__file__), "decode", log]}


def measure(misc_dump, records, repetitions):
    """Google Benchmark's JSON for `repetitions` timed runs of each process."""
    with tempfile.TemporaryDirectory(prefix="misc-dump-peer-") as folder:
        log = os.path.join(folder, "log.bin")
        make_log(log, records)
        runs = commands(misc_dump, log)
        digests = {}
        for name, command in runs.items():
            out = subprocess.run(command, check=True, stdout=subprocess.PIPE).stdout
            digests[name] = (hashlib.sha256(out).hexdigest(), out.count(b"\n"))
        if digests[TOOL] != digests[PEER]:
            raise SystemExit(f"dump_peer.py: the two print different text: {digests}")
        benchmarks = []
        for repetition in range(repetitions):
            order = list(runs)
            random.shuffle(order)
            for name in order:
                start = time.perf_counter_ns()
                subprocess.run(runs[name], check=True, stdout=subprocess.DEVNULL)
                elapsed = time.perf_counter_ns() - start
                benchmarks.append({"name": name, "run_name": name, "run_type": "iteration",
                                   "repetitions": repetitions, "repetition_index": repetition,
                                   "iterations": 1, "real_time": elapsed, "time_unit": "ns",
                                   "items_per_second": records * 1e9 / elapsed})
    context = {"dump_peer": f"{records} records, Python {platform.python_version()}, "
                            f"{digests[TOOL][1]} lines of the same text"}
    return {"context": context, "benchmarks": benchmarks}


def add_to_run(path, result):
    with open(path, encoding="utf-8") as f:
        run = json.load(f)
    run.setdefault("context", {}).update(result["context"])
    run.setdefault("benchmarks", []).extend(result["benchmarks"])
    with open(path, "w", encoding="utf-8") as f:
        json.dump(run, f, indent=1)


def main(argv):
    if len(argv) == 2 and argv[0] == "decode":
        with open(argv[1], "rb") as f:
            data = f.read()
        out = sys.stdout
        try:
            decode(data, out.write)
        except ValueError as error:
            out.flush()
            print(f"dump_peer.py: {error}", file=sys.stderr)
            return 1
        return 0
    if len(argv) >= 2 and argv[0] == "measure":
        options = {"--records": RECORDS, "--repetitions": 5, "--into": None}
        rest = argv[2:]
        while rest:
            if len(rest) < 2 or rest[0] not in options:
                raise SystemExit(__doc__)
            options[rest[0]] = rest[1] if rest[0] == "--into" else int(rest[1])
            rest = rest[2:]
        result = measure(argv[1], options["--records"], options["--repetitions"])
        if options["--into"]:
            add_to_run(options["--into"], result)
        else:
            json.dump(result, sys.stdout, indent=1)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
