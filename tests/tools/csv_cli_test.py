#!/usr/bin/env python3
"""jetdb's CSV: `export --format csv` and `import --format csv`.

A table of CSV cases on copies of real files (quoting, line breaks in memos,
empty text against no value, each column type, and the refusals, which name
the line and the column and write nothing), then the round trip over every
table of every real file: export, import into an emptied copy of the table,
and mdbtools' mdb-export of the result the same, value by value, as of the
original. Python's csv module, an independent reader, must read our export
as the JSON Lines export's values.
"""

import csv
import io
import json
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

JETDB = None
FIXTURES = None


def jetdb(*args, input=None):
    data = input.encode("utf-8") if isinstance(input, str) else input
    result = subprocess.run([JETDB, *map(str, args)], input=data, capture_output=True)
    return result.returncode, result.stdout.decode("utf-8"), result.stderr.decode("utf-8")


def ok(*args, input=None):
    status, out, err = jetdb(*args, input=input)
    if status != 0:
        raise AssertionError(f"jetdb {' '.join(map(str, args))}: {err}")
    return out


def export_rows(path, table):
    """The JSON Lines export, numbers as the texts written."""
    return [json.loads(line, parse_float=str, parse_int=str)
            for line in ok("export", path, table).split("\n") if line]


class Scratch(unittest.TestCase):
    def setUp(self):
        self.scratch = Path(tempfile.mkdtemp(prefix="jetdb-csv-"))

    def tearDown(self):
        shutil.rmtree(self.scratch)

    def copy(self, name):
        target = self.scratch / name
        if not target.exists():
            shutil.copyfile(FIXTURES / name, target)
        return target


# (file, table, CSV input, the new row's values as the JSON Lines export shows them)
ACCEPTED = [
    ("testV2000.mdb", "Table1", 'A,B\r\n"k,1","say ""hi"""\r\n', {"A": "k,1", "B": 'say "hi"'}),
    ("testV2000.mdb", "Table1", "A,B,C\r\nk2,,\r\n", {"A": "k2", "B": None, "C": None}),
    ("testV2000.mdb", "Table1", 'A,B\r\nk3,""\r\n', {"A": "k3", "B": ""}),
    ("testV2000.mdb", "Table1", "A,B\r\nk4,null\r\n", {"A": "k4", "B": "null"}),
    ("testV2000.mdb", "Table1", "b,a\nx,k5\n", {"A": "k5", "B": "x"}),  # LF, any order and case
    ("testV2000.mdb", "Table1", "\ufeffA,I\r\nk6,true\r\n", {"A": "k6", "I": True}),
    ("testV2000.mdb", "Table1",
     "A,C,D,E,F,G,H,I\r\nk7,255,-32768,2147483647,1e-3,1981-12-12 13:14:15,-12.34,false\r\n",
     {"A": "k7", "C": "255", "D": "-32768", "E": "2147483647", "F": "0.001",
      "G": "1981-12-12 13:14:15", "H": "-12.3400", "I": False}),
    ("fixedNumericTestV2000.mdb", "test",
     'col1,col2\r\n"one\r\ntwo\nthree, ""four""",-123456789012345678\r\n',
     {"col1": 'one\r\ntwo\nthree, "four"', "col2": "-123456789012345678"}),
    ("testV2000.mdb", "Table4", "name,data\r\nn,{8E39276A-BCA8-4AC4-891E-49911D8438DD}\r\n",
     {"name": "n", "data": "{8E39276A-BCA8-4AC4-891E-49911D8438DD}"}),
    ("testIndexCodesV1997.mdb", "Table5", "data\r\n1.1\r\n", {"data": "1.1"}),
    # In a table of one column, a blank line is that column's empty field: no value.
    ("testIndexCodesV1997.mdb", "Table5", "data\r\n\r\n", {"data": None}),
    ("test2V2000.mdb", "MSP_PROJECTS", "PROJ_ID,RESERVED_BINARY_DATA\r\n99,AAEC/w==\r\n",
     {"PROJ_ID": "99", "RESERVED_BINARY_DATA": "AAEC/w=="}),
]

# (CSV input into testV2000.mdb Table1, words the one-line error must hold)
REFUSED = [
    ("A,Nope\r\nk,x\r\n", ["line 1", "column 'Nope'", "no such column"]),
    ("A,a\r\n", ["line 1", "column 'a'", "given twice"]),
    ("A,B\r\nk,x,y\r\n", ["line 2", "field 3 has no column"]),
    ("A,B,C\r\nk,x\r\n", ["line 2", "column 'C'", "ends before this column"]),
    ('A,B\r\nk,"x\r\ny\r\n', ["line 2", "column 'B'", "without its closing quote"]),
    ('A,B\r\nk,x"y\r\n', ["line 2", "column 'B'", "quote inside a field"]),
    ('A,B\r\nk,"x"y\r\n', ["line 2", "column 'B'", "after the closing quote"]),
    (b"A,B\r\nk,\xff\r\n", ["line 2", "column 'B'", "not UTF-8"]),
    ("A,C\r\nk,256\r\n", ["line 2", 'column "C"', "256"]),  # as the engine names it
    ('A,C\r\nk,""\r\n', ["line 2", "column 'C'", "a number"]),
    ("A,F\r\nk,0x10\r\n", ["line 2", "column 'F'", "a number"]),
    ("A,I\r\nk,yes\r\n", ["line 2", "column 'I'", "true or false"]),
    ("A,G\r\nk,12/12/1981\r\n", ["line 2", "column 'G'", "YYYY-MM-DD"]),
    ("A,H\r\nk,1.23456\r\n", ["line 2", 'column "H"', "1.23456"]),
    # A later row: nothing of the rows before it either (--atomic).
    ('A,B\r\nk8,ok\r\n"k9\r\n",x,y\r\n', ["line 3", "field 3 has no column"]),
    ("A\r\nk10\r\nk10\r\n", ["line 3", "unique index"]),
]


class Cases(Scratch):
    def test_fields_are_read_as_their_columns_types(self):
        for name, table, text, expected in ACCEPTED:
            with self.subTest(file=name, table=table, csv=text):
                path = self.copy(name)
                before = export_rows(path, table)
                ok("import", path, table, "--format", "csv", "--atomic", input=text)
                after = export_rows(path, table)
                self.assertEqual(len(after), len(before) + 1)
                added = next(row for row in after if row not in before)
                self.assertEqual({key: added[key] for key in expected}, expected)

    def test_export_writes_what_import_reads(self):
        # The rows above, written back: quoted only where needed, CRLF ends.
        path = self.copy("testV2000.mdb")
        for _, table, text, _ in ACCEPTED[:5]:
            ok("import", path, "Table1", "--format=csv", input=text)
        out = ok("export", path, "Table1", "--format", "csv")
        self.assertTrue(out.startswith("A,B,C,D,E,F,G,H,I\r\n"), out[:40])
        for line in ['"k,1","say ""hi""",,,,,,,false\r\n', "k2,,,,,,,,false\r\n",
                     'k3,"",,,,,,,false\r\n', "k4,null,,,,,,,false\r\n"]:
            self.assertIn(line, out)

    def test_a_bad_line_is_refused_naming_line_and_column_and_writes_nothing(self):
        path = self.copy("testV2000.mdb")
        before = path.read_bytes()
        for text, words in REFUSED:
            with self.subTest(csv=text):
                status, out, err = jetdb("import", path, "Table1", "-", "--format", "csv",
                                         "--atomic", input=text)
                self.assertEqual((status, out, err.count("\n")), (3, "", 1), err)
                for word in [str(path), "table 'Table1'", "standard input", "nothing was imported",
                             *words]:
                    self.assertIn(word, err)
                self.assertEqual(path.read_bytes(), before)

    def test_without_atomic_the_rows_before_a_refused_row_stay(self):
        path = self.copy("testV2000.mdb")
        rows = self.scratch / "rows.csv"
        rows.write_bytes(b"A,B\r\nk1,one\r\nk2,two\r\nk3,three,extra\r\nk4,four\r\n")
        status, _, err = jetdb("import", path, "Table1", rows, "--format", "csv")
        self.assertEqual(status, 3, err)
        self.assertIn("rows.csv line 4", err)
        self.assertIn("the 2 rows before it were imported", err)
        keys = [row["A"] for row in export_rows(path, "Table1")]
        self.assertEqual([k for k in keys if k.startswith("k")], ["k1", "k2"])

    def test_an_unknown_format_is_a_usage_error(self):
        path = self.copy("testV2000.mdb")
        for command in (["export", path, "Table1"], ["import", path, "Table1"]):
            status, out, err = jetdb(*command, "--format", "xml", input="")
            self.assertEqual((status, out), (2, ""))
            self.assertIn("unknown format 'xml': use jsonl or csv", err)


def rows_of(text):
    """CSV records, as Python's csv module reads them."""
    return list(csv.reader(io.StringIO(text, newline="")))


def field_of(value):
    """A JSON Lines export value as the CSV export writes it (quotes aside)."""
    if value is None:
        return ""
    if isinstance(value, bool):
        return "true" if value else "false"
    return value


def mdb_export(path, table):
    """mdbtools' view of the table: its records, sorted, so that the order of rows is aside."""
    out = subprocess.run(["mdb-export", "-D", "%Y-%m-%d %H:%M:%S", "-b", "hex", str(path), table],
                         capture_output=True, check=True).stdout.decode("utf-8")
    records = rows_of(out)
    return records[0], sorted(records[1:])


class RoundTrip(Scratch):
    def test_every_table_of_every_real_file(self):
        files = sorted(FIXTURES.glob("*.mdb"))
        self.assertTrue(files)
        tables = 0
        for source in files:
            for table in ok("tables", source).split("\n")[:-1]:
                with self.subTest(file=source.name, table=table):
                    tables += 1
                    exported = ok("export", source, table, "--format", "csv")
                    rows = export_rows(source, table)
                    # An independent reader sees the JSON Lines export's values.
                    records = rows_of(exported)
                    self.assertEqual(records[0], list(rows[0]) if rows else records[0])
                    self.assertEqual(records[1:], [[field_of(v) for v in row.values()]
                                                   for row in rows])

                    path = self.scratch / source.name
                    shutil.copyfile(source, path)
                    status, out, err = jetdb("delete", path, table, "--all")
                    if "refuses to delete" in err:
                        # Rows of another table refer to these, and the
                        # relationship does not cascade: nothing goes.
                        self.assertEqual(path.read_bytes(), source.read_bytes())
                        path.unlink()
                        continue
                    self.assertEqual(status, 0, err)
                    self.assertEqual(out, f"{len(rows)}\n")
                    # From a file, so the rows are read and prepared ahead.
                    (self.scratch / "exported.csv").write_text(exported)
                    ok("import", path, table, self.scratch / "exported.csv", "--format", "csv",
                       "--atomic")
                    self.assertEqual(mdb_export(path, table), mdb_export(source, table))
                    self.assertEqual(sorted(rows_of(ok("export", path, table, "--format", "csv"))),
                                     sorted(records))
                    path.unlink()
        print(f"round trip of {tables} tables", file=sys.stderr)


if __name__ == "__main__":
    JETDB = sys.argv[1]
    FIXTURES = Path(sys.argv[2])
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=1)
