#!/usr/bin/env python3
"""`jetdb check`: exit status 0 on a sound file, 1 with faults, 3 when the
file cannot be read, 2 for a wrong command line; one line per finding on
standard output ("fault: ..." first, then "note: ..."), then a summary.
"""

import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

JETDB = None
FIXTURES = None

# testV1997.mdb (Jet 3, 2 KiB pages) keeps Table1's rows on page 31.
TABLE1_PAGE = 31
JET3_PAGE_SIZE = 2048


def jetdb(*args):
    return subprocess.run([JETDB, *map(str, args)], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True)


class Check(unittest.TestCase):
    def setUp(self):
        self.scratch = Path(tempfile.mkdtemp(prefix="jetdb-check-"))

    def tearDown(self):
        shutil.rmtree(self.scratch)

    def copy_of(self, name):
        target = self.scratch / name
        shutil.copyfile(FIXTURES / name, target)
        return target

    def test_real_files_are_sound(self):
        for name in ("testV1997.mdb", "testV2000.mdb", "compIndexTestV2000.mdb"):
            with self.subTest(name=name):
                result = jetdb("check", FIXTURES / name)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertEqual(result.stderr, "")
                lines = result.stdout.splitlines()
                self.assertFalse([line for line in lines if line.startswith("fault:")])
                self.assertRegex(lines[-1], r": 0 faults, \d+ notes? \(checked \d+ pages, ")

    def test_access_quirks_are_notes(self):
        result = jetdb("check", FIXTURES / "testV2000.mdb")
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn('note: table "MSysACEs": its definition counts 61 rows, the table holds 64',
                      result.stdout)

    def test_a_damaged_copy_has_faults(self):
        damaged = self.copy_of("testV1997.mdb")
        with open(damaged, "r+b") as f:
            at = TABLE1_PAGE * JET3_PAGE_SIZE + 2
            f.seek(at)
            (free,) = struct.unpack("<H", f.read(2))
            f.seek(at)
            f.write(struct.pack("<H", free + 1))
        result = jetdb("check", damaged)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertEqual(result.stderr, "")
        lines = result.stdout.splitlines()
        self.assertEqual(lines[0], f'fault: page {TABLE1_PAGE} (data page of table "Table1"): '
                                   f"its free space says {free + 1} bytes, its rows leave {free}")
        self.assertRegex(lines[-1], r"^" + str(damaged) + r": 1 fault, ")

    def test_check_never_changes_the_file(self):
        copy = self.copy_of("indexTestV2000.mdb")
        before = copy.read_bytes()
        self.assertEqual(jetdb("check", copy).returncode, 0)
        self.assertEqual(copy.read_bytes(), before)

    def test_unreadable_files_are_errors(self):
        junk = self.scratch / "notes.mdb"
        junk.write_bytes(b"these are not the cards you are looking for\n")
        truncated = self.scratch / "truncated.mdb"
        truncated.write_bytes((FIXTURES / "testV1997.mdb").read_bytes()[:3000])
        for path in (self.scratch / "missing.mdb", junk, truncated, self.scratch):
            with self.subTest(path=path):
                result = jetdb("check", path)
                self.assertEqual(result.returncode, 3, result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
                self.assertIn(str(path), result.stderr)

    def test_command_line(self):
        self.assertEqual(jetdb("check", "--help").returncode, 0)
        self.assertIn("Usage: jetdb check FILE", jetdb("check", "--help").stdout)
        self.assertIn("\n  check ", jetdb("--help").stdout)
        for args in (["check"], ["check", "a.mdb", "b.mdb"], ["check", "--bogus", "a.mdb"]):
            with self.subTest(args=args):
                result = jetdb(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, "")


if __name__ == "__main__":
    JETDB = sys.argv[1]
    FIXTURES = Path(sys.argv[2])
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=1)
