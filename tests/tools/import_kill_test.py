#!/usr/bin/env python3
"""`jetdb import` killed with SIGKILL at random moments, over and over.

Each round starts an import of numbered cards into a Jet 3 or Jet 4 file
(per-row transactions, or one --atomic transaction every third round) and
kills it after a random delay. Then the file is opened for writing once,
which rolls back what the killed writer left in its journal, and must pass
`jetdb check`; mdbtools must read it, and every card must be whole: each
field of a card is made from its number, so a torn row shows. The cards of a
round must be the first k of its batch (per row) or all or none (--atomic).
Seeded, with a bounded number of rounds.
"""

import json
import random
import re
import shutil
import sys
import tempfile
import time
import unittest
from pathlib import Path

# The shared helper is imported from the sources: leave no bytecode there.
sys.dont_write_bytecode = True
from kill_rounds import KillRounds, run

JETDB = None
SEED = 20261213
ROUNDS = 20
MAX_ROUNDS = 150
BATCH = 150
TABLE = "VorrsOrsk"


def card(number):
    # Texts of different lengths: inline, one long-value page, a chain of pages.
    length = (number * 7919) % 9000
    text = (f"card {number} " * (length // 10 + 1))[:length]
    return {"Name": f"card {number}", "DeployCost": str(number), "CardText": text,
            "Power": str(number % 97), "Structure": f"s{number}", "Unique": number % 2 == 0}


class ImportKilled(unittest.TestCase):
    def setUp(self):
        self.scratch = Path(tempfile.mkdtemp(prefix="jetdb-kill-"))

    def tearDown(self):
        shutil.rmtree(self.scratch)

    def cards_in(self, path):
        """Card number -> row, read by mdbtools; every row must be whole."""
        out = run("mdb-json", path, TABLE)
        self.assertEqual(out.returncode, 0, out.stderr)
        cards = {}
        for line in out.stdout.split("\n"):
            if not line:
                continue
            row = json.loads(line)
            number = int(re.fullmatch(r"card (\d+)", row["Name"]).group(1))
            want = card(number)
            self.assertEqual(row.get("DeployCost"), want["DeployCost"], row["Name"])
            self.assertEqual(row.get("CardText", ""), want["CardText"], row["Name"])
            self.assertEqual(row.get("Power"), want["Power"], row["Name"])
            self.assertEqual(row.get("Structure"), want["Structure"], row["Name"])
            self.assertEqual(row.get("Unique"), 1 if want["Unique"] else 0, row["Name"])
            self.assertNotIn(number, cards, "a card twice")
            cards[number] = row
        return cards

    def import_times(self, path, version, batch_file):
        """Seconds a whole batch takes to import, per row and --atomic, into a
        copy of the fresh file: the window in which the writers are killed."""
        batch_file.write_text("".join(json.dumps(card(n)) + "\n" for n in range(BATCH)))
        times = []
        for extra in ([], ["--atomic"]):
            trial = self.scratch / f"trial{version}.mdb"
            shutil.copyfile(path, trial)
            started = time.monotonic()
            done = run(JETDB, "import", trial, TABLE, batch_file, *extra)
            times.append(time.monotonic() - started)
            self.assertEqual(done.returncode, 0, done.stderr)
            trial.unlink()
        return times

    def kill_rounds(self, version):
        rng = random.Random(f"{SEED}{version}")
        path = self.scratch / f"cards{version}.mdb"
        self.assertEqual(run(JETDB, "create", path, version, "--cards").returncode, 0)
        batch_file = self.scratch / "batch.jsonl"
        per_row, atomic_time = self.import_times(path, version, batch_file)
        present = set()
        rounds = KillRounds(JETDB, ROUNDS, MAX_ROUNDS)
        for round_number in rounds:
            first = round_number * BATCH
            batch = range(first, first + BATCH)
            batch_file.write_text("".join(json.dumps(card(n)) + "\n" for n in batch))
            atomic = round_number % 3 == 2
            args = [JETDB, "import", path, TABLE, batch_file] + (["--atomic"] if atomic else [])
            # Kill within the time a whole batch takes on this machine, so the
            # writer is still at work however fast or slow the machine is.
            rounds.kill_after(args, path, rng.uniform(0.0, 0.8 * (atomic_time if atomic else per_row)))

            # The next open for writing rolls back what the killed writer left.
            rounds.recover(self, path, TABLE)
            rounds.expect_sound(self, path)

            cards = self.cards_in(path)
            self.assertTrue(present <= set(cards), f"round {round_number}: committed cards lost")
            added = sorted(set(cards) - present)
            if atomic:
                self.assertIn(added, ([], list(batch)), f"round {round_number}: half a transaction")
            else:
                self.assertEqual(added, list(batch[:len(added)]), f"round {round_number}")
            present = set(cards)
            exported = run(JETDB, "export", path, TABLE).stdout.count("\n")
            self.assertEqual(exported, len(cards))
        rounds.expect_caught_writers(self)
        print(f"{version}: {rounds.summary()}; {len(present)} cards", file=sys.stderr)

    def test_jet3(self):
        self.kill_rounds("--jet3")

    def test_jet4(self):
        self.kill_rounds("--jet4")


if __name__ == "__main__":
    JETDB = sys.argv[1]
    unittest.main(argv=sys.argv[:1] + sys.argv[2:], verbosity=1)
