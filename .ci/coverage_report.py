#!/usr/bin/env python3
"""The coverage figures of misc/ from llvm-cov's outputs, against the floors.

Reads the JSON of `llvm-cov export -format=text` (for the branches) and the
text of `llvm-cov show` (for the lines), prints the lines and branches left
untaken per file, and the totals. Code that no run on Linux can take is marked
in the source, on a line of its own just above it:

    // unreached on Linux: <why>

The mark (its comment may go on over the lines below) takes the next line of
code out of both figures, with its branches; when that line opens a block ("{" at its end) the whole block goes with it. A mark that
takes nothing the report counts (no line with a count, no branch), or that
stands last in its file, fails the report, so no mark outlives the code it
names. A branch that stands in more than one function (template
instantiations, the two constructors of a class with a virtual base) counts
as taken when any copy took it.

Usage: coverage_report.py --export JSON --show TEXT --root DIR
                          [--line-floor PERCENT] [--branch-floor PERCENT]
  --root DIR   the repository, as the reports name it (the marks are looked
               for in every measured file below DIR/misc/)
Exits 1 when a figure is below its floor or a mark takes nothing, 2 on a bad
command line.
"""

import argparse
import collections
import json
import re
import sys

MARK = re.compile(r"^\s*// unreached on Linux: \S")
SHOWN_LINE = re.compile(r"\s*(\d+)\|\s*([^|\s]+)\|")


def marked(path):
    """{mark's line number: the line numbers it takes} for the file `path`."""
    with open(path, encoding="utf-8") as f:
        source = f.read().splitlines()
    marks = {}
    for index, text in enumerate(source):
        if not MARK.match(text):
            continue
        taken = set()
        number = index + 2  # The line below the mark, counted from 1,
        while number <= len(source) and source[number - 1].lstrip().startswith("//"):
            number += 1  # past the rest of the comment.
        if number <= len(source):
            line = source[number - 1]
            taken.add(number)
            if line.rstrip().endswith("{"):
                # "} else {" opens a block as much as "if (...) {" does.
                depth = line.count("{") - line.count("}") + line.lstrip().startswith("}")
                while depth > 0 and number < len(source):
                    number += 1
                    taken.add(number)
                    depth += source[number - 1].count("{") - source[number - 1].count("}")
        marks[index + 1] = taken
    return marks


def line_counts(show_text, root):
    """{file: {line: executed}} for the lines that llvm-cov show counts."""
    counts = collections.defaultdict(dict)
    current = None
    for text in show_text.splitlines():
        if text.startswith(root) and text.rstrip().endswith(":"):
            current = text.rstrip()[:-1]
            continue
        m = SHOWN_LINE.match(text)
        if m and current:
            counts[current][int(m.group(1))] = m.group(2) != "0"
    return counts


def report(export, show_text, root):
    """(problems, untaken per file, line taken/total, branch taken/total)."""
    files = json.loads(export)["data"][0]["files"]
    counts = line_counts(show_text, root)
    problems, untaken = [], []
    line_taken = line_total = branch_taken = branch_total = 0
    for f in sorted(files, key=lambda f: f["filename"]):
        name = f["filename"]
        short = name.replace(root, "", 1)
        marks = marked(name) if short.startswith("misc/") else {}
        dropped = set().union(*marks.values()) if marks else set()
        branch_lines = {b[0] for b in f["branches"]}
        for mark, taken in sorted(marks.items()):
            if not taken & (set(counts.get(name, {})) | branch_lines):
                problems.append(f"{short}:{mark}: the mark 'unreached on Linux' takes no code "
                                "the report counts")
        taken_by_place = collections.defaultdict(lambda: [False, False])
        for ls, cs, _le, _ce, true_count, false_count, *_ in f["branches"]:
            if ls in dropped:
                continue
            outcome = taken_by_place[(ls, cs)]
            outcome[0] |= true_count > 0
            outcome[1] |= false_count > 0
        branch_total += 2 * len(taken_by_place)
        branch_taken += sum(sum(o) for o in taken_by_place.values())
        branches = [f"{ls}:{cs} " + "/".join(w for w, t in zip(("true", "false"), o) if not t)
                    for (ls, cs), o in sorted(taken_by_place.items()) if not all(o)]
        executed = {n: run for n, run in counts.get(name, {}).items() if n not in dropped}
        line_total += len(executed)
        line_taken += sum(executed.values())
        lines = [str(n) for n, run in sorted(executed.items()) if not run]
        if lines or branches:
            untaken.append(f"{short}: L {' '.join(lines) or '-'}; B {', '.join(branches) or '-'}")
    return problems, untaken, (line_taken, line_total), (branch_taken, branch_total)


def percent(taken_total):
    taken, total = taken_total
    return 100.0 * taken / max(total, 1)


def main(argv):
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--export", required=True)
    parser.add_argument("--show", required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--line-floor", type=float, default=100.0)
    parser.add_argument("--branch-floor", type=float, default=95.0)
    try:
        args = parser.parse_args(argv)
    except SystemExit:
        print(__doc__, file=sys.stderr)
        return 2
    root = args.root if args.root.endswith("/") else args.root + "/"
    with open(args.export, encoding="utf-8") as f:
        export = f.read()
    with open(args.show, encoding="utf-8", errors="replace") as f:
        show_text = f.read()
    problems, untaken, lines, branches = report(export, show_text, root)
    print("-- left untaken per file: lines (L) and branches (B line:column, the outcome never taken)")
    for entry in untaken:
        print(entry)
    print(f"-- misc/ without the unreached code: lines {lines[0]}/{lines[1]} {percent(lines):.2f}% "
          f"(floor {args.line_floor:g}%), branches {branches[0]}/{branches[1]} "
          f"{percent(branches):.2f}% (floor {args.branch_floor:g}%)")
    for problem in problems:
        print(problem)
    if percent(lines) < args.line_floor or percent(branches) < args.branch_floor:
        print("coverage below the floor")
        return 1
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
