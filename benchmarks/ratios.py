#!/usr/bin/env python3
"""Turns the benchmark suite's JSON into its ratios against their targets.

Each JSON file is one run of misc_benchmarks (--benchmark_out=FILE
--benchmark_out_format=json). Within a run, a benchmark's figure is the median
of its repetitions (Google Benchmark's "median" aggregate when present,
otherwise the median of the runs found) and a row's figure is the ratio of
those medians; over several runs each row shows the lowest and highest of its
per-run figures. The noise column is the largest coefficient of variation
among the benchmarks a row compares, over all runs.

Usage:
  ratios.py RUN.json [MORE_RUNS.json ...] [options]
  ratios.py --run BINARY [--runs N] [--out-dir DIR] [options] [-- BENCHMARK_ARGS]

  --run BINARY   run BINARY N times (--runs, default 3) with BENCHMARK_ARGS,
                 writing DIR/run1.json ... (--out-dir, default .); each file
                 also records the CPU model, the C library and the arguments,
                 then the files are reported as below.
  --context K=V  with --run: one more fact to record in each run (compiler,
                 flags); may be repeated.
  --dump-peer MISC_DUMP
                 with --run: after each run of the suite, time the misc-dump
                 executable MISC_DUMP beside the Python decoder of
                 dump_peer.py (as many repetitions as BENCHMARK_ARGS give,
                 else one) and add both to that run's JSON.
  --dump-peer-records N
                 the records of that log (default 400000; fewer for a smoke
                 run).
  --markdown     print the section for benchmarks/README.md (machine, date,
                 runs, chart, table) instead of the table alone.
  --readme FILE  write that section into FILE between the lines
                 "<!-- ratios.py: begin -->" and "<!-- ratios.py: end -->".
  --svg FILE     draw the target rows as a bar chart (needs matplotlib).
  --strict       exit with status 1 when a row fails in any run or a
                 benchmark is missing.
  --complete     exit with status 1 when a benchmark reported an error, one
                 that a row needs is missing, or one was measured that no row
                 compares (what a smoke run checks; its figures themselves
                 mean nothing).
"""

import json
import os
import platform
import statistics
import subprocess
import sys

import dump_peer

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
    for chunk in ("4K", "64K", "256K"):
        for skew in (0, 16, 48):
            for op, verb in (("write", "Write"), ("read", "Read")):
                yield (f"{verb} {chunk[:-1]} KiB at relative offset {skew}, speed vs memcpy aligned",
                       f"Memcpy/{op}/{chunk}/at0", [f"Stream{verb}/{chunk}/at{skew}"],
                       "at_most_speed", 0.8)
    for piece, label in (("4096", "4 KiB"), ("16", "16-byte")):
        for op, verb, peer in (("Write", "written", "fwrite"), ("Read", "read back", "fread")):
            yield (f"File streams: 256 MiB {verb} in {label} pieces, 64 KiB buffer, speed vs {peer} "
                   f"with the same buffer", f"File{op}Stdio/{piece}", [f"File{op}Ox/{piece}"],
                   "at_most_speed", 0.9)
    for chunk in ("4K", "64K", "256K"):
        for skew in (16, 48):
            for op in ("write", "read"):
                yield (f"(bound) memcpy {op} of {chunk[:-1]} KiB at relative offset {skew}, vs both aligned",
                       f"Memcpy/{op}/{chunk}/at{skew}", [f"Memcpy/{op}/{chunk}/at0"], "ratio", 0)
                # Where a skewed memcpy is far from the aligned one, this
                # shows whether the stream's copy keeps up with the fastest
                # copy the C library has at that same skew.
                verb = op.capitalize()
                yield (f"(bound) the stream's {op} of {chunk[:-1]} KiB at relative offset {skew}, "
                       f"vs memcpy at the same offset", f"Stream{verb}/{chunk}/at{skew}",
                       [f"Memcpy/{op}/{chunk}/at{skew}"], "ratio", 0)
        for op in ("write", "read"):
            yield (f"(bound) the stream's own copy loop, {op} of {chunk[:-1]} KiB, both aligned, "
                   f"vs memcpy", f"OwnLoop/{op}/{chunk}/at0", [f"Memcpy/{op}/{chunk}/at0"], "ratio", 0)
    for key, label in ENCODINGS:
        yield (f"Decode records ({label}), vs fastest of cereal/QDataStream/istringstream",
               f"DecodeReader/{key}",
               ["DecodeCereal", "DecodeQDataStream", f"DecodeIstringstream/{key}"], "faster", 2.0)
        yield (f"Decode records ({label}), vs raw decode loop",
               f"DecodeReader/{key}", [f"DecodeRaw/{key}"], "at_most", 3.0)
    for key, label in ENCODINGS:
        if key in ("plain", "all"):
            # What the memory stream's include in the reader's header buys: the
            # same records read by code that sees only the stream interface.
            yield (f"(bound) decode records ({label}) through the stream interface, vs the reader inline",
                   f"DecodeReaderOpaque/{key}", [f"DecodeReader/{key}"], "ratio", 0)
    yield (f"misc-dump's text output, the whole process, vs a Python struct decoder printing the "
           f"same text ({dump_peer.RECORDS:,} records of the sample log)",
           dump_peer.TOOL, [dump_peer.PEER], "faster", 30.0)
    for form, label in (("text", "text"), ("json", "JSON Lines")):
        yield (f"misc-dump decode + {label} output per record (no target), vs the reader's decode alone",
               f"DumpFormat/{form}", ["DumpReaderDecode"], "ratio", 0)
    yield ("misc-dump decode + text output per record of a nested layout (header, counted arrays "
           "of groups; no target), vs the reader's decode of the same records alone",
           "DumpNestedFormat", ["DumpNestedReaderDecode"], "ratio", 0)
    for threads in (1, 4, 8):
        yield (f"oxSharedPtr copy + release, {threads} thread(s) on one block, "
               f"vs a bare spin lock of the same kind around a plain count",
               f"SharedCopyOx/real_time/threads:{threads}",
               [f"SharedCopySpinLock/real_time/threads:{threads}"], "at_most", 1.1)
    for threads in (1, 4, 8):
        # No target: the block's lock is released by an exchange, a second
        # locked instruction that std::shared_ptr's atomic additions do not
        # make (see oxSharedBlock::mLock).
        yield (f"(no target) oxSharedPtr copy + release, {threads} thread(s) on one block, "
               f"vs std::shared_ptr",
               f"SharedCopyOx/real_time/threads:{threads}",
               [f"SharedCopyStd/real_time/threads:{threads}"], "ratio", 0)
    # No target: the last release takes and releases the block's lock, two
    # locked instructions, where std::shared_ptr's sees its counts at 1 by a
    # plain read. The row shows the block's allocation costs no more than the
    # control block's.
    yield ("(no target) oxSharedPtr made from a new object and released, vs std::shared_ptr from the same",
           "SharedMakeOx", ["SharedMakeStd"], "ratio", 0)
    yield ("(bound) oxSharedBlock allocated and freed, vs the aligned operator new and delete of the same structure",
           "BlockAllocationOx", ["BlockAllocationAligned"], "ratio", 0)
    for threads in (4, 8):
        yield (f"(no target) oxSharedPtr copy + read + release, {threads} threads, vs std::shared_ptr",
               f"SharedReadOx/real_time/threads:{threads}",
               [f"SharedReadStd/real_time/threads:{threads}"], "ratio", 0)
        yield (f"(no target) oxSharedPtr copy + release, one object per thread, blocks side by side, "
               f"{threads} threads, vs std::shared_ptr",
               f"SharedOwnCopyOx/real_time/threads:{threads}",
               [f"SharedOwnCopyStd/real_time/threads:{threads}"], "ratio", 0)
    # 3x where the text fits std::wstring's inline buffer; from seven digits
    # on both sides make the same heap allocation, which bounds the gain.
    for value, faster in (("0", 3.0), ("42", 3.0), ("1000000", 1.5), ("max", 1.5)):
        yield (f"ToString({value}) vs swprintf", f"ToStringOx/{value}",
               [f"ToStringSwprintf/{value}"], "faster", faster)
        yield (f"ToString({value}) vs std::to_chars + std::wstring", f"ToStringOx/{value}",
               [f"ToStringToChars/{value}"], "at_most", 1.2)
        yield (f"(bound) ToString({value}) built as a std::wstring moved into the value, vs ToString",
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
    yield ("Process lock Lock/Unlock, uncontended, vs the robust recursive pthread mutex it is built on",
           "LockOx", ["LockRobustPthread"], "at_most", 1.1)
    yield ("(no target) process lock Lock/Unlock, uncontended, vs std::recursive_mutex",
           "LockOx", ["LockStd"], "ratio", 0)
    yield ("(bound) robust recursive pthread mutex, called directly, vs std::recursive_mutex",
           "LockRobustPthread", ["LockStd"], "ratio", 0)


UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
TARGET_KINDS = ("at_most", "at_most_speed", "faster")
BEGIN_MARK = "<!-- ratios.py: begin -->"
END_MARK = "<!-- ratios.py: end -->"


def load_run(path, errors):
    """(name -> (median time in ns, coefficient of variation or None), context)
    of one run. The names of benchmarks that reported an error go to `errors`."""
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    runs, medians, cvs = {}, {}, {}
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
    figures = {}
    for name in set(runs) | set(medians):
        median = medians.get(name, statistics.median(runs[name]) if name in runs else None)
        cv = cvs.get(name)
        if cv is None and len(runs.get(name, [])) > 1:
            cv = statistics.stdev(runs[name]) / statistics.mean(runs[name])
        figures[name] = (median, cv)
    return figures, data.get("context", {})


def measure(kind, subject, peers, figures):
    """One run's figure of a row, its noise and (for a bound) the time
    difference in ns; None when a benchmark of the row is missing."""
    names = [subject] + peers
    if any(n not in figures for n in names):
        return None
    mine = figures[subject][0]
    best = min(figures[p][0] for p in peers)
    figure = best / mine if kind == "faster" else mine / best
    noise = [figures[n][1] for n in names if figures[n][1] is not None]
    return {"figure": figure, "noise": max(noise) if noise else None, "delta": mine - best}


def passes(kind, figure, target):
    if kind == "at_most":
        return figure <= target
    return figure >= target  # "at_most_speed" and "faster"


def target_text(kind, target):
    return {"at_most": f"<= {target:g}x", "at_most_speed": f">= {target:g}x",
            "faster": f">= {target:g}x faster"}[kind]


def span(values, fmt, sep="-"):
    """"a" when all values print the same, else "lowest-highest"."""
    low, high = fmt.format(min(values)), fmt.format(max(values))
    return low if low == high else f"{low}{sep}{high}"


def evaluate(runs):
    """One entry per row of rows(), with its figures over the runs that have
    all of its benchmarks."""
    results = []
    for work, subject, peers, kind, target in rows():
        measured = [m for m in (measure(kind, subject, peers, f) for f in runs) if m]
        missing = sorted({n for f in runs for n in [subject] + peers if n not in f})
        entry = {"work": work, "kind": kind, "target": target, "peers": peers,
                 "measured": measured, "missing": missing}
        if measured and kind in TARGET_KINDS:
            entry["passed"] = sum(passes(kind, m["figure"], target) for m in measured)
        results.append(entry)
    return results


def unread(runs):
    """The benchmarks measured in some run that no row of rows() compares: a
    benchmark added to the suite without its row in this script."""
    read = {n for _, subject, peers, _, _ in rows() for n in [subject] + peers}
    return sorted({n for f in runs for n in f} - read)


def table(results, run_count):
    lines = ["| Work | Target | Figure | Noise (cv) | Result |", "|---|---|---|---|---|"]
    for r in results:
        m = r["measured"]
        if not m:
            lines.append(f'| {r["work"]} | | missing: {", ".join(r["missing"])} | | n/a |')
            continue
        figures = [x["figure"] for x in m]
        noise = [x["noise"] for x in m if x["noise"] is not None]
        noise_text = f"{100 * max(noise):.1f}%" if noise else "-"
        partial = f" ({len(m)} of {run_count} runs)" if len(m) < run_count else ""
        if r["kind"] == "times":  # Not a target: how many RMWs the subject costs.
            lines.append(f'| {r["work"]} | (bound: {r["target"]:g} RMWs) | '
                         f'{span(figures, "{:.2f}")} RMWs{partial} | {noise_text} | info |')
        elif r["kind"] == "ratio":  # Not a target: a measurement that bounds one.
            deltas = [x["delta"] for x in m]
            lines.append(f'| {r["work"]} | (bound) | {span(figures, "{:.2f}")}x, '
                         f'{span(deltas, "{:.2f}", " to ")} ns more{partial} | {noise_text} | info |')
        else:
            passed = r["passed"]
            result = "PASS" if passed == len(m) else "FAIL" if passed == 0 else \
                f"PASS in {passed} of {len(m)} runs"
            lines.append(f'| {r["work"]} | {target_text(r["kind"], r["target"])} | '
                         f'{span(figures, "{:.2f}")}x{partial} | {noise_text} | {result} |')
    return lines


def size_text(size):
    if size >= 1 << 20 and size % (1 << 20) == 0:
        return f"{size >> 20} MiB"
    return f"{size >> 10} KiB" if size % 1024 == 0 else f"{size} B"


def machine_text(contexts):
    """What the runs ran on, from their recorded context. Facts a run did not
    record are said to be missing, never guessed."""
    first = contexts[0]
    for key in ("host_name", "cpu_model", "num_cpus", "cores", "mhz_per_cpu"):
        if any(c.get(key) != first.get(key) for c in contexts):
            raise SystemExit(f"ratios.py: the runs differ in {key}; report runs of one machine")
    caches = []
    for c in first.get("caches", []):
        kind = {"Data": "d", "Instruction": "i"}.get(c.get("type"), "")
        share = c.get("num_sharing", 0)
        shared = "per CPU" if share == 1 else f"shared by {share} CPUs" if share else ""
        caches.append(f'L{c.get("level")}{kind} {size_text(c.get("size", 0))} {shared}'.strip())
    parts = [
        first.get("cpu_model", "CPU model not recorded"),
        f'{first.get("num_cpus", "?")} CPUs ({first.get("cores", "cores not recorded")}) '
        f'at {first.get("mhz_per_cpu", "?")} MHz',
        "caches " + ", ".join(caches) if caches else "caches not recorded",
        "C library " + first.get("libc", "not recorded"),
        first.get("os", "system not recorded"),
    ]
    for key, label in (("compiler", "compiler"), ("flags", "flags")):
        if key in first:
            parts.append(f"{label} {first[key]}")
    parts.append(f'Google Benchmark built as {first.get("library_build_type", "?")}')
    return "; ".join(parts)


def unread_lines(names):
    if not names:
        return []
    return ["", "Measured, but compared by no row of `ratios.py` (add its row): " +
            ", ".join(f"`{n}`" for n in names) + "."]


def markdown(results, contexts, svg_link, unread_names=()):
    # Google Benchmark records the local time with its offset: 2026-12-23T17:48:22+00:00.
    dates = sorted(c.get("date", "date not recorded") for c in contexts)
    when = dates[0][:16].replace("T", " ") + " " + dates[0][19:]
    if dates[-1][:16] != dates[0][:16]:
        when += " to " + dates[-1][:16].replace("T", " ")
    loads = [f'{c["load_avg"][0]:.1f}' for c in contexts if c.get("load_avg")]
    arguments = sorted({c.get("arguments", "not recorded") for c in contexts})
    lines = [
        f"Generated by `benchmarks/ratios.py` from {len(contexts)} run(s) of `misc_benchmarks`, "
        f"{when}, arguments: `{'` / `'.join(arguments)}`.",
        "",
        f"Machine: {machine_text(contexts)}.",
        f"Load average (1 min) at the start of each run: {', '.join(loads) or 'not recorded'}.",
    ]
    peers = sorted({c["dump_peer"] for c in contexts if "dump_peer" in c})
    if peers:
        lines.append(f"misc-dump beside its Python peer (`benchmarks/dump_peer.py`): {'; '.join(peers)}.")
    lines += [
        "",
        "Each figure is, within one run, the ratio of the medians of the benchmarks the "
        "row compares; where the runs differ it shows the lowest and the highest of them.",
        "",
    ]
    if svg_link:
        lines += [f"![Each target row as a bar, the target as a line]({svg_link})", ""]
    return lines + table(results, len(contexts)) + unread_lines(unread_names)


def chart(results, contexts, path):
    """A horizontal bar per target row: the median of its per-run figures, a
    whisker from the lowest to the highest, and the target as a black line
    across the bar's slot. Green passes in every run, red in none, orange in
    some. The axis is logarithmic: the figures run from 0.4x to 40x."""
    try:
        import matplotlib
    except ImportError:
        raise SystemExit(f"ratios.py: --svg needs matplotlib for {sys.executable} "
                         "(Debian: python3-matplotlib)")
    matplotlib.use("Agg")
    matplotlib.rcParams["svg.hashsalt"] = "misc-ratios"  # The same file for the same figures.
    matplotlib.rcParams["svg.fonttype"] = "none"  # Text stays text: smaller, searchable.
    import matplotlib.pyplot as plt

    bars = [r for r in results if r["kind"] in TARGET_KINDS and r["measured"]]
    if not bars:
        raise SystemExit("ratios.py: no target row was measured; nothing to draw")
    fig, ax = plt.subplots(figsize=(13, 0.32 * len(bars) + 1.6))
    for y, r in enumerate(bars):
        figures = [m["figure"] for m in r["measured"]]
        mid = statistics.median(figures)
        colour = ("tab:green" if r["passed"] == len(figures)
                  else "tab:red" if r["passed"] == 0 else "tab:orange")
        ax.barh(y, mid, height=0.6, color=colour,
                xerr=[[mid - min(figures)], [max(figures) - mid]], capsize=2)
        ax.vlines(r["target"], y - 0.4, y + 0.4, colors="black", linewidth=2)
    ax.set_yticks(range(len(bars)))
    ax.set_yticklabels([f'{r["work"]} ({target_text(r["kind"], r["target"])})' for r in bars],
                       fontsize=7)
    ax.invert_yaxis()
    ax.set_xscale("log")
    low = min(min(m["figure"] for m in r["measured"]) for r in bars)
    high = max(max(m["figure"] for m in r["measured"]) for r in bars)
    ticks = [t for t in (0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200)
             if low / 2 <= t <= high * 2]
    ax.set_xticks(ticks)
    ax.set_xticklabels([f"{t:g}x" for t in ticks])
    ax.set_xlabel("figure; bar: median over the runs, whisker: lowest to highest")
    from matplotlib.lines import Line2D
    from matplotlib.patches import Patch
    ax.legend(handles=[Patch(color="tab:green", label="passes in every run"),
                       Patch(color="tab:orange", label="passes in some runs"),
                       Patch(color="tab:red", label="fails in every run"),
                       Line2D([], [], color="black", linewidth=2, label="target")],
              loc="lower right", fontsize=7)
    dates = sorted(c.get("date", "")[:10] for c in contexts)
    ax.set_title(f"misc benchmark ratios, {len(contexts)} run(s), {dates[0]}, "
                 f'{contexts[0].get("cpu_model", "CPU not recorded")}', fontsize=9)
    ax.grid(axis="x", which="both", alpha=0.3)
    fig.tight_layout()
    fig.savefig(path, format="svg", metadata={"Date": None})
    plt.close(fig)


def replace_section(path, lines):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    begin, end = text.find(BEGIN_MARK), text.find(END_MARK)
    if begin < 0 or end < begin:
        raise SystemExit(f"ratios.py: {path} has no {BEGIN_MARK} ... {END_MARK} section")
    text = text[:begin + len(BEGIN_MARK)] + "\n" + "\n".join(lines) + "\n" + text[end:]
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def cpu_model():
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown"


def cores():
    """"N cores" from the pairs of package and core that /proc/cpuinfo names
    (a CPU of Google Benchmark's count is a hardware thread), or None."""
    pairs, package = set(), None
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            for line in f:
                key, _, value = line.partition(":")
                if key.strip() == "physical id":
                    package = value.strip()
                elif key.strip() == "core id":
                    pairs.add((package, value.strip()))
    except OSError:
        return None
    return f"{len(pairs)} cores" if pairs else None


def libc():
    name, version = platform.libc_ver()
    return f"{name} {version}" if name else "unknown"


def repetitions(arguments):
    """The repetitions that the suite's arguments ask for (Google Benchmark's
    default is one)."""
    count = 1
    for argument in arguments:
        if argument.startswith("--benchmark_repetitions="):
            count = int(argument.split("=", 1)[1])
    return count


def run_suite(binary, count, out_dir, arguments, extra, peer=None):
    """Runs the suite `count` times, each followed by the misc-dump peer's
    timing when `peer` is (misc-dump, records); returns the JSON files
    written."""
    os.makedirs(out_dir, exist_ok=True)
    paths = []
    for i in range(1, count + 1):
        path = os.path.join(out_dir, f"run{i}.json")
        print(f"ratios.py: run {i} of {count}: {binary} {' '.join(arguments)}", file=sys.stderr)
        subprocess.run([binary, *arguments, f"--benchmark_out={path}",
                        "--benchmark_out_format=json"], check=True, stdout=subprocess.DEVNULL)
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        context = data.setdefault("context", {})
        if cores():
            context["cores"] = cores()
        context.update({"cpu_model": cpu_model(), "libc": libc(),
                        "os": f"{platform.system()} {platform.release()}",
                        "arguments": " ".join(arguments) or "(none)"})
        context.update(extra)
        with open(path, "w", encoding="utf-8") as f:
            json.dump(data, f, indent=1)
        if peer:
            misc_dump, records = peer
            print(f"ratios.py: run {i} of {count}: {misc_dump} beside dump_peer.py, "
                  f"{records} records", file=sys.stderr)
            dump_peer.add_to_run(path, dump_peer.measure(misc_dump, records, repetitions(arguments)))
        paths.append(path)
    return paths


def parse(argv):
    options = {"paths": [], "context": {}, "runs": 3, "out_dir": ".", "bench_args": []}
    flags = {"--strict", "--complete", "--markdown"}
    valued = {"--run", "--runs", "--out-dir", "--context", "--readme", "--svg", "--dump-peer",
              "--dump-peer-records"}
    i = 0
    while i < len(argv):
        arg = argv[i]
        if arg == "--":
            options["bench_args"] = argv[i + 1:]
            break
        if arg in flags:
            options[arg[2:]] = True
        elif arg in valued:
            if i + 1 == len(argv):
                raise SystemExit(f"ratios.py: {arg} needs a value")
            value = argv[i + 1]
            i += 1
            if arg == "--context":
                key, sep, val = value.partition("=")
                if not sep:
                    raise SystemExit(f"ratios.py: --context takes KEY=VALUE, not {value}")
                options["context"][key] = val
            elif arg in ("--runs", "--dump-peer-records"):
                options[arg[2:].replace("-", "_")] = int(value)
            else:
                options[arg[2:].replace("-", "_")] = value
        elif arg.startswith("--"):
            raise SystemExit(f"ratios.py: unknown option {arg}\n{__doc__}")
        else:
            options["paths"].append(arg)
        i += 1
    return options


def main(argv):
    options = parse(argv)
    paths = options["paths"]
    if "run" in options:
        peer = None
        if "dump_peer" in options:
            peer = (options["dump_peer"], options.get("dump_peer_records", dump_peer.RECORDS))
        paths = run_suite(options["run"], options["runs"], options["out_dir"],
                          options["bench_args"], options["context"], peer)
    if not paths:
        print(__doc__, file=sys.stderr)
        return 2
    errors = set()
    loaded = [load_run(path, errors) for path in paths]
    runs, contexts = [f for f, _ in loaded], [c for _, c in loaded]
    results = evaluate(runs)

    if "svg" in options:
        chart(results, contexts, options["svg"])
    if "readme" in options:
        link = None
        if "svg" in options:
            link = os.path.relpath(options["svg"], os.path.dirname(os.path.abspath(options["readme"])))
        replace_section(options["readme"], markdown(results, contexts, link, unread(runs)))
    lines = markdown(results, contexts, options.get("svg"), unread(runs)) \
        if options.get("markdown") else table(results, len(runs)) + unread_lines(unread(runs))
    print("\n".join(lines))
    for error in sorted(errors):
        print(f"error: {error}")

    missing_any = any(r["missing"] for r in results)
    failed = any(r.get("passed", 0) < len(r["measured"]) for r in results
                 if r["kind"] in TARGET_KINDS)
    if options.get("complete") and (errors or missing_any or unread(runs)):
        return 1
    return 1 if options.get("strict") and (failed or missing_any) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
