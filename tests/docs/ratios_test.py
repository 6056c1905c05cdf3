#!/usr/bin/env python3
"""benchmarks/ratios.py on small hand-made runs: the arithmetic behind each
row of the benchmark tables, the range over runs, the machine line and the
README section it rewrites. The runs hold two rows' benchmarks only, so every
other row is missing, as in a filtered run."""

import contextlib
import io
import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "benchmarks"))
import ratios  # noqa: E402

CONTEXT = {"date": "2026-12-23T10:00:00+00:00", "host_name": "box", "num_cpus": 4, "cores": "2 cores",
           "mhz_per_cpu": 3000, "cpu_model": "Test CPU", "libc": "glibc 2.36",
           "caches": [{"type": "Data", "level": 1, "size": 32768, "num_sharing": 1},
                      {"type": "Unified", "level": 3, "size": 8 << 20, "num_sharing": 4}],
           "load_avg": [0.5, 0.4, 0.3], "library_build_type": "release"}

THROW = "oxException, 3-deep history, throw at each level, vs throw_with_nested"
TO_STRING = "ToString(0) vs swprintf"


def iteration(name, ns, unit="ns"):
    scale = {"ns": 1, "us": 1e-3}[unit]
    return {"name": name, "run_name": name, "run_type": "iteration",
            "real_time": ns * scale, "time_unit": unit}


def aggregate(name, kind, value):
    return {"name": f"{name}_{kind}", "run_name": name, "run_type": "aggregate",
            "aggregate_name": kind, "real_time": value, "time_unit": "ns"}


class Runs:
    """JSON files of runs in a temporary folder."""

    def __init__(self):
        self.folder = tempfile.TemporaryDirectory()
        self.count = 0

    def add(self, benchmarks, **context):
        self.count += 1
        path = os.path.join(self.folder.name, f"run{self.count}.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump({"context": {**CONTEXT, **context}, "benchmarks": benchmarks}, f)
        return path


def report(*argv):
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        status = ratios.main(list(argv))
    return status, out.getvalue()


def row(text, work):
    for line in text.splitlines():
        if line.startswith(f"| {work} |"):
            return [cell.strip() for cell in line.strip("|").split("|")]
    raise AssertionError(f"no row for {work!r} in:\n{text}")


class RatiosTest(unittest.TestCase):
    def setUp(self):
        self.runs = Runs()
        self.addCleanup(self.runs.folder.cleanup)

    def test_a_row_is_the_ratio_of_medians_and_a_range_over_runs(self):
        # Run 1: the library's median is 130 of three iterations (120, 130,
        # 500), the peer's 100: 1.30x, under the 1.5x target. Run 2 gives its
        # medians as aggregates, which win over its iterations: 160 / 100.
        first = self.runs.add([iteration("ExceptionOx/throw", t) for t in (120, 130, 500)] +
                              [iteration("ExceptionStd", t) for t in (100, 100, 100)])
        second = self.runs.add([iteration("ExceptionOx/throw", 1000),
                                aggregate("ExceptionOx/throw", "median", 160),
                                aggregate("ExceptionOx/throw", "cv", 0.25),
                                iteration("ExceptionStd", 100, unit="us")])
        status, text = report(first)
        self.assertEqual(status, 0)
        # The noise: the cv of 120, 130, 500 (sample deviation 216.6, mean 250).
        self.assertEqual(row(text, THROW)[1:], ["<= 1.5x", "1.30x", "86.6%", "PASS"])
        status, text = report(first, second)
        self.assertEqual(row(text, THROW)[1:],
                         ["<= 1.5x", "1.30-1.60x", "86.6%", "PASS in 1 of 2 runs"])
        status, text = report(second, first)  # The noise is the largest of any run.
        self.assertEqual(row(text, THROW)[3], "86.6%")
        status, text = report(second, second)
        self.assertEqual(row(text, THROW)[2:], ["1.60x", "25.0%", "FAIL"])

    def test_faster_rows_divide_the_other_way_and_missing_runs_are_named(self):
        # ToString vs swprintf, target >= 3x faster: 40 / 10 = 4x passes,
        # 25 / 10 = 2.5x does not. The third run lacks the peer.
        runs = [self.runs.add([iteration("ToStringOx/0", 10), iteration("ToStringSwprintf/0", p)])
                for p in (40, 25)]
        runs.append(self.runs.add([iteration("ToStringOx/0", 10)]))
        status, text = report(*runs)
        self.assertEqual(row(text, TO_STRING)[1:],
                         [">= 3x faster", "2.50-4.00x (2 of 3 runs)", "-", "PASS in 1 of 2 runs"])
        self.assertIn("missing: ", row(text, THROW)[2])

    def test_strict_and_complete_exit_statuses(self):
        # Exactly at the target passes: 150 / 100 against <= 1.5x.
        passing = self.runs.add([iteration("ExceptionOx/throw", 150),
                                 iteration("ExceptionStd", 100)])
        broken = self.runs.add([{"name": "LockOx", "run_name": "LockOx", "error_occurred": True,
                                 "error_message": "lost", "real_time": 0}])
        status, text = report(passing)
        self.assertEqual((status, row(text, THROW)[4]), (0, "PASS"))
        self.assertEqual(report(passing, "--strict")[0], 1)  # Other rows are missing.
        self.assertEqual(report(passing, "--complete")[0], 1)
        status, text = report(broken)
        self.assertEqual(status, 0)
        self.assertIn("error: LockOx: lost", text)

    def test_a_benchmark_that_no_row_compares_is_named_and_fails_a_smoke_run(self):
        names = sorted({n for _, subject, peers, _, _ in ratios.rows() for n in [subject] + peers})
        every = [iteration(n, 100) for n in names]
        self.assertEqual(report(self.runs.add(every), "--complete")[0], 0)
        extra = self.runs.add(every + [iteration("NewBenchmark/4096", 7)])
        status, text = report(extra, "--complete")
        self.assertEqual(status, 1)
        self.assertIn("compared by no row of `ratios.py` (add its row): `NewBenchmark/4096`.", text)
        status, text = report("--markdown", extra)
        self.assertEqual(status, 0)
        self.assertTrue(text.endswith("`NewBenchmark/4096`.\n"), text[-200:])

    def test_markdown_states_machine_dates_and_arguments(self):
        first = self.runs.add([iteration("ExceptionOx/throw", 100), iteration("ExceptionStd", 90)],
                              arguments="--benchmark_repetitions=5")
        second = self.runs.add([iteration("ExceptionOx/throw", 100), iteration("ExceptionStd", 95)],
                               date="2026-12-23T10:20:00+00:00", arguments="--benchmark_repetitions=5",
                               load_avg=[2.0, 1.0, 1.0])
        status, text = report("--markdown", first, second)
        self.assertEqual(status, 0)
        self.assertIn("from 2 run(s) of `misc_benchmarks`, 2026-12-23 10:00 +00:00 to "
                      "2026-12-23 10:20, arguments: `--benchmark_repetitions=5`", text)
        self.assertIn("Machine: Test CPU; 4 CPUs (2 cores) at 3000 MHz; caches L1d 32 KiB per CPU, "
                      "L3 8 MiB shared by 4 CPUs; C library glibc 2.36; system not recorded", text)
        self.assertIn("at the start of each run: 0.5, 2.0.", text)
        self.assertEqual(row(text, THROW)[2], "1.05-1.11x")

        other = self.runs.add([], cpu_model="Another CPU")
        with self.assertRaises(SystemExit):
            report("--markdown", first, other)

    def test_readme_section_is_replaced_and_nothing_else(self):
        run = self.runs.add([iteration("ExceptionOx/throw", 100), iteration("ExceptionStd", 100)])
        readme = os.path.join(self.runs.folder.name, "README.md")
        with open(readme, "w", encoding="utf-8") as f:
            f.write(f"# Title\nbefore\n{ratios.BEGIN_MARK}\nold table\n{ratios.END_MARK}\nafter\n")
        report(run, "--readme", readme)
        report(run, "--readme", readme)  # Twice: the section does not grow.
        with open(readme, encoding="utf-8") as f:
            text = f.read()
        self.assertTrue(text.startswith(f"# Title\nbefore\n{ratios.BEGIN_MARK}\nGenerated by "))
        self.assertTrue(text.endswith(f"|\n{ratios.END_MARK}\nafter\n"))
        self.assertNotIn("old table", text)
        self.assertEqual(text.count("| Work | Target |"), 1)

        with open(readme, "w", encoding="utf-8") as f:
            f.write("no markers\n")
        with self.assertRaises(SystemExit):
            report(run, "--readme", readme)

    def test_run_times_the_dump_peer_after_each_run_into_its_json(self):
        # A stand-in suite that writes one benchmark, and a stand-in misc-dump
        # that prints the peer's own text, so that the two agree.
        folder = self.runs.folder.name
        suite = os.path.join(folder, "suite")
        tool = os.path.join(folder, "misc-dump")
        with open(suite, "w", encoding="utf-8") as f:
            f.write(f"#!{sys.executable}\nimport json, sys\n"
                    "out = [a.split('=', 1)[1] for a in sys.argv if a.startswith('--benchmark_out=')]\n"
                    "json.dump({'context': {'num_cpus': 1}, 'benchmarks': [{'name': 'LockOx', "
                    "'run_type': 'iteration', 'real_time': 5, 'time_unit': 'ns'}]}, open(out[0], 'w'))\n")
        with open(tool, "w", encoding="utf-8") as f:
            f.write(f'#!/bin/sh\nexec "{sys.executable}" "{ratios.dump_peer.__file__}" decode "$3"\n')
        for program in (suite, tool):
            os.chmod(program, 0o755)
        out = os.path.join(folder, "results")
        status, text = report("--run", suite, "--runs", "2", "--out-dir", out, "--dump-peer", tool,
                              "--dump-peer-records", "8", "--markdown", "--",
                              "--benchmark_repetitions=3")
        self.assertEqual(status, 0)
        with open(os.path.join(out, "run2.json"), encoding="utf-8") as f:
            run = json.load(f)
        names = [b["name"] for b in run["benchmarks"]]
        self.assertEqual(sorted(names), sorted(["LockOx"] + [ratios.dump_peer.TOOL] * 3 +
                                               [ratios.dump_peer.PEER] * 3))
        self.assertEqual(run["context"]["arguments"], "--benchmark_repetitions=3")
        self.assertIn("8 records", run["context"]["dump_peer"])
        self.assertIn("misc-dump beside its Python peer (`benchmarks/dump_peer.py`): 8 records", text)
        work = next(w for w, subject, *_ in ratios.rows() if subject == ratios.dump_peer.TOOL)
        self.assertEqual(row(text, work)[1], ">= 30x faster")
        self.assertNotIn("(2 of 2 runs)", row(text, work)[2])

    @unittest.skipUnless(__import__("importlib").util.find_spec("matplotlib"), "no matplotlib")
    def test_chart_has_a_labelled_bar_for_each_measured_target_row(self):
        run = self.runs.add([iteration("ExceptionOx/throw", 100), iteration("ExceptionStd", 100),
                             iteration("ToStringOx/0", 10), iteration("ToStringSwprintf/0", 40),
                             iteration("LockRobustPthread", 10), iteration("LockStd", 10)])
        svg = os.path.join(self.runs.folder.name, "chart.svg")
        report(run, "--svg", svg)
        with open(svg, encoding="utf-8") as f:
            text = f.read()
        self.assertIn(THROW, text)
        self.assertIn(TO_STRING + " (&gt;= 3x faster)", text)
        self.assertNotIn("robust recursive pthread mutex", text)  # A bound, not a target.
        self.assertNotIn("Process lock", text)  # Not measured.


if __name__ == "__main__":
    unittest.main()
