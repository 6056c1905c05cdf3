#!/usr/bin/env python3
""".ci/coverage_report.py on a made-up source file with llvm-cov outputs
written by hand: the figures, the code marked "unreached on Linux", the marks
that take nothing, the floors."""

import io
import json
import os
import sys
import tempfile
import unittest
from contextlib import redirect_stdout

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, ".ci"))
import coverage_report  # noqa: E402

SOURCE = """int F(int x) {
  if (x > 0) return 1;
  // unreached on Linux: a reason that goes on
  // over two lines
  if (x < -100) {
    return 2;
  }
  return 0;
}
"""

# Line number -> count as llvm-cov show prints it ("" for no code).
COUNTS = {1: "5", 2: "5", 3: "", 4: "", 5: "3", 6: "0", 7: "0", 8: "3", 9: "3"}
# Branches: line, column, end line, end column, true count, false count, ...
BRANCHES = [[2, 7, 2, 12, 2, 3, 0, 0, 4], [5, 7, 5, 15, 0, 3, 0, 0, 4]]


class CoverageReport(unittest.TestCase):
    def run_report(self, source=SOURCE, counts=None, branches=None, floors=("100", "95")):
        counts = COUNTS if counts is None else counts
        branches = BRANCHES if branches is None else branches
        with tempfile.TemporaryDirectory() as root:
            path = os.path.join(root, "misc", "f.cpp")
            os.makedirs(os.path.dirname(path))
            with open(path, "w", encoding="utf-8") as f:
                f.write(source)
            export = os.path.join(root, "export.json")
            with open(export, "w", encoding="utf-8") as f:
                json.dump({"data": [{"files": [{"filename": path, "branches": branches}]}]}, f)
            show = os.path.join(root, "show.txt")
            with open(show, "w", encoding="utf-8") as f:
                f.write(path + ":\n")
                for number, text in enumerate(source.splitlines(), 1):
                    f.write(f"{number:5}|{counts.get(number, ''):>7}|{text}\n")
            out = io.StringIO()
            with redirect_stdout(out):
                status = coverage_report.main(["--export", export, "--show", show, "--root", root,
                                               "--line-floor", floors[0],
                                               "--branch-floor", floors[1]])
        return status, out.getvalue()

    def test_marked_block_leaves_both_figures(self):
        status, out = self.run_report()
        self.assertEqual(status, 0, out)
        # Lines 5-7 (the marked block) are out: 4 of 4 lines, 2 of 2 branches.
        self.assertIn("lines 4/4 100.00%", out)
        self.assertIn("branches 2/2 100.00%", out)

    def test_without_the_mark_the_block_counts(self):
        source = SOURCE.replace("  // unreached on Linux: a reason that goes on\n", "  // a\n")
        status, out = self.run_report(source=source)
        self.assertEqual(status, 1)
        self.assertIn("misc/f.cpp: L 6 7; B 5:7 true", out)
        self.assertIn("lines 5/7", out)
        self.assertIn("coverage below the floor", out)

    def test_a_mark_that_takes_nothing_fails(self):
        cases = [
            ("above a line without code",
             SOURCE.replace("  return 0;\n}", "  return 0;\n  // unreached on Linux: stale\n\n}")),
            ("last in its file", SOURCE + "// unreached on Linux: stale\n"),
        ]
        for what, source in cases:
            with self.subTest(what):
                status, out = self.run_report(source=source)
                self.assertEqual(status, 1, out)
                self.assertIn("takes no code the report counts", out)

    def test_floors_and_branches_counted_once_per_place(self):
        # The same branch in two instantiations: taken once each way is taken.
        branches = BRANCHES + [[2, 7, 2, 12, 0, 0, 0, 0, 4]]
        status, out = self.run_report(branches=branches)
        self.assertEqual(status, 0, out)
        self.assertIn("branches 2/2", out)
        # One outcome never taken: 1 of 2 branches, below a floor of 95.
        status, out = self.run_report(branches=[[2, 7, 2, 12, 2, 0, 0, 0, 4]])
        self.assertEqual(status, 1)
        self.assertIn("B 2:7 false", out)
        status, out = self.run_report(branches=[[2, 7, 2, 12, 2, 0, 0, 0, 4]], floors=("100", "50"))
        self.assertEqual(status, 0, out)


if __name__ == "__main__":
    unittest.main()
