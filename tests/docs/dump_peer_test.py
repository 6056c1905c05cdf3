#!/usr/bin/env python3
"""benchmarks/dump_peer.py, the Python decoder that the misc-dump row of the
benchmark table is measured against: it must print exactly misc-dump's text,
or the row compares two different jobs. With the path of a misc-dump
executable as argument, its timing is run against the real tool too.
Usage: dump_peer_test.py [MISC_DUMP]"""

import json
import os
import stat
import struct
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "benchmarks"))
import dump_peer  # noqa: E402

MISC_DUMP = sys.argv[1] if len(sys.argv) > 1 else None
DATA = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "data")


def decoded(data):
    out = []
    dump_peer.decode(data, out.append)
    return "".join(out)


def record(seq, level, value, source, message, stamp):
    units = message.encode("utf-16-le", "surrogatepass")
    return (struct.pack("<IhdI", seq, level, value, len(source)) + source +
            struct.pack("<I", len(units) // 2) + units + struct.pack("<Q", stamp))


class DumpPeerTest(unittest.TestCase):
    def test_doubles_are_written_as_misc_dump_writes_them(self):
        # The cases of misc-dump's own format test, and the edges of Python's
        # repr, which turns to scientific notation at 1e16 and below 1e-4.
        for value, text in ((0.0, "0"), (-0.0, "-0"), (100000.0, "100000"), (0.25, "0.25"),
                            (0.000123, "0.000123"), (1e-5, "0.00001"), (0.000001, "0.000001"),
                            (0.0000012345, "0.0000012345"), (1e-7, "1e-07"),
                            (-1.5e-7, "-1.5e-07"), (1e16, "10000000000000000"),
                            (1.5e17, "150000000000000000"), (1e20, "100000000000000000000"),
                            (1e21, "1e+21"), (1e300, "1e+300"),
                            (1.7976931348623157e308, "1.7976931348623157e+308"),
                            (123456789012345678.0, "123456789012345680"),
                            (float("inf"), "inf"), (float("-inf"), "-inf"), (float("nan"), "nan")):
            with self.subTest(value=value):
                self.assertEqual(dump_peer.number(value), text)

    def test_strings_are_escaped_unit_by_unit(self):
        for text, quoted in (("plain ascii", "plain ascii"), ('say "hi"\\', 'say \\"hi\\"\\\\'),
                             ("a\nb\r\tc", "a\\nb\\r\\tc"), ("\x00\x1f\x7f", "\\u0000\\u001F\\u007F"),
                             ("caf\u00e9 \u20ac", "caf\\u00E9 \\u20AC"),
                             ("\U0001F600", "\\uD83D\\uDE00"), ("\ud800", "\\uD800")):
            with self.subTest(text=text):
                self.assertEqual(dump_peer.quote(text), quoted)

    def test_the_sample_log_prints_as_misc_dump_prints_it(self):
        with open(os.path.join(DATA, "log.bin"), "rb") as f:
            lines = decoded(f.read()).splitlines()
        self.assertEqual(lines, [
            'record 1 @0: seq=1 level=0 value=0.25 source="loader" message="started" '
            'stamp=1767225600000',
            'record 2 @50: seq=2 level=2 value=3.14159 source="net" '
            'message="price \\u20AC 12, line\\nbreak" stamp=1767225600125',
            'record 3 @127: seq=3 level=-1 value=-0.001 source="caf\\u00E9" message="" '
            'stamp=1767225601000',
            'record 4 @161: seq=4 level=1 value=1234.5 source="loader" message="done \\"ok\\"" '
            'stamp=1767225602500'])

    def test_a_record_cut_short_fails_after_the_whole_records(self):
        whole = record(7, -2, 1.5, b"x", "\U0001F600", 9)
        self.assertIn('message="\\uD83D\\uDE00"', decoded(whole))
        # Cut in each field in turn: the first record still prints, once.
        for cut in (3, 19, 23, 26, len(whole) - 1):
            with self.subTest(cut=cut):
                out = []
                with self.assertRaisesRegex(ValueError, f"record 2 at byte offset {len(whole)}"):
                    dump_peer.decode(whole + whole[:cut], out.append)
                self.assertEqual("".join(out).count("\n"), 1)
        # A size that claims more than the file holds is no shorter record.
        lying = struct.pack("<IhdI", 1, 0, 0.0, 1 << 30) + b"abc"
        with self.assertRaises(ValueError):
            decoded(lying)

    def test_measure_refuses_a_tool_that_prints_other_text(self):
        with tempfile.TemporaryDirectory() as folder:
            fake = os.path.join(folder, "misc-dump")
            with open(fake, "w", encoding="utf-8") as f:
                f.write("#!/bin/sh\necho 'record 1 @0: seq=1'\n")
            os.chmod(fake, os.stat(fake).st_mode | stat.S_IXUSR)
            with self.assertRaisesRegex(SystemExit, "different text"):
                dump_peer.measure(fake, 8, 1)

    @unittest.skipUnless(MISC_DUMP, "no misc-dump executable given")
    def test_measure_times_both_on_the_same_text_into_a_run(self):
        result = dump_peer.measure(MISC_DUMP, 40, 2)
        self.assertIn("40 records", result["context"]["dump_peer"])
        self.assertIn("40 lines of the same text", result["context"]["dump_peer"])
        names = sorted(b["name"] for b in result["benchmarks"])
        self.assertEqual(names, [dump_peer.TOOL] * 2 + [dump_peer.PEER] * 2)
        self.assertTrue(all(b["real_time"] > 0 for b in result["benchmarks"]))
        with tempfile.TemporaryDirectory() as folder:
            run = os.path.join(folder, "run1.json")
            with open(run, "w", encoding="utf-8") as f:
                json.dump({"context": {"num_cpus": 4}, "benchmarks": [{"name": "LockOx"}]}, f)
            dump_peer.add_to_run(run, result)
            with open(run, encoding="utf-8") as f:
                merged = json.load(f)
        self.assertEqual(merged["context"]["num_cpus"], 4)
        self.assertEqual(len(merged["benchmarks"]), 5)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
