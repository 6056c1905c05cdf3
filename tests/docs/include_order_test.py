#!/usr/bin/env python3
""".ci/include_order.py on small made-up trees, one fault each, and on the
repository itself, whose includes must keep the order of its layers file."""

import os
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, ".ci"))
import include_order  # noqa: E402

LAYERS = """# comment line
0 misc/port/         # the system
1 misc/low/          # the port layer

2 misc/high/
1 misc/high/low.h    # a folder that spans two layers
2 tools/t/
"""

# The tree every case starts from: it keeps the order.
BASE = {
    "misc/port/internal/port.h": "",
    "misc/port/impl/port_impl.cpp": '#include "misc/port/internal/port.h"\n',
    "misc/low/a.h": "#include <vector>\n#include \"not/in/repo.h\"\n",
    "misc/low/a.cpp": '#include "misc/low/a.h"\n#include "misc/port/internal/port.h"\n',
    "misc/low/b.h": '#include "misc/low/a.h"\n',
    "misc/high/c.h": '#include "misc/low/b.h"\n',
    "misc/high/d.h": "",
    "misc/high/low.h": '#include "misc/low/a.h"\n',
    "misc/high/low.cpp": '#include "misc/high/low.h"\n',
    "misc/low/a_test.cpp": '#include "misc/high/d.h"\n',
    "tools/t/main.cpp": '#include "misc/high/c.h"\n',
}


def problems_of(changes):
    with tempfile.TemporaryDirectory() as root:
        files = dict(BASE, **changes)
        for path, text in files.items():
            if text is None:
                continue
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        layers = os.path.join(root, "layers.txt")
        with open(layers, "w", encoding="utf-8") as f:
            f.write(LAYERS)
        return include_order.check(root, layers)


class IncludeOrder(unittest.TestCase):
    def test_a_tree_that_keeps_the_order_passes(self):
        self.assertEqual(problems_of({}), [])

    def test_each_fault_is_named_where_it_is(self):
        cases = [
            ("a header includes a higher layer",
             {"misc/low/a.h": '#include <vector>\n#include "misc/high/d.h"\n'},
             "misc/low/a.h:2: includes misc/high/d.h, of layer 2, from layer 1"),
            ("a source includes a higher layer",
             {"misc/low/a.cpp": '#include "misc/low/a.h"\n#include "misc/high/d.h"\n'},
             "misc/low/a.cpp:2: includes misc/high/d.h, of layer 2, from layer 1"),
            ("a folder entry's source includes a higher layer",
             {"misc/port/impl/port_impl.cpp": '#include "misc/low/a.h"\n'},
             "misc/port/impl/port_impl.cpp:1: includes misc/low/a.h, of layer 1, from layer 0"),
            ("headers of one layer in a circle",
             {"misc/low/a.h": '#include "misc/low/b.h"\n'},
             "headers include each other in a circle: misc/low/b.h -> misc/low/a.h -> misc/low/b.h"),
            ("a single-file entry keeps its source below its folder's layer",
             {"misc/high/low.cpp": '#include "misc/high/low.h"\n#include "misc/high/d.h"\n'},
             "misc/high/low.cpp:2: includes misc/high/d.h, of layer 2, from layer 1"),
            ("a public header includes a private one",
             {"misc/high/c.h": '#include "misc/port/internal/port.h"\n'},
             "misc/high/c.h:1: includes misc/port/internal/port.h, a private header, from a public one"),
            ("a tool includes a private header",
             {"tools/t/main.cpp": '#include "misc/port/internal/port.h"\n'},
             "tools/t/main.cpp:1: includes misc/port/internal/port.h, a private header of the "
             "library, from outside it"),
            ("a file in a folder nobody placed",
             {"misc/new/extra.h": ""},
             "misc/new/extra.h: not placed"),
            ("an entry that names nothing",
             {"misc/high/low.h": None, "misc/high/low.cpp": None},
             "'misc/high/low.h' names nothing in the repository"),
        ]
        for what, changes, expected in cases:
            with self.subTest(what):
                problems = problems_of(changes)
                self.assertEqual(len(problems), 1, problems)
                self.assertIn(expected, problems[0])

    def test_a_new_file_in_a_placed_folder_needs_no_entry(self):
        self.assertEqual(problems_of({"misc/low/extra.h": '#include "misc/low/a.h"\n'}), [])

    def test_a_malformed_line_stops_the_check(self):
        with tempfile.TemporaryDirectory() as root:
            layers = os.path.join(root, "layers.txt")
            for text in ("x misc/low/\n", "0 misc/low/ extra\n", "0 misc/a/\n1 misc/a/\n", "# only\n"):
                with self.subTest(text):
                    with open(layers, "w", encoding="utf-8") as f:
                        f.write(text)
                    with self.assertRaises(SystemExit):
                        include_order.check(root, layers)

    def test_the_repository_keeps_the_order_of_its_layers(self):
        problems = include_order.check(ROOT, os.path.join(ROOT, include_order.LAYERS))
        self.assertEqual(problems, [], "\n".join(problems))


if __name__ == "__main__":
    unittest.main()
