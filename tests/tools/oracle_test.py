#!/usr/bin/env python3
"""jetdb against mdbtools, an independent reader, on every real Access file.

For every .mdb in the fixtures folder: `jetdb tables` must list what
`mdb-tables -1` lists, every row that `jetdb export` writes must carry the
columns that `mdb-schema` lists, in that order, and equal, value by value,
what `mdb-json -T '%Y-%m-%d %H:%M:%S'` writes. The two differ in form, not in
content, and are compared through this mapping:

  type            jetdb export                     mdb-json
  Yes/No          true / false                     1 / 0
  no value        null                             the key left out
  Single          shortest decimal                 8 significant digits
  Double          shortest decimal                 16 significant digits
  Currency        exact, four decimals             four decimals
  Binary, OLE     base64 string                    {"$binary": base64, ...}
  Replication ID  "{8-4-4-4-12}"                   {"$binary": base64 of the text}
                                                   (mdbtools drops the fourth hyphen)

Where the file's bytes show that mdbtools is wrong, the file wins: KNOWN_FAULTS
and KNOWN_ORDER_FAULTS name each such difference and why. Each fault says how
many values it covers; a count that changes fails the test, so the list stays
true and cannot hide a new difference.
"""

import argparse
import base64
import collections
import decimal
import json
import re
import struct
import subprocess
import sys
from pathlib import Path

DATE_FORMAT = "%Y-%m-%d %H:%M:%S"

UNDEFINED_IN_1252 = "\x81\x8d\x8f\x90\x9d"

Fault = collections.namedtuple("Fault", "name why values matches")

# Values where mdbtools is wrong and the file's bytes are right. `matches`
# recognises the difference from (column type, jetdb's value, mdb-json's value).
KNOWN_FAULTS = [
    Fault(
        name="bytes that code page 1252 leaves undefined",
        why="Jet 3 keeps text as one byte a character in the file's code page (1252). "
            "testIndexCodesV1997 stores every byte value, 0x81, 0x8D, 0x8F, 0x90 and 0x9D "
            "among them, which 1252 leaves undefined; they are kept as U+0081 ... U+009D "
            "(the same bytes in Latin-1), while mdbtools writes '?' and loses them.",
        values=20,
        matches=lambda kind, ours, theirs: (
            kind in ("Text", "Memo/Hyperlink") and isinstance(ours, str)
            and any(c in ours for c in UNDEFINED_IN_1252)
            and re.sub(f"[{UNDEFINED_IN_1252}]", "?", ours) == theirs),
    ),
    Fault(
        name="dates before 1899-12-30",
        why="A date is a double counting days from 1899-12-30; before that day the whole "
            "part counts back and the fraction is still the time of day. testIndexCodesV1997 "
            "Table6 holds -1.1, -23, -34534, -84533 and -94.43003472 (1899-12-29 02:24:00, "
            "1899-12-07, 1805-06-12, 1668-07-20, 1899-09-27 10:19:15); mdbtools writes "
            "every one of them as '1900-01-00 00:00:00', a day that does not exist.",
        values=10,
        matches=lambda kind, ours, theirs: (
            kind == "DateTime" and theirs == "1900-01-00 00:00:00"
            and isinstance(ours, str) and ours < "1899-12-30"),
    ),
]

# Where mdbtools lists tables (table None) or rows in another order than the
# file stores them, with the same names and values. A row that grew too big for
# its page was moved by Access: its slot keeps a pointer to the moved data
# (flag 0x4000), and indexes keep pointing at that slot. jetdb reads the row at
# its slot; mdbtools skips the slot and lists the moved data (flag 0x8000) on
# the page it was moved to, out of place.
OVERFLOW_ORDER = "rows moved to another page are listed by mdbtools where they lie"
KNOWN_ORDER_FAULTS = {
    ("testIndexCodesV1997.mdb", None): OVERFLOW_ORDER + " (4 catalog rows)",
    ("overflowTestV2000.mdb", "Table1"): OVERFLOW_ORDER + " (2 rows)",
}


def run(command):
    result = subprocess.run(command, capture_output=True)
    if result.returncode != 0:
        raise RuntimeError(
            f"{' '.join(map(str, command))} failed with status {result.returncode}: "
            + result.stderr.decode("utf-8", "replace").strip())
    return result.stdout.decode("utf-8")


def lines(text):
    # Only "\n" ends a line: str.splitlines() would also split at U+0085 or
    # U+2028, which names and JSON strings may hold as they are.
    parts = text.split("\n")
    return parts[:-1] if parts[-1] == "" else parts


def json_lines(text, source):
    rows = []
    for number, line in enumerate(lines(text), 1):
        try:
            rows.append(json.loads(line, parse_float=decimal.Decimal))
        except json.JSONDecodeError as error:
            raise RuntimeError(f"{source} line {number} is no JSON ({error}): {line[:200]!r}")
    return rows


def column_types(mdb_file, table):
    """Column name -> mdbtools' type name, in mdb-schema's order."""
    schema = run(["mdb-schema", "-T", table, "--no-not-null", "--no-indexes",
                  "--no-relations", str(mdb_file)])
    types = {}
    for match in re.finditer(r"^\t\[(.*)\]\t+([A-Za-z/ ]+?)\s*(\([0-9, ]*\))?,?\s*$", schema,
                             re.MULTILINE):
        types[match.group(1)] = match.group(2).strip()
    return types


def as_single(value):
    """The 32-bit float a decimal stands for (its shortest text reads back to it)."""
    return struct.unpack("<f", struct.pack("<f", float(value)))[0]


def mdbtools_form(kind, ours):
    """jetdb's value as mdb-json writes it (None: mdb-json leaves the key out)."""
    if ours is None:
        return None
    if kind == "Boolean":
        return 1 if ours else 0
    if kind == "Single":
        return decimal.Decimal("%.8g" % as_single(ours))
    if kind == "Double":
        return decimal.Decimal("%.16g" % float(ours))
    if kind in ("OLE", "Binary"):
        return base64.b64decode(ours, validate=True)
    if kind == "Replication ID":
        return ours[:24] + ours[25:]
    return ours


def plain_form(kind, theirs):
    """mdb-json's value with its binary wrapping taken off."""
    if isinstance(theirs, dict) and "$binary" in theirs:
        raw = base64.b64decode(theirs["$binary"])
        return raw.decode("ascii") if kind == "Replication ID" else raw
    return theirs


def same(a, b):
    """Equal values of the same kind; numbers compare by value (1 == 1.0000)."""
    numbers = (int, decimal.Decimal)
    if isinstance(a, numbers) and isinstance(b, numbers):
        return not isinstance(a, bool) and not isinstance(b, bool) and \
            decimal.Decimal(a) == decimal.Decimal(b)
    return type(a) is type(b) and a == b


def pair_up(ours, theirs, equal):
    """For each of our items, the index of an equal unused item of theirs; None if one lacks."""
    unused = list(range(len(theirs)))
    order = []
    for item in ours:
        match = next((k for k in unused if equal(item, theirs[k])), None)
        if match is None:
            return None
        unused.remove(match)
        order.append(match)
    return order


class Comparison:
    def __init__(self, jetdb):
        self.jetdb = jetdb
        self.failures = []
        self.fault_counts = collections.Counter()
        self.order_faults_seen = set()
        self.counts = collections.Counter()

    def fail(self, where, message):
        self.failures.append(f"{where}: {message}")

    def in_order(self, key, ours, theirs, equal):
        """`theirs` rearranged to our order where mdbtools is known to differ in order."""
        if key not in KNOWN_ORDER_FAULTS or len(ours) != len(theirs):
            return theirs
        order = pair_up(ours, theirs, equal)
        if order is None:
            return theirs  # not a mere reordering: the comparison shows what differs
        if order != sorted(order):
            self.order_faults_seen.add(key)
        return [theirs[k] for k in order]

    def compare_file(self, mdb_file):
        self.counts["files"] += 1
        ours = lines(run([self.jetdb, "tables", mdb_file]))
        theirs = lines(run(["mdb-tables", "-1", mdb_file]))
        theirs = self.in_order((mdb_file.name, None), ours, theirs, lambda a, b: a == b)
        if ours != theirs:
            self.fail(mdb_file.name, f"tables {ours} != mdb-tables {theirs}")
        for table in ours:
            if table not in theirs:
                continue
            try:
                self.compare_table(mdb_file, table)
            except RuntimeError as error:
                self.fail(f"{mdb_file.name} {table}", str(error))

    def compare_table(self, mdb_file, table):
        self.counts["tables"] += 1
        where = f"{mdb_file.name} {table}"
        types = column_types(mdb_file, table)
        ours = json_lines(run([self.jetdb, "export", mdb_file, table]), "jetdb export")
        theirs = json_lines(run(["mdb-json", "-T", DATE_FORMAT, mdb_file, table]), "mdb-json")
        self.counts["rows"] += len(ours)
        if len(ours) != len(theirs):
            self.fail(where, f"{len(ours)} rows, mdb-json has {len(theirs)}")
            return
        for row in ours:
            if list(row) != list(types):
                self.fail(where, f"keys {list(row)} != mdb-schema's columns {list(types)}")
                return

        expected = [{k: mdbtools_form(types[k], v) for k, v in row.items()} for row in ours]
        expected = [{k: v for k, v in row.items() if v is not None} for row in expected]
        theirs = [{k: plain_form(types.get(k), v) for k, v in row.items()} for row in theirs]
        theirs = self.in_order((mdb_file.name, table), expected, theirs,
                               lambda want, got: self.rows_equal(types, want, got))
        for i, (want, got) in enumerate(zip(expected, theirs)):
            self.compare_row(f"{where} row {i}", types, want, got)

    @staticmethod
    def known_fault(kind, ours, theirs):
        return next((f for f in KNOWN_FAULTS if f.matches(kind, ours, theirs)), None)

    def rows_equal(self, types, want, got):
        return list(want) == list(got) and all(
            same(want[k], got[k]) or self.known_fault(types[k], want[k], got[k]) for k in want)

    def compare_row(self, where, types, want, got):
        if list(want) != list(got):
            self.fail(where, f"columns with a value {list(want)} != mdb-json's {list(got)}")
            return
        for column, value in want.items():
            self.counts["values"] += 1
            if same(value, got[column]):
                continue
            fault = self.known_fault(types[column], value, got[column])
            if fault is not None:
                self.fault_counts[fault.name] += 1
                continue
            self.fail(f"{where} column {column}", f"jetdb {value!r} != mdb-json {got[column]!r}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--jetdb", required=True, help="the jetdb program")
    parser.add_argument("--fixtures", required=True, type=Path, help="folder of .mdb files")
    args = parser.parse_args()

    files = sorted(args.fixtures.glob("*.mdb"))
    if not files:
        print(f"no .mdb files in {args.fixtures}", file=sys.stderr)
        return 1
    comparison = Comparison(args.jetdb)
    for mdb_file in files:
        try:
            comparison.compare_file(mdb_file)
        except RuntimeError as error:
            comparison.fail(mdb_file.name, str(error))

    for fault in KNOWN_FAULTS:
        seen = comparison.fault_counts[fault.name]
        if seen != fault.values:
            comparison.fail("known fault", f"'{fault.name}' covers {seen} values, "
                            f"{fault.values} expected: check the difference and update the list")
    for key in KNOWN_ORDER_FAULTS:
        if key not in comparison.order_faults_seen:
            comparison.fail(" ".join(filter(None, key)), "mdbtools' order is now the same: "
                            "remove it from KNOWN_ORDER_FAULTS")

    counts = comparison.counts
    print(f"compared {counts['files']} files, {counts['tables']} tables, {counts['rows']} rows, "
          f"{counts['values']} values")
    for fault in KNOWN_FAULTS:
        print(f"mdbtools is wrong in {comparison.fault_counts[fault.name]} values: {fault.name}")
    for key, why in KNOWN_ORDER_FAULTS.items():
        print(f"mdbtools' order differs in {' '.join(filter(None, key))}: {why}")
    for failure in comparison.failures[:200]:
        print("FAIL", failure)
    if len(comparison.failures) > 200:
        print(f"... and {len(comparison.failures) - 200} more")
    return 1 if comparison.failures else 0


if __name__ == "__main__":
    sys.exit(main())
