#!/usr/bin/env python3
"""Databases made by `jetdb create`, read by two independent readers.

For Jet 3 and Jet 4, empty and with the card tables (empty and with sample
cards): mdbtools (mdb-tables, mdb-schema, mdb-json) must read every table and
value as jetdb exports it, the npm package mdb-reader likewise, and `jetdb
check` must find the file sound. mdb-reader also reads real files after jetdb
has written into them. An existing file is never replaced.
"""

import argparse
import base64
import decimal
import json
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import oracle_test  # noqa: E402  (jetdb against mdbtools, value by value)

JETDB = None
FIXTURES = None
MDB_READER = None  # the folder npm installed mdb-reader into

HOUSES = 12
CARD_TYPES = ("Vorrs", "Commands", "Missions")


def run(*args, input=None):
    result = subprocess.run(list(map(str, args)), input=input, capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, args))}: {result.stderr}")
    return result.stdout


def mdb_reader_tables(path):
    """Every user table as mdb-reader reads it (see mdb_reader_dump.mjs)."""
    return json.loads(run("node", MDB_READER / "mdb_reader_dump.mjs", path))


def export_rows(path, table):
    text = run(JETDB, "export", path, table)
    return [json.loads(line, parse_float=decimal.Decimal) for line in text.split("\n") if line]


def reader_form(kind, ours):
    """jetdb's exported value in the form mdb_reader_dump prints for a column type."""
    if ours is None:
        return None
    if kind == "currency" or kind == "numeric":
        return decimal.Decimal(ours)
    if kind == "float":
        return oracle_test.as_single(ours)
    if kind == "double":
        return float(ours)
    if kind == "repid":  # mdb-reader writes GUIDs without braces
        return ours.strip("{}").lower()
    return ours


def reader_value(kind, theirs):
    if theirs is None:
        return None
    if kind in ("currency", "numeric"):
        return decimal.Decimal(str(theirs))
    if kind == "repid":
        return theirs.strip("{}").lower()
    return theirs


class Readers(unittest.TestCase):
    def setUp(self):
        self.scratch = Path(tempfile.mkdtemp(prefix="jetdb-create-"))

    def tearDown(self):
        shutil.rmtree(self.scratch)

    def expect_mdbtools_agree(self, path):
        comparison = oracle_test.Comparison(JETDB)
        comparison.compare_file(path)
        self.assertEqual(comparison.failures, [])
        return comparison.counts

    def expect_mdb_reader_agrees(self, path):
        tables = mdb_reader_tables(path)
        ours = run(JETDB, "tables", path).split("\n")[:-1]
        self.assertEqual(sorted(tables), sorted(ours))
        for table in ours:
            kinds = {c["name"]: c["type"] for c in tables[table]["columns"]}
            want = [{k: reader_form(kinds[k], v) for k, v in row.items()}
                    for row in export_rows(path, table)]
            got = [{k: reader_value(kinds[k], v) for k, v in row.items()}
                   for row in tables[table]["rows"]]
            self.assertEqual(got, want, f"{path.name} {table}")

    def expect_sound(self, path):
        result = subprocess.run([JETDB, "check", path], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn(" 0 faults", result.stdout)

    def test_new_databases_read_by_both_readers(self):
        variants = [
            ("--jet3",), ("--jet4",),
            ("--jet3", "--cards"), ("--jet4", "--cards"),
            ("--jet3", "--cards", "--sample"), ("--jet4", "--cards", "--sample"),
        ]
        for options in variants:
            with self.subTest(options=options):
                path = self.scratch / ("new" + "".join(options) + ".mdb")
                run(JETDB, "create", path, *options)
                version = run("mdb-ver", path).strip()
                self.assertEqual(version, "JET3" if "--jet3" in options else "JET4")
                counts = self.expect_mdbtools_agree(path)
                self.expect_mdb_reader_agrees(path)
                self.expect_sound(path)

                tables = run(JETDB, "tables", path).split("\n")[:-1]
                if "--cards" not in options:
                    self.assertEqual(tables, [])
                    continue
                self.assertEqual(len(tables), (HOUSES + 1) * len(CARD_TYPES))
                self.assertEqual(set(CARD_TYPES) - set(tables), set())  # the bare prefixes
                rows = {t: export_rows(path, t) for t in tables}
                if "--sample" not in options:
                    self.assertEqual(counts["rows"], 0)
                    continue
                # Every house's table has cards, the bare prefixes none; among
                # them long card texts and set flags.
                for table, table_rows in rows.items():
                    self.assertEqual(bool(table_rows), table not in CARD_TYPES, table)
                texts = [r.get("CardText") or "" for t in rows.values() for r in t]
                self.assertTrue(any(len(text) > 2000 for text in texts))
                self.assertTrue(any(v is True for t in rows.values() for r in t
                                    for v in r.values()))

    def test_mdb_reader_reads_real_files_jetdb_wrote_into(self):
        for name in ("testV1997.mdb", "testV2000.mdb"):
            with self.subTest(file=name):
                path = self.scratch / name
                shutil.copyfile(FIXTURES / name, path)
                row = {"A": "added by jetdb", "B": "ünïcödé ✓" if name.endswith("2000.mdb")
                       else "Latin-1 é", "C": 200, "D": -32768, "E": 2147483647, "F": 0.1,
                       "G": "2026-12-13 05:20:31", "I": True}
                # The lowest Currency, written out: a Python float would round it.
                line = json.dumps(row)[:-1] + ', "H": -922337203685477.5808}\n'
                run(JETDB, "import", path, "Table1", input=line)
                run(JETDB, "update", path, "Table1", "--where", "A=added by jetdb", "F=-1e300")
                run(JETDB, "import", path, "Table4",
                    input='{"name":"guid","data":"{8E39276A-BCA8-4AC4-891E-49911D8438DD}"}\n')
                self.expect_mdb_reader_agrees(path)
                self.expect_mdbtools_agree(path)
                self.expect_sound(path)


class Refusals(unittest.TestCase):
    def test_an_existing_file_is_never_replaced(self):
        scratch = Path(tempfile.mkdtemp(prefix="jetdb-create-"))
        try:
            cases = [
                ("existing.mdb", b"not a database, but someone's file\n"),
                ("cards.mdb", (FIXTURES / "testV2000.mdb").read_bytes()),
                ("empty.mdb", b""),
            ]
            for name, data in cases:
                with self.subTest(name=name):
                    path = scratch / name
                    path.write_bytes(data)
                    result = subprocess.run([JETDB, "create", path, "--cards", "--sample"],
                                            capture_output=True, text=True)
                    self.assertEqual(result.returncode, 3)
                    self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
                    self.assertIn(str(path), result.stderr)
                    self.assertEqual(path.read_bytes(), data)
            self.assertEqual(sorted(p.name for p in scratch.iterdir()),
                             sorted(name for name, _ in cases))  # nothing left beside them
        finally:
            shutil.rmtree(scratch)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--jetdb", required=True)
    parser.add_argument("--fixtures", required=True, type=Path)
    parser.add_argument("--mdb-reader", required=True, type=Path,
                        help="the folder npm installed mdb-reader into")
    args, rest = parser.parse_known_args()
    JETDB, FIXTURES, MDB_READER = args.jetdb, args.fixtures, args.mdb_reader
    # The dump script runs beside the package, where its import finds it.
    shutil.copyfile(Path(__file__).resolve().parent / "mdb_reader_dump.mjs",
                    MDB_READER / "mdb_reader_dump.mjs")
    unittest.main(argv=sys.argv[:1] + rest, verbosity=1)
