#!/usr/bin/env python3
"""jetdb's write commands: import, update and delete, on new files and on
copies of real Access files, read back by mdbtools (an independent reader)
and checked by `jetdb check` afterwards.

Exit status: 0 done, 2 usage error, 3 file or data error; every error is one
line on standard error naming the file, the table, the column where there is
one, and for import the input line.
"""

import json
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

JETDB = None
FIXTURES = None
DATE_FORMAT = "%Y-%m-%d %H:%M:%S"

# The kinds of values export writes and import must take back, in real files.
# (file, table) pairs whose rows hold dates, currency, bytes, doubles, GUIDs,
# Numeric, memos and OLE between them.
REAL_TABLES = [
    ("testV1997.mdb", "Table1"),
    ("testV2000.mdb", "Table1"),
    ("testV2000.mdb", "Table3"),
    ("testV2000.mdb", "Table4"),
    ("test2V1997.mdb", "MSP_PROJECTS"),
    ("test2V2000.mdb", "MSP_PROJECTS"),
    ("fixedNumericTestV2000.mdb", "test"),
]


def jetdb(*args, input=None):
    return subprocess.run([JETDB, *map(str, args)], input=input, capture_output=True, text=True)


def ok(*args, input=None):
    result = jetdb(*args, input=input)
    if result.returncode != 0:
        raise AssertionError(f"jetdb {' '.join(map(str, args))}: {result.stderr}")
    return result.stdout


def export_rows(path, table):
    return [json.loads(line) for line in ok("export", path, table).split("\n") if line]


def mdbtools_rows(path, table):
    """mdb-json's rows as sorted, comparable texts: the independent reader's view."""
    out = subprocess.run(["mdb-json", "-T", DATE_FORMAT, str(path), table], capture_output=True,
                         check=True).stdout.decode("utf-8")
    return sorted(json.dumps(json.loads(line), sort_keys=True) for line in out.split("\n") if line)


def as_condition(key, value):
    """A --where word for an exported value (VALUE reads as export writes)."""
    if value is None:
        return f"{key}=null"
    if isinstance(value, bool):
        return f"{key}={'true' if value else 'false'}"
    return f"{key}={value}"


class WriteTest(unittest.TestCase):
    def setUp(self):
        self.scratch = Path(tempfile.mkdtemp(prefix="jetdb-write-"))

    def tearDown(self):
        shutil.rmtree(self.scratch)

    def copy(self, name):
        target = self.scratch / name
        shutil.copyfile(FIXTURES / name, target)
        return target

    def create(self, name, *options):
        path = self.scratch / name
        ok("create", path, *options)
        return path

    def expect_clean(self, path):
        result = jetdb("check", path)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def expect_error(self, result, status, *words):
        self.assertEqual(result.returncode, status, result.stderr)
        self.assertEqual(result.stdout, "")
        self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
        for word in words:
            self.assertIn(str(word), result.stderr)


class RoundTrip(WriteTest):
    def test_card_tables_exported_and_imported_into_a_new_file(self):
        for version in ("--jet3", "--jet4"):
            with self.subTest(version=version):
                source = self.create(f"sample{version}.mdb", version, "--cards", "--sample")
                target = self.create(f"empty{version}.mdb", version, "--cards")
                tables = ok("tables", source).split("\n")[:-1]
                for number, table in enumerate(tables):
                    rows = ok("export", source, table)
                    # A third of the tables through a file and per-row
                    # transactions, a third through a file as one transaction
                    # (read and prepared on a thread of their own), a third
                    # through standard input as one transaction.
                    (self.scratch / "rows.jsonl").write_text(rows)
                    if number % 3 == 1:
                        ok("import", target, table, self.scratch / "rows.jsonl")
                    elif number % 3 == 2:
                        ok("import", target, table, self.scratch / "rows.jsonl", "--atomic")
                    else:
                        ok("import", target, table, "-", "--atomic", input=rows)
                    self.assertEqual(ok("export", target, table), rows, table)
                    self.assertEqual(mdbtools_rows(target, table), mdbtools_rows(source, table),
                                     table)
                self.expect_clean(target)

    def test_real_rows_deleted_one_by_one_and_imported_back(self):
        # Each row is deleted by all its short values (the --where of every
        # type), then the exported rows are imported again: mdbtools must read
        # the same rows as in the original file.
        for name, table in REAL_TABLES:
            with self.subTest(file=name, table=table):
                path = self.copy(name)
                exported = ok("export", path, table)
                rows = export_rows(path, table)
                for row in rows:
                    conditions = [as_condition(k, v) for k, v in row.items()
                                  if not (isinstance(v, str) and len(v) > 100)]
                    where = [word for condition in conditions for word in ("--where", condition)]
                    count = int(ok("delete", path, table, *where))
                    self.assertEqual(count, 1, conditions)
                self.assertEqual(export_rows(path, table), [])
                (self.scratch / "exported.jsonl").write_text(exported)
                ok("import", path, table, self.scratch / "exported.jsonl", "--atomic")
                self.assertEqual(mdbtools_rows(path, table), mdbtools_rows(FIXTURES / name, table))
                self.assertEqual(sorted(ok("export", path, table).split("\n")),
                                 sorted(exported.split("\n")))
                self.expect_clean(path)


class ImportErrors(WriteTest):
    def test_a_bad_line_is_refused_naming_line_and_column_and_leaves_the_file(self):
        good = '{"Name":"Fine","Unique":true}\n'
        cases = [
            # (lines, words the message must hold)
            ('{"Name":"x","Colour":"red"}\n', ["Colour", "line 1", "no such column"]),
            (good + '{"Name":"x","Unique":"yes"}\n', ["Unique", "line 2", "true or false"]),
            (good + '{"Name":"' + "n" * 300 + '"}\n', ["Name", "line 2"]),
            (good + good + '{"Name":"x",}\n', ["line 3", "character 13"]),
            ('{"Name":{"nested":1}}\n', ["line 1", "nested"]),
            ('["Name"]\n', ["line 1", "object"]),
            (good + '{"ID":1}\n', ["line 2", "PrimaryKey"]),
            (good + '{"Name":"a","Name":"b"}\n', ["line 2", "twice"]),
        ]
        for version in ("--jet3", "--jet4"):
            path = self.create(f"cards{version}.mdb", version, "--cards", "--sample")
            for lines, words in cases:
                with self.subTest(version=version, lines=lines[:60]):
                    before = path.read_bytes()
                    result = jetdb("import", path, "VorrsOrsk", "--atomic", input=lines)
                    self.expect_error(result, 3, path, "VorrsOrsk", "nothing was imported", *words)
                    self.assertEqual(path.read_bytes(), before)
                    # From a file the rows are read ahead: the same message.
                    (self.scratch / "lines.jsonl").write_text(lines)
                    from_file = jetdb("import", path, "VorrsOrsk", self.scratch / "lines.jsonl",
                                      "--atomic")
                    self.assertEqual(from_file.stderr,
                                     result.stderr.replace("standard input", str(self.scratch /
                                                                                 "lines.jsonl")))
                    self.assertEqual(path.read_bytes(), before)
            self.expect_clean(path)

    def test_without_atomic_the_rows_before_a_bad_line_stay(self):
        path = self.create("cards.mdb", "--cards")
        lines = '{"Name":"one"}\n\n{"Name":"two"}\n{"Name":"three","Speed":[1]}\n{"Name":"four"}\n'
        result = jetdb("import", path, "CommandsKevrin", input=lines)
        self.expect_error(result, 3, "line 4", "the 2 rows before it were imported")
        self.assertEqual([r["Name"] for r in export_rows(path, "CommandsKevrin")], ["one", "two"])
        self.expect_clean(path)

    def test_a_duplicate_primary_key_writes_nothing(self):
        path = self.copy("indexTestV2000.mdb")
        before = path.read_bytes()
        first = export_rows(path, "Table1")[0]
        result = jetdb("import", path, "Table1", input=json.dumps({"id": first["id"]}))
        self.expect_error(result, 3, "Table1", "line 1", "unique index")
        self.assertEqual(path.read_bytes(), before)

    def test_relationships_refuse_an_orphan_and_cascade_a_delete(self):
        path = self.copy("indexTestV1997.mdb")
        before = path.read_bytes()
        orphan = json.dumps({"id": 50, "otherfk1": 99})
        result = jetdb("import", path, "Table1", input=orphan)
        self.expect_error(result, 3, "line 1", "Table2Table1", "Table1", "Table2")
        self.assertEqual(path.read_bytes(), before)
        (self.scratch / "orphan.jsonl").write_text(orphan + "\n")
        result = jetdb("import", path, "Table1", self.scratch / "orphan.jsonl", "--atomic")
        self.expect_error(result, 3, "line 1", "Table2Table1", "nothing was imported")
        self.assertEqual(path.read_bytes(), before)
        # Table2Table1 cascades deletes: Table1's rows 1 and 2 go with Table2's row 1.
        self.assertEqual(ok("delete", path, "Table2", "--where", "id=1"), "1\n")
        self.assertEqual(sorted(row["id"] for row in export_rows(path, "Table1")), [0, 3])
        self.assertEqual(len(mdbtools_rows(path, "Table1")), 2)
        self.expect_clean(path)

    def test_missing_files_and_tables_are_named(self):
        path = self.create("cards.mdb", "--cards")
        self.expect_error(jetdb("import", path, "NoSuchTable", input=""), 3, "NoSuchTable")
        self.expect_error(jetdb("import", path, "VorrsOrsk", self.scratch / "none.jsonl"), 3,
                          "none.jsonl")
        self.expect_error(jetdb("import", self.scratch / "none.mdb", "VorrsOrsk", input=""), 3,
                          "none.mdb")


class UpdateAndDelete(WriteTest):
    def test_counts_and_changes_read_back_by_mdbtools(self):
        for version in ("--jet3", "--jet4"):
            with self.subTest(version=version):
                path = self.create(f"cards{version}.mdb", version, "--cards", "--sample")
                rows = export_rows(path, "VorrsOrsk")
                fast = [r for r in rows if r["Speed"] == "f"]
                self.assertTrue(fast)
                out = ok("update", path, "VorrsOrsk", "--where", "Speed=f", "Power=99",
                         "Unique=false", "CardText=null")
                self.assertEqual(out, f"{len(fast)}\n")
                changed = {r["ID"]: r for r in export_rows(path, "VorrsOrsk")}
                for row in fast:
                    self.assertEqual(changed[row["ID"]]["Power"], "99")
                    self.assertIs(changed[row["ID"]]["Unique"], False)
                    self.assertIsNone(changed[row["ID"]]["CardText"])
                self.assertEqual(ok("update", path, "VorrsOrsk", "--where", "Speed=none",
                                    "Power=1"), "0\n")

                out = ok("delete", path, "VorrsOrsk", "--where", "Power=99")
                self.assertEqual(out, f"{len(fast)}\n")
                theirs = [json.loads(r) for r in mdbtools_rows(path, "VorrsOrsk")]
                self.assertEqual(sorted(r["ID"] for r in theirs),
                                 sorted(r["ID"] for r in rows if r["Speed"] != "f"))
                self.expect_clean(path)

    def test_typed_conditions_on_a_real_file(self):
        path = self.copy("testV1997.mdb")
        rows = export_rows(path, "Table1")
        cases = [
            # a --where word for each kind of column, and the rows it matches
            ("C=" + str(rows[0]["C"]), [r for r in rows if r["C"] == rows[0]["C"]]),
            ("F=" + str(rows[0]["F"]), [r for r in rows if r["F"] == rows[0]["F"]]),
            ("G=" + str(rows[0]["G"]), [r for r in rows if r["G"] == rows[0]["G"]]),
            ("H=" + str(rows[0]["H"]), [r for r in rows if r["H"] == rows[0]["H"]]),
            ("I=true", [r for r in rows if r["I"] is True]),
            ("A=" + rows[0]["A"].upper() + "x", []),
        ]
        for condition, matching in cases:
            with self.subTest(condition=condition):
                self.assertEqual(ok("update", path, "Table1", "--where", condition, "E=7"),
                                 f"{len(matching)}\n")

    def test_a_refused_change_changes_no_row(self):
        path = self.copy("indexTestV2000.mdb")
        before = path.read_bytes()
        keys = [r["id"] for r in export_rows(path, "Table1")]
        self.assertGreaterEqual(len(keys), 2)
        cases = [
            (["update", path, "Table1", "--where", f"id={keys[0]}", f"id={keys[1]}"], 3,
             ["Table1", "unique index", "no row was changed"]),
            (["update", path, "Table1", "--where", "id=abc", "data=x"], 3, ["column 'id'", "abc"]),
            (["update", path, "Table1", "--where", "id=1", "otherfk1=2.5"], 3, ["otherfk1", "2.5"]),
            (["update", path, "Table1", "--where", "z=1", "data=x"], 3, ["column 'z'"]),
            (["update", path, "Table1", "--where", "id=1", "data"], 2, ["'data' is not COLUMN=VALUE"]),
            (["update", path, "Table1", "--where", "id=1", "data=x", "DATA=y"], 3,
             ["column 'DATA'", "given twice"]),
            (["update", path, "Table1", "data=x"], 2, ["--where"]),
            (["delete", path, "Table1"], 2, ["--where COLUMN=VALUE or --all"]),
            (["delete", path, "Table1", "--all", "--where", "id=1"], 2, ["exclude each other"]),
            (["delete", path, "Table1", "--where", "id"], 2, ["'id' is not COLUMN=VALUE"]),
        ]
        for args, status, words in cases:
            with self.subTest(args=args[3:]):
                self.expect_error(jetdb(*args), status, *words)
                self.assertEqual(path.read_bytes(), before)


if __name__ == "__main__":
    JETDB = sys.argv[1]
    FIXTURES = Path(sys.argv[2])
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=1)
