#!/usr/bin/env python3
"""jetdb's command line: help, exit status and error messages.

Exit status: 0 done, 2 usage error, 3 file or data error. Every error is one
line on standard error naming the file and, where there is one, the table;
nothing goes to standard output then.
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

JETDB = None
FIXTURES = None
SOURCES = Path(__file__).resolve().parents[2]
COMPLETION = SOURCES / "tools" / "jetdb" / "jetdb.bash-completion"


def jetdb(*args, stdout=subprocess.PIPE):
    return subprocess.run([JETDB, *map(str, args)], stdout=stdout, stderr=subprocess.PIPE,
                          text=True)


class Help(unittest.TestCase):
    def test_help_goes_to_standard_output(self):
        for args in (["--help"], ["-h"], ["tables", "--help"], ["schema", "-h"],
                     ["export", "--help"], ["export", "x.mdb", "--help"]):
            with self.subTest(args=args):
                result = jetdb(*args)
                self.assertEqual(result.returncode, 0)
                self.assertIn("Usage: jetdb", result.stdout)
                self.assertEqual(result.stderr, "")

    def test_tool_help_lists_every_command(self):
        result = jetdb("--help")
        for command in ("tables", "schema", "export", "check", "create", "import", "update",
                        "delete"):
            self.assertIn(f"\n  {command} ", result.stdout)

    def test_version_is_the_projects(self):
        version = re.search(r"project\([^)]*VERSION ([0-9.]+)",
                            (SOURCES / "CMakeLists.txt").read_text()).group(1)
        result = jetdb("--version")
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, f"jetdb {version}\n", ""))
        self.assertIn(f"jetdb {version}\n", jetdb("--help").stdout)

    def test_no_command_shows_help_as_a_usage_error(self):
        result = jetdb()
        self.assertEqual(result.returncode, 2)
        self.assertIn("Usage: jetdb", result.stderr)
        self.assertEqual(result.stdout, "")


class Errors(unittest.TestCase):
    def setUp(self):
        self.scratch = Path(tempfile.mkdtemp(prefix="jetdb-cli-"))

    def tearDown(self):
        shutil.rmtree(self.scratch)

    def file_with(self, name, data):
        path = self.scratch / name
        path.write_bytes(data)
        return path

    def expect_error(self, args, status, *words):
        result = jetdb(*args)
        self.assertEqual(result.returncode, status, result.stderr)
        self.assertEqual(result.stdout, "")
        self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
        self.assertTrue(result.stderr.startswith("jetdb"), result.stderr)
        for word in words:
            self.assertIn(str(word), result.stderr)

    def test_usage_errors(self):
        fixture = FIXTURES / "testV2000.mdb"
        cases = [
            (["bogus"], "unknown command 'bogus'"),
            (["export", fixture], "missing arguments: expected FILE TABLE"),
            (["tables"], "missing arguments: expected FILE"),
            (["tables", fixture, "extra"], "unexpected argument 'extra'"),
            (["schema", fixture, "Table1", "extra"], "unexpected argument 'extra'"),
            (["tables", "--bogus", fixture], "unknown option '--bogus'"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.expect_error(args, 2, message, "--help")

    def test_file_errors_name_the_file(self):
        truncated = self.file_with("truncated.mdb", (FIXTURES / "testV1997.mdb").read_bytes()[:3000])
        cases = [
            ["tables", self.scratch / "missing.mdb"],
            ["export", self.scratch / "missing.mdb", "Table1"],
            ["tables", self.file_with("notes.mdb", b"these are not the cards you are looking for\n")],
            ["schema", self.file_with("empty.mdb", b"")],
            ["tables", truncated],
            ["export", truncated, "Table1"],
            ["tables", self.scratch],
        ]
        for args in cases:
            with self.subTest(args=args):
                self.expect_error(args, 3, args[1])

    def test_a_missing_table_is_named(self):
        fixture = FIXTURES / "testV2000.mdb"
        for command in ("export", "schema"):
            with self.subTest(command=command):
                self.expect_error([command, fixture, "NoSuchTable"], 3, fixture, "NoSuchTable")

    def test_a_failing_write_is_reported(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        with open("/dev/full", "w") as full:
            result = jetdb("export", FIXTURES / "compIndexTestV2000.mdb", "Table1", stdout=full)
        self.assertEqual(result.returncode, 3)
        self.assertIn("cannot write the output", result.stderr)


def complete(*words):
    """What bash completion offers for the last of the words typed after 'jetdb'."""
    line = " ".join(shlex.quote(w) for w in ("jetdb", *words))
    script = (f"source {shlex.quote(str(COMPLETION))}; COMP_WORDS=({line}); "
              f"COMP_CWORD={len(words)}; _jetdb {shlex.quote(JETDB)}; "
              'printf "%s\\n" "${COMPREPLY[@]}"')
    result = subprocess.run(["bash", "--norc", "-c", script], capture_output=True, text=True,
                            check=True)
    return sorted(filter(None, result.stdout.split("\n")))


class Completion(unittest.TestCase):
    def test_commands_options_files_and_table_names(self):
        fixture = str(FIXTURES / "testV2000.mdb")
        scratch = Path(tempfile.mkdtemp(prefix="jetdb-completion-"))
        self.addCleanup(shutil.rmtree, scratch)
        for name in ("a.mdb", "B.MDB", "notes.txt", "folder/"):
            (scratch / name).mkdir() if name.endswith("/") else (scratch / name).touch()
        tables = ["Table1", "Table2", "Table3", "Table4"]
        cases = [
            (["ex"], ["export"]),
            (["--v"], ["--version"]),
            (["export", f"{scratch}/"], [f"{scratch}/{n}" for n in ("B.MDB", "a.mdb", "folder")]),
            (["create", f"{scratch}/n"], [f"{scratch}/notes.txt"]),
            (["export", fixture, ""], tables),
            (["update", "--where", "a=1", fixture, "Table"], tables),
            (["schema", fixture, "table1"], []),
            (["export", fixture, "Table1", "--format", ""], ["csv", "jsonl"]),
            (["import", fixture, "Table1", f"{scratch}/no"], [f"{scratch}/notes.txt"]),
            (["export", f"{scratch}/none.mdb", ""], []),
            (["tables", fixture, ""], []),
            (["bogus", ""], []),
        ]
        for words, offered in cases:
            with self.subTest(words=words):
                self.assertEqual(complete(*words), sorted(offered))

    def test_every_command_and_option_of_the_help(self):
        commands = re.findall(r"^  ([a-z]+) ", jetdb("--help").stdout, re.MULTILINE)
        self.assertEqual(complete(""), sorted(commands + ["--help", "--version"]))
        for command in commands:
            with self.subTest(command=command):
                options = set(re.findall(r"(?<![\w-])--[a-z][a-z0-9-]*",
                                         jetdb(command, "--help").stdout))
                self.assertEqual(complete(command, "--"), sorted(options))


class Output(unittest.TestCase):
    def test_schema_shows_columns_sizes_and_indexes(self):
        result = jetdb("schema", FIXTURES / "testV2000.mdb", "Table1")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, """\
Table1
  Columns:
    A          Text (50)
    B          Text (100)
    C          Byte
    D          Integer
    E          Long Integer
    F          Double
    G          DateTime
    H          Currency
    I          Boolean
  Indexes:
    B          (B)
    PrimaryKey (A) primary key, unique, required
""")

    def test_schema_shows_the_relationships_of_either_side(self):
        result = jetdb("schema", FIXTURES / "indexTestV1997.mdb", "Table3")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stdout.endswith("""\
  Relationships:
    Table3Table1 Table1 (otherfk2) references Table3 (id), cascade updates
"""), result.stdout)

    def test_schema_without_a_table_shows_every_table(self):
        result = jetdb("schema", FIXTURES / "testV1997.mdb")
        self.assertEqual(result.returncode, 0, result.stderr)
        tables = jetdb("tables", FIXTURES / "testV1997.mdb").stdout.split("\n")[:-1]
        blocks = result.stdout.split("\n\n")
        self.assertEqual([block.split("\n")[0] for block in blocks], tables)

    def test_export_of_an_empty_table_writes_nothing(self):
        result = jetdb("export", FIXTURES / "testV2000.mdb", "Table2")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))

    def test_table_names_match_without_regard_to_case(self):
        upper = jetdb("export", FIXTURES / "testV2000.mdb", "TABLE1")
        exact = jetdb("export", FIXTURES / "testV2000.mdb", "Table1")
        self.assertEqual(upper.returncode, 0, upper.stderr)
        self.assertEqual(upper.stdout, exact.stdout)


if __name__ == "__main__":
    JETDB = sys.argv[1]
    FIXTURES = Path(sys.argv[2])
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=1)
