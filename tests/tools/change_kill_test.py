#!/usr/bin/env python3
"""`jetdb update` and `jetdb delete` killed with SIGKILL at random moments,
over and over, Jet 3 and Jet 4.

Rows are kept in groups; every row of a group carries the group's state in
a tag column ("g<group>v<version>"), and each of its changing columns is made
from that state, so a torn row shows. Each round updates one group to its
next version or deletes it (groups of one row among them), through one jetdb
process killed after a random delay within the time such a change takes on
this machine. Then the file is opened for writing once, which rolls back what
the killed writer left; it must pass `jetdb check`, mdbtools must read it,
and every row of the group must be wholly old or wholly new, all of them
alike (one process, one transaction), and for a delete all present or all
gone. Rows that are not ours stay as they were. A change the kill came too
early for is then made in full, and a deleted group imported again, so that
the rows move on every round.

Two tables: a card table made by `jetdb create --cards` (an AutoNumber
primary key, memo texts inline, on one page and in chains, text that grows
and shrinks so that rows move, Yes/No in the null mask), and a table with
text indexes in a copy of a real Access file.
"""

import json
import random
import shutil
import sys
import tempfile
import unittest
from pathlib import Path

# The shared helper is imported from the sources: leave no bytecode there.
sys.dont_write_bytecode = True
from kill_rounds import CommitAim, KillRounds, run, seconds_taken

JETDB = None
FIXTURES = None
SEED = 20261214
ROUNDS = 30
MAX_ROUNDS = 150
GROUPS = 6  # group g holds g + 1 rows: group 0 is a single row


def cards_state(group, version):
    """The changing columns of a card table row in a group's state."""
    # Memo texts stored inline, on one long-value page or in a chain of
    # pages, in turn, so that each change replaces one kind by another.
    mix = group * 7919 + version * 3217
    length = (1 + mix % 30, 100 + mix % 900, 4000 + mix % 5000)[(group + version) % 3]
    text = (f"g{group}v{version} " * (length // 6 + 1))[:length]
    return {"Structure": f"g{group}v{version}", "CardText": text, "Power": f"p{version}",
            "Speed": "s" * (1 + (group * 31 + version * 57) % 250), "Unique": version % 2 == 1}


class Table:
    """A table the rounds change: our rows are told apart by `key_column`
    (fixed per row), their group and version by the tag in `tag_column`."""

    def __init__(self, name, key_column, tag_column, state):
        self.name = name
        self.key_column = key_column
        self.tag_column = tag_column
        self.state = state

    def row(self, member, group, version):
        return {self.key_column: f"kill {member}", **self.state(group, version)}


CARDS = Table("VorrsOrsk", "Name", "Structure", cards_state)


def tag_only(tag_column):
    return lambda group, version: {tag_column: f"g{group}v{version}"}


def members(group):
    first = group * (group + 1) // 2
    return range(first, first + group + 1)


def as_mdbtools_writes(value):
    return (1 if value else 0) if isinstance(value, bool) else value


def argument(column, value):
    if isinstance(value, bool):
        return f"{column}={'true' if value else 'false'}"
    return f"{column}={value}"


class ChangesKilled(unittest.TestCase):
    def setUp(self):
        self.scratch = Path(tempfile.mkdtemp(prefix="jetdb-change-kill-"))

    def tearDown(self):
        shutil.rmtree(self.scratch)

    def rows(self, path, table):
        """(our rows by member number, the other rows), read by mdbtools."""
        out = run("mdb-json", path, table.name)
        self.assertEqual(out.returncode, 0, out.stderr)
        ours, others = {}, []
        for line in out.stdout.split("\n"):
            if not line:
                continue
            row = json.loads(line)
            key = row.get(table.key_column, "")
            if key.startswith("kill "):
                member = int(key[len("kill "):])
                self.assertNotIn(member, ours, "a row twice")
                ours[member] = row
            else:
                others.append(row)
        return ours, sorted(others, key=lambda row: json.dumps(row, sort_keys=True))

    def version_of(self, row, group):
        """The group's version the row holds, every column checked against it."""
        tag = row.get(self.table.tag_column, "")
        self.assertTrue(tag.startswith(f"g{group}v"), f"row {row} is not of group {group}")
        version = int(tag[len(f"g{group}v"):])
        for column, value in self.table.state(group, version).items():
            self.assertEqual(row.get(column), as_mdbtools_writes(value),
                             f"{column} of a row of group {group} version {version}: a torn row")
        return version

    def import_group(self, path, group, version):
        lines = "".join(json.dumps(self.table.row(m, group, version)) + "\n" for m in members(group))
        done = run(JETDB, "import", path, self.table.name, "-", "--atomic", input=lines)
        self.assertEqual(done.returncode, 0, done.stderr)

    def update_args(self, path, group, version):
        return [JETDB, "update", path, self.table.name, "--where",
                f"{self.table.tag_column}=g{group}v{version}"] + [
                    argument(c, v) for c, v in self.table.state(group, version + 1).items()]

    def delete_args(self, path, group, version):
        return [JETDB, "delete", path, self.table.name, "--where",
                f"{self.table.tag_column}=g{group}v{version}"]

    def change_times(self, path):
        """Seconds an update and a delete of the largest group take, in copies
        of the file (the median of three, as a busy machine may slow one):
        the windows in which the writers are killed."""
        trial = self.scratch / "trial.mdb"
        group = GROUPS - 1
        update_times, delete_times = [], []
        for _ in range(3):
            shutil.copyfile(path, trial)
            seconds, done = seconds_taken(*self.update_args(trial, group, 0))
            self.assertEqual(done.stdout.strip(), str(group + 1), done.stderr)
            update_times.append(seconds)
            seconds, done = seconds_taken(*self.delete_args(trial, group, 1))
            self.assertEqual(done.stdout.strip(), str(group + 1), done.stderr)
            delete_times.append(seconds)
            trial.unlink()
        return sorted(update_times)[1], sorted(delete_times)[1]

    def kill_rounds(self, path, table, seed):
        self.table = table
        for group in range(GROUPS):
            self.import_group(path, group, 0)
        _, others = self.rows(path, table)
        versions = [0] * GROUPS
        rng = random.Random(f"{SEED}{seed}")
        aims = [CommitAim(rng, window) for window in self.change_times(path)]  # update, delete
        # Aimed at the end of a run, many kills come just too late.
        rounds = KillRounds(JETDB, ROUNDS, MAX_ROUNDS, share=0.25)
        for round_number in rounds:
            group = rng.randrange(GROUPS)
            delete = rng.random() < 0.3
            old = versions[group]
            args = (self.delete_args if delete else self.update_args)(path, group, old)
            aim = aims[delete]
            kill = rounds.kill_after(args, path, aim.delay())

            rounds.recover(self, path, table.name)
            rounds.expect_sound(self, path)
            ours, now_others = self.rows(path, table)
            where = f"round {round_number}, group {group}"
            self.assertEqual(now_others, others, f"{where}: rows not ours changed")
            for other in range(GROUPS):
                if other != group:
                    self.assertEqual(
                        [self.version_of(ours.get(m, {}), other) for m in members(other)],
                        [versions[other]] * (other + 1), f"{where}: group {other} changed")
            present = [m for m in members(group) if m in ours]
            if delete:
                self.assertIn(present, ([], list(members(group))), f"{where}: half a delete")
            else:
                self.assertEqual(present, list(members(group)), f"{where}: rows lost")
            if present:
                found = [self.version_of(ours[m], group) for m in present]
                expected = [old] if delete else [old, old + 1]
                self.assertIn(found[0], expected, where)
                self.assertEqual(found, [found[0]] * len(found), f"{where}: half a transaction")
            took = present != list(members(group)) or found[0] != old
            if not kill.caught_at_work or (took and not kill.cut_off_a_commit):
                aim.too_late()
            elif not took and not kill.cut_off_a_commit:
                aim.too_early()
            if not took:
                # The kill came before the change took: make it now, so that
                # every round moves the rows on (long values rewritten and
                # freed, rows that grow and move) and the next kill meets them.
                done = run(*args)
                self.assertEqual(done.stdout.strip(), str(group + 1), f"{where}: {done.stderr}")
            versions[group] = old + 1
            if delete:
                # The group comes back as a new version, in new places.
                self.import_group(path, group, versions[group])
            exported = run(JETDB, "export", path, table.name).stdout.count("\n")
            self.assertEqual(exported, len(others) + sum(g + 1 for g in range(GROUPS)), where)
        rounds.expect_caught_writers(self)
        print(f"{path.name} {table.name}: {rounds.summary()}; versions {versions}", file=sys.stderr)

    def test_card_table(self):
        for version in ("--jet3", "--jet4"):
            with self.subTest(version):
                path = self.scratch / f"cards{version}.mdb"
                self.assertEqual(run(JETDB, "create", path, version, "--cards").returncode, 0)
                self.kill_rounds(path, CARDS, version)

    def test_real_file_with_text_indexes(self):
        # Jet 3: a text primary key and a text index. Jet 4: a text primary
        # key and a text index that leaves out nulls.
        for fixture, name, key in (("testIndexCodesV1997.mdb", "Table1", "name"),
                                   ("testIndexPropertiesV2000.mdb", "TableIgnoreNulls1", "row")):
            with self.subTest(fixture):
                path = self.scratch / fixture
                shutil.copyfile(Path(FIXTURES) / fixture, path)
                path.chmod(0o644)
                self.kill_rounds(path, Table(name, key, "data", tag_only("data")), fixture)


if __name__ == "__main__":
    JETDB, FIXTURES = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=1)
