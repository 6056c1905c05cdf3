#!/usr/bin/env python3
""".ci/include_order.py on small made-up trees, one fault each, and on the
repository itself, whose includes must keep the order its README writes."""

import os
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, ".ci"))
import include_order  # noqa: E402

README = """# x

### Include order

| Layer | Headers | What they may use |
|---|---|---|
| 0 | `misc/port/port.h` (private), `misc/port/impl/` | the system |
| 1 | `misc/low/a.h`, `misc/low/b.h` | the port layer |
| 2 | `misc/high/c.h`, `misc/high/d.h`, `tools/t/` | everything |

## Next section

| 9 | `misc/not/read.h` | a later table is not the order |
"""

# The tree every case starts from: it keeps the order.
BASE = {
    "misc/port/port.h": "",
    "misc/port/impl/port_impl.cpp": '#include "misc/port/port.h"\n',
    "misc/low/a.h": "#include <vector>\n#include \"not/in/repo.h\"\n",
    "misc/low/a.cpp": '#include "misc/low/a.h"\n#include "misc/port/port.h"\n',
    "misc/low/b.h": '#include "misc/low/a.h"\n',
    "misc/high/c.h": '#include "misc/low/b.h"\n',
    "misc/high/d.h": "",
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
        readme = os.path.join(root, "README.md")
        with open(readme, "w", encoding="utf-8") as f:
            f.write(README)
        return include_order.check(root, readme)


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
            ("a public header includes a private one",
             {"misc/high/c.h": '#include "misc/port/port.h"\n'},
             "misc/high/c.h:1: includes misc/port/port.h, a private header, from a public one"),
            ("a tool includes a private header",
             {"tools/t/main.cpp": '#include "misc/port/port.h"\n'},
             "tools/t/main.cpp:1: includes misc/port/port.h, a private header of the library, "
             "from outside it"),
            ("a header nobody placed",
             {"misc/low/extra.h": ""},
             "misc/low/extra.h: not placed"),
            ("a table entry that names nothing",
             {"misc/low/b.h": None, "misc/high/c.h": ""},
             "'misc/low/b.h' names nothing in the repository"),
        ]
        for what, changes, expected in cases:
            with self.subTest(what):
                problems = problems_of(changes)
                self.assertEqual(len(problems), 1, problems)
                self.assertIn(expected, problems[0])

    def test_the_repository_keeps_the_order_of_its_readme(self):
        problems = include_order.check(ROOT, os.path.join(ROOT, "README.md"))
        self.assertEqual(problems, [], "\n".join(problems))


if __name__ == "__main__":
    unittest.main()
