#!/usr/bin/env python3
"""Checks the project's includes against the layers of .ci/include_layers.txt.

The data file gives each folder of misc/ and tools/ (and a single file where a
folder spans two layers) a layer number. This script fails, naming every
offending line, when
  - a header or a library source includes a header of a higher layer;
  - headers include each other in a circle (whatever their layers);
  - a private header (one under an internal/ folder) is included by a public
    header or from outside misc/ (it is not installed);
  - a header or source of misc/ or tools/ is placed by no entry, or an entry
    names a file or folder that does not exist.
A file takes the layer of the longest entry that holds it: itself, the header
with its name beside it (for a source), or the deepest folder it lies in.
Tests (*_test.cpp) may include anything and are not read. Only "..." includes
that name a file of the repository count.

Usage: include_order.py [--root DIR] [--layers FILE]
  --root DIR      the repository (default: the parent of this script's folder)
  --layers FILE   the data file (default: DIR/.ci/include_layers.txt)
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SCANNED = ("misc", "tools")
LAYERS = os.path.join(".ci", "include_layers.txt")


def read_layers(path):
    """{entry: layer} from the data file: one "LAYER ENTRY" a line, "#" starts
    a comment. An entry is a file path, or a folder path ending in "/"."""
    layers = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            if len(words) != 2 or not words[0].isdigit():
                raise SystemExit(f"include_order.py: {path}:{number}: expected 'LAYER ENTRY': {line.strip()}")
            if words[1] in layers:
                raise SystemExit(f"include_order.py: {path}:{number}: '{words[1]}' placed twice")
            layers[words[1]] = int(words[0])
    if not layers:
        raise SystemExit(f"include_order.py: no entries in {path}")
    return layers


def is_private(path):
    """A header under an internal/ folder is private to the library."""
    return "internal" in path.split("/")[:-1]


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


def check(root, layers_file):
    """The list of problems; empty when the includes keep the written order."""
    layers = read_layers(layers_file)
    problems = [f"{layers_file}: '{e}' names nothing in the repository" for e in sorted(layers)
                if not os.path.exists(os.path.join(root, e))]
    graph = {}
    for path in sorted(project_files(root)):
        entry = place(path, layers)
        if entry is None:
            problems.append(f"{path}: not placed by any entry of {layers_file}")
            continue
        layer, private = layers[entry], is_private(path)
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
            target_layer, target_private = layers[target_entry], is_private(target)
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
    layers_file = None
    args = list(argv)
    while args:
        option = args.pop(0)
        if option in ("--root", "--layers") and args:
            value = args.pop(0)
            if option == "--root":
                root = value
            else:
                layers_file = value
        else:
            print(__doc__, file=sys.stderr)
            return 2
    layers_file = layers_file or os.path.join(root, LAYERS)
    problems = check(root, layers_file)
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"include_order.py: every include keeps the order of {os.path.basename(layers_file)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
