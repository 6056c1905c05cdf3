#!/usr/bin/env python3
"""Prints the benchmark suite's ratios against their targets, PASS or FAIL.

Reads the JSON that misc_benchmarks writes with --benchmark_format=json (or
--benchmark_out=FILE --benchmark_out_format=json). Each benchmark's figure is
the median of its repetitions (Google Benchmark's "median" aggregate when
present, otherwise the median of the runs found); the noise column is the
largest coefficient of variation among the benchmarks a row compares.

Usage: ratios.py RESULT.json [MORE.json ...] [--strict] [--complete]
  --strict    exit with status 1 when a row fails or a benchmark is missing.
  --complete  exit with status 1 when a benchmark reported an error or one
              that a row needs is missing (what a smoke run checks; its
              figures themselves mean nothing).
"""

import json
import statistics
import sys

# A row compares the time of `subject` with the time of `peers` (the fastest
# of them). "at_most": subject / peer <= target. "faster": peer / subject >=
# target (the library is that many times faster).
ENCODINGS = [
    ("plain", "all flags clear"),
    ("compact", "compact numbers"),
    ("chars16", "16-bit characters"),
    ("sizes64", "64-bit sizes"),
    ("compact_chars16", "compact, 16-bit characters"),
    ("compact_sizes64", "compact, 64-bit sizes"),
    ("chars16_sizes64", "16-bit characters, 64-bit sizes"),
    ("all", "all three flags"),
]


def rows():
    yield ("Grow 256 MiB, 1 KiB writes, step 1 MiB, vs std::vector",
           "GrowStream/write1K_step1M", ["GrowVector/write1K"], "at_most", 0.6)
    yield ("Grow 256 MiB, 64 KiB writes, step 1 MiB, vs std::vector",
           "GrowStream/write64K_step1M", ["GrowVector/write64K"], "at_most", 0.6)
    yield ("Grow 256 MiB, 64 KiB writes, step 64 KiB, vs std::vector",
           "GrowStream/write64K_step64K", ["GrowVector/write64K"], "at_most", 1.0)
    yield ("Write 64 KiB into a large-enough stream, speed vs memcpy",
           "Memcpy64K/write", ["StreamWrite64K"], "at_most_speed", 0.9)
    yield ("Read 64 KiB from a stream, speed vs memcpy",
           "Memcpy64K/read", ["StreamRead64K"], "at_most_speed", 0.9)
    for key, label in ENCODINGS:
        yield (f"Decode records ({label}), vs fastest of cereal/QDataStream/istringstream",
               f"DecodeReader/{key}",
               ["DecodeCereal", "DecodeQDataStream", f"DecodeIstringstream/{key}"], "faster", 2.0)
        yield (f"Decode records ({label}), vs raw decode loop",
               f"DecodeReader/{key}", [f"DecodeRaw/{key}"], "at_most", 3.0)
    for threads, target in ((1, 1.1), (4, 0.6), (8, 1.0)):
        yield (f"oxSharedPtr copy + release, {threads} thread(s), vs std::shared_ptr",
               f"SharedCopyOx/real_time/threads:{threads}",
               [f"SharedCopyStd/real_time/threads:{threads}"], "at_most", target)
    for value in ("0", "42", "1000000", "max"):
        yield (f"ToString({value}) vs swprintf", f"ToStringOx/{value}",
               [f"ToStringSwprintf/{value}"], "faster", 3.0)
        yield (f"ToString({value}) vs std::to_chars + std::wstring", f"ToStringOx/{value}",
               [f"ToStringToChars/{value}"], "at_most", 1.2)
        yield (f"(bound) ToString({value}) built through oxString's public constructor, vs ToString",
               f"ToStringPublicConstructor/{value}", [f"ToStringOx/{value}"], "ratio", 0)
    yield ("(bound) empty oxString vs empty std::wstring, built and destroyed",
           "EmptyTextValue", ["EmptyWstring"], "ratio", 0)
    for key, text in (("0", "0"), ("42", "42"), ("123", "123"), ("4567", "4567"),
                      ("12345", "12345"), ("654321", "654321"), ("1000000", "1000000"),
                      ("87654321", "87654321"), ("123456789", "123456789"),
                      ("2147483647", "2147483647"), ("min", "-2147483648")):
        yield (f"FromString(\"{text}\") vs swscanf", f"FromStringOx/{key}",
               [f"FromStringSwscanf/{key}"], "faster", 10.0)
        yield (f"FromString(\"{text}\") vs checked wcstol", f"FromStringOx/{key}",
               [f"FromStringWcstol/{key}"], "faster", 2.0)
    yield ("(bound) oxSharedPtr, 1 thread, vs 4 full-barrier atomic RMWs",
           "SharedCopyOx/real_time/threads:1", ["AtomicExchange"], "times", 4)
    yield ("(bound) std::shared_ptr, 1 thread, vs 2 full-barrier atomic RMWs",
           "SharedCopyStd/real_time/threads:1", ["AtomicExchange"], "times", 2)
    yield ("(bound) one yield of the processor (a failed try of the spin lock) vs std copy + release, 4 threads",
           "ThreadYield", ["SharedCopyStd/real_time/threads:4"], "ratio", 0)
    yield ("oxException, 3-deep history, throw at each level, vs throw_with_nested",
           "ExceptionOx/throw", ["ExceptionStd"], "at_most", 1.5)
    yield ("oxException, 3-deep history, Throw() at each level, vs throw_with_nested",
           "ExceptionOx/Throw_method", ["ExceptionStd"], "at_most", 1.5)
    yield ("Process lock Lock/Unlock, uncontended, vs std::recursive_mutex",
           "LockOx", ["LockStd"], "at_most", 1.2)
    yield ("(bound) robust recursive pthread mutex, called directly, vs std::recursive_mutex",
           "LockRobustPthread", ["LockStd"], "ratio", 0)


UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def load(paths, errors):
    """name -> (median time in ns, coefficient of variation or None).

    The names of benchmarks that reported an error are added to `errors`."""
    runs, medians, cvs = {}, {}, {}
    for path in paths:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        for b in data.get("benchmarks", []):
            if b.get("error_occurred"):
                errors.add(f'{b["name"]}: {b.get("error_message", "")}')
                continue
            name = b.get("run_name", b["name"])
            t = b["real_time"] * UNIT_NS[b.get("time_unit", "ns")]
            if b.get("run_type") == "aggregate":
                if b.get("aggregate_name") == "median":
                    medians[name] = t
                elif b.get("aggregate_name") == "cv":
                    cvs[name] = b["real_time"]  # A fraction, whatever the unit.
            else:
                runs.setdefault(name, []).append(t)
    result = {}
    for name in set(runs) | set(medians):
        median = medians.get(name, statistics.median(runs[name]) if name in runs else None)
        cv = cvs.get(name)
        if cv is None and len(runs.get(name, [])) > 1:
            cv = statistics.stdev(runs[name]) / statistics.mean(runs[name])
        result[name] = (median, cv)
    return result


def main(argv):
    strict = "--strict" in argv
    complete = "--complete" in argv
    paths = [a for a in argv if not a.startswith("--")]
    if not paths:
        print(__doc__, file=sys.stderr)
        return 2
    errors = set()
    figures = load(paths, errors)
    print("| Work | Target | Figure | Noise (cv) | Result |")
    print("|---|---|---|---|---|")
    failed = missing_any = False
    for work, subject, peers, kind, target in rows():
        names = [subject] + peers
        if any(n not in figures for n in names):
            missing = ", ".join(n for n in names if n not in figures)
            print(f"| {work} | | missing: {missing} | | n/a |")
            missing_any = True
            continue
        mine = figures[subject][0]
        best = min(figures[p][0] for p in peers)
        if kind == "at_most":
            figure, ok, shown = mine / best, mine / best <= target, f"<= {target:g}x"
        elif kind == "times":  # Not a target: how many RMWs the subject costs.
            figure = mine / best
            noise = [figures[n][1] for n in names if figures[n][1] is not None]
            noise_text = f"{100 * max(noise):.1f}%" if noise else "-"
            print(f"| {work} | (bound: {target:g} RMWs) | {figure:.2f} RMWs | {noise_text} | info |")
            continue
        elif kind == "ratio":  # Not a target: a measurement that bounds one.
            noise = [figures[n][1] for n in names if figures[n][1] is not None]
            noise_text = f"{100 * max(noise):.1f}%" if noise else "-"
            print(f"| {work} | (bound) | {mine / best:.2f}x, {mine - best:.2f} ns more "
                  f"| {noise_text} | info |")
            continue
        elif kind == "at_most_speed":  # subject is the limit, peers the library
            figure, ok, shown = mine / best, mine / best >= target, f">= {target:g}x"
        else:
            figure, ok, shown = best / mine, best / mine >= target, f">= {target:g}x faster"
        noise = [figures[n][1] for n in names if figures[n][1] is not None]
        noise_text = f"{100 * max(noise):.1f}%" if noise else "-"
        failed |= not ok
        print(f"| {work} | {shown} | {figure:.2f}x | {noise_text} | {'PASS' if ok else 'FAIL'} |")
    for error in sorted(errors):
        print(f"error: {error}")
    if complete and (errors or missing_any):
        return 1
    return 1 if strict and (failed or missing_any) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
