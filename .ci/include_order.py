#!/usr/bin/env python3
"""Checks the project's includes against the layers written in README.md.

The README's "Include order" table gives each header of misc/ (and each folder
of platform implementations and tools) a layer number. This script fails,
naming every offending line, when
  - a header or a library source includes a header of a higher layer;
  - headers include each other in a circle (whatever their layers);
  - a header marked "(private)" in the table is included by a public header
    or from outside misc/ (it is not installed);
  - a header or source of misc/ or tools/ is not placed in the table, or the
    table names a file that does not exist.
A source file takes the layer of the header with its name beside it, or of the
folder entry it lies in. Tests (*_test.cpp) may include anything and are not
read. Only "..." includes that name a file of the repository count.

Usage: include_order.py [--root DIR] [--readme FILE]
  --root DIR     the repository (default: the parent of this script's folder)
  --readme FILE  where the table is (default: DIR/README.md)
"""

import os
import re
import sys

HEADING = "### Include order"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SCANNED = ("misc", "tools")


def read_layers(readme):
    """{entry: (layer, private)} from the first table after the heading. An
    entry is a file path, or a folder path ending in "/"."""
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    start = text.find(HEADING)
    if start < 0:
        raise SystemExit(f"include_order.py: {readme} has no '{HEADING}' section")
    layers, in_table = {}, False
    for line in text[start:].splitlines()[1:]:
        if not line.startswith("|"):
            if in_table:
                break
            continue
        in_table = True
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if not cells[0].isdigit():
            continue  # The heading row and the rule under it.
        for item in cells[1].split(","):
            match = re.fullmatch(r"`([^`]+)`\s*(\(private\))?", item.strip())
            if not match:
                raise SystemExit(f"include_order.py: cannot read '{item.strip()}' in: {line}")
            layers[match.group(1)] = (int(cells[0]), bool(match.group(2)))
    if not layers:
        raise SystemExit(f"include_order.py: no rows under '{HEADING}' in {readme}")
    return layers


def project_files(root):
    for top in SCANNED:
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in names:
                if name.endswith((".h", ".cpp")) and not name.endswith("_test.cpp"):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def place(path, layers):
    """The table entry that places `path`, or None."""
    if path in layers:
        return path
    stem, ext = os.path.splitext(path)
    if ext == ".cpp" and stem + ".h" in layers:
        return stem + ".h"
    folders = [e for e in layers if e.endswith("/") and path.startswith(e)]
    return max(folders, key=len) if folders else None


def find_cycles(graph):
    """Each circle of includes among headers once, as a list of paths."""
    cycles, state, stack = [], {}, []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == "open":
                cycles.append(stack[stack.index(nxt):] + [nxt])
            elif nxt not in state:
                visit(nxt)
        stack.pop()
        state[node] = "done"

    for node in sorted(graph):
        if node not in state:
            visit(node)
    return cycles


def check(root, readme):
    """The list of problems; empty when the includes keep the written order."""
    layers = read_layers(readme)
    problems = [f"{readme}: '{e}' names nothing in the repository" for e in sorted(layers)
                if not os.path.exists(os.path.join(root, e))]
    graph = {}
    for path in sorted(project_files(root)):
        entry = place(path, layers)
        if entry is None:
            problems.append(f"{path}: not placed in the '{HEADING}' table of {readme}")
            continue
        layer, private = layers[entry]
        with open(os.path.join(root, path), encoding="utf-8") as f:
            text = f.read()
        for match in INCLUDE.finditer(text):
            target = match.group(1)
            if not os.path.isfile(os.path.join(root, target)):
                continue  # Not a file of the repository.
            line = text.count("\n", 0, match.start()) + 1
            where = f"{path}:{line}: includes {target}"
            if path.endswith(".h"):
                graph.setdefault(path, set()).add(target)
            target_entry = place(target, layers)
            if target_entry is None:
                continue  # Reported as not placed when it is scanned.
            target_layer, target_private = layers[target_entry]
            if target_layer > layer:
                problems.append(f"{where}, of layer {target_layer}, from layer {layer}")
            if target_private and not path.startswith("misc/"):
                problems.append(f"{where}, a private header of the library, from outside it")
            elif target_private and path.endswith(".h") and not private:
                problems.append(f"{where}, a private header, from a public one")
    for cycle in find_cycles(graph):
        problems.append("headers include each other in a circle: " + " -> ".join(cycle))
    return problems


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    readme = None
    args = list(argv)
    while args:
        option = args.pop(0)
        if option in ("--root", "--readme") and args:
            value = args.pop(0)
            if option == "--root":
                root = value
            else:
                readme = value
        else:
            print(__doc__, file=sys.stderr)
            return 2
    readme = readme or os.path.join(root, "README.md")
    problems = check(root, readme)
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"include_order.py: every include keeps the order of {os.path.basename(readme)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
