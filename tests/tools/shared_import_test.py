#!/usr/bin/env python3
"""Two `jetdb import` processes writing one file at once, Jet 3 and Jet 4.

Each imports its own numbered cards, one transaction per row, while the other
does the same; both must succeed, every card of both must be in the file and
whole (each field is made from its number, so a torn row shows), `jetdb check`
must find the file sound, and the lock file must be gone once both are done.
"""

import json
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

JETDB = None
TABLE = "VorrsOrsk"
PER_WRITER = 120


def card(number):
    text = (f"card {number} " * (number % 400 + 1))
    return {"Name": f"card {number}", "DeployCost": str(number), "CardText": text,
            "Power": str(number % 97), "Structure": f"s{number}"}


def run(*args):
    return subprocess.run(list(map(str, args)), capture_output=True, text=True)


class SharedImport(unittest.TestCase):
    def setUp(self):
        self.scratch = Path(tempfile.mkdtemp(prefix="jetdb-shared-"))

    def tearDown(self):
        shutil.rmtree(self.scratch)

    def import_at_once(self, version):
        path = self.scratch / "1.mdb"
        created = run(JETDB, "create", path, version, "--cards")
        self.assertEqual(created.returncode, 0, created.stderr)
        batches = []
        for writer in range(2):
            numbers = range(writer * 10000, writer * 10000 + PER_WRITER)
            batch = self.scratch / f"batch{writer}.jsonl"
            batch.write_text("".join(json.dumps(card(n)) + "\n" for n in numbers))
            batches.append(batch)
        writers = [subprocess.Popen([JETDB, "import", str(path), TABLE, str(batch)],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
                   for batch in batches]
        for writer in writers:
            _, errors = writer.communicate()
            self.assertEqual(writer.returncode, 0, errors)

        out = run("mdb-json", path, TABLE)
        self.assertEqual(out.returncode, 0, out.stderr)
        found = set()
        for line in out.stdout.split("\n"):
            if not line:
                continue
            row = json.loads(line)
            number = int(re.fullmatch(r"card (\d+)", row["Name"]).group(1))
            want = card(number)
            self.assertEqual(row.get("CardText"), want["CardText"], row["Name"])
            self.assertEqual(row.get("Structure"), want["Structure"], row["Name"])
            self.assertNotIn(number, found, "a card twice")
            found.add(number)
        expected = {w * 10000 + i for w in range(2) for i in range(PER_WRITER)}
        self.assertEqual(found, expected)

        checked = run(JETDB, "check", path)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertFalse((self.scratch / "1.ldb").exists(), "the last user removes the lock file")

    def test_jet3(self):
        self.import_at_once("--jet3")

    def test_jet4(self):
        self.import_at_once("--jet4")


if __name__ == "__main__":
    JETDB = sys.argv[1]
    unittest.main(argv=sys.argv[:1] + sys.argv[2:], verbosity=1)
