#!/usr/bin/env python3
"""The read side on large card tables: 10, 100,000 and 1,000,000 cards made
with `jetdb import`, each measured by read_bench (full scan against
mdb-export, mdb-json and libmdb; open and first row; each move), and then
side by side: a move and the peak memory of a scan must stay flat from 10 to
1,000,000 cards.

The tables are built with `jetdb import --atomic` (one transaction; a
million per-row fsyncs would take hours). The import's own speed is measured
on small inputs and on each size made; where its growth makes a size take
longer than --import-budget seconds, that size is laid out by the engine's
creator from the same rows instead (card_file_maker, which lays out files of
up to some tens of thousands of pages), and the report says so.

Each table made is checked before it is measured: `jetdb check` must find it
sound and mdbtools must count every row (a benchmark on a wrong file proves
nothing). --keep DIR keeps the files made.

    bench/card_table_bench.py --build build [--sizes 10,100000,1000000] [--keep DIR]
"""

import argparse
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
TABLE = "VorrsOrsk"
MOVES = ("MoveNext", "MovePrevious", "MoveFirst", "MoveLast", "MoveNextAndRead", "OpenFirstRow")


def timed(args, **kwargs):
    start = time.monotonic()
    subprocess.run(list(map(str, args)), check=True, **kwargs)
    return time.monotonic() - start


def write_rows(path, count):
    with open(path, "w") as out:
        subprocess.run([sys.executable, HERE / "card_rows.py", str(count)], stdout=out, check=True)


class Builder:
    def __init__(self, build, work, budget):
        self.jetdb = build / "bin" / "jetdb"
        self.maker = build / "bin" / "card_file_maker"
        self.work = work
        self.budget = budget
        self.exponent = None
        self.seconds_at = {}

    def new_file(self, name):
        path = self.work / name
        path.unlink(missing_ok=True)
        subprocess.run([self.jetdb, "create", path, "--cards"], check=True)
        return path

    def measure_import(self):
        """Rows per second of per-row and --atomic imports, and how the latter grows."""
        rows = self.work / "probe.jsonl"
        write_rows(rows, 300)
        seconds = timed([self.jetdb, "import", self.new_file("probe.mdb"), TABLE, rows])
        print(f"jetdb import, each row its own durable transaction: 300 rows in {seconds:.2f} s, "
              f"{300 / seconds:.0f} rows/s")
        for count in (1000, 2000):
            write_rows(rows, count)
            self.seconds_at[count] = timed(
                [self.jetdb, "import", self.new_file("probe.mdb"), TABLE, rows, "--atomic"])
            print(f"jetdb import --atomic: {count} rows in {self.seconds_at[count]:.2f} s, "
                  f"{count / self.seconds_at[count]:.0f} rows/s")
        self.exponent = max(1.0, math.log(self.seconds_at[2000] / self.seconds_at[1000], 2))
        print(f"jetdb import --atomic grows as rows^{self.exponent:.1f}")

    def projected(self, count):
        """From the largest import made so far, at the growth between the two largest."""
        small, large = sorted(self.seconds_at)[-2:]
        self.exponent = max(1.0, math.log(self.seconds_at[large] / self.seconds_at[small],
                                          large / small))
        return self.seconds_at[large] * (count / large) ** self.exponent

    def card_file(self, count):
        rows = self.work / f"cards{count}.jsonl"
        write_rows(rows, count)
        path = self.new_file(f"cards{count}.mdb")
        projected = self.projected(count)
        if projected <= self.budget:
            seconds = timed([self.jetdb, "import", path, TABLE, rows, "--atomic"])
            if count > max(self.seconds_at):
                self.seconds_at[count] = seconds
            how = f"jetdb import --atomic in {seconds:.1f} s ({count / seconds:.0f} rows/s)"
        else:
            path.unlink()
            start = time.monotonic()
            made = subprocess.run([self.maker, path, TABLE, rows], capture_output=True, text=True)
            seconds = time.monotonic() - start
            reason = (f"jetdb import --atomic would take about {projected / 3600:.1f} h "
                      f"(at its measured growth, rows^{self.exponent:.1f})")
            if made.returncode != 0:
                rows.unlink()
                print(f"{count} cards: not made: {reason}, and the creator refuses: "
                      f"{made.stderr.strip()}", flush=True)
                return None
            how = f"the creator in {seconds:.1f} s: {reason}"
        rows.unlink()
        print(f"{count} cards: {path.stat().st_size / 1e6:.1f} MB, made by {how}", flush=True)
        return path if self.verify(path, count) else None

    def verify(self, path, count):
        """The file is sound and mdbtools reads every row of the table."""
        start = time.monotonic()
        check = subprocess.run([self.jetdb, "check", path], capture_output=True, text=True)
        summary = (check.stdout.strip().splitlines() or [""])[-1]
        if check.returncode != 0:
            print(f"{count} cards: jetdb check finds faults, not measured:\n{check.stdout}"
                  f"{check.stderr}", flush=True)
            return False
        counted = subprocess.run(["mdb-count", path, TABLE], capture_output=True, text=True)
        if counted.returncode != 0 or counted.stdout.strip() != str(count):
            print(f"{count} cards: mdb-count reads {counted.stdout.strip() or counted.stderr.strip()}"
                  " rows, not measured", flush=True)
            return False
        print(f"{count} cards: jetdb check: {summary}; mdb-count: {count} rows "
              f"({time.monotonic() - start:.1f} s)", flush=True)
        return True


def seconds(entry):
    return entry["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[entry["time_unit"]]


def read_bench(build, path, out):
    subprocess.run([build / "bench" / "read_bench", f"--file={path}", f"--table={TABLE}",
                    f"--benchmark_out={out}", "--benchmark_out_format=json"], check=True)
    results = {}
    for entry in json.loads(Path(out).read_text())["benchmarks"]:
        results[entry["name"].split("/")[0]] = entry
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=Path, required=True)
    parser.add_argument("--sizes", default="10,100000,1000000")
    parser.add_argument("--keep", type=Path, help="keep the card files made in this folder")
    parser.add_argument("--import-budget", type=float,
                        default=float(os.environ.get("GF_BENCH_IMPORT_BUDGET", "10800")),
                        help="longest import, in seconds, before the creator makes the file")
    args = parser.parse_args()
    sizes = [int(s) for s in args.sizes.split(",")]

    with tempfile.TemporaryDirectory(prefix="gf-cards-", dir=args.build) as work:
        builder = Builder(args.build, Path(work), args.import_budget)
        builder.measure_import()
        measured = {}
        for count in sizes:
            path = builder.card_file(count)
            if path is None:
                continue
            measured[count] = read_bench(args.build, path, Path(work) / f"read{count}.json")
            if args.keep:
                args.keep.mkdir(parents=True, exist_ok=True)
                shutil.move(path, args.keep / path.name)
            else:
                path.unlink()
    sizes = [count for count in sizes if count in measured]
    if len(sizes) < 2:
        print("too few card tables made to compare sizes")
        return 1

    smallest, largest = sizes[0], sizes[-1]
    print(f"\nCard tables from {smallest} to {largest} cards, the largest against the smallest "
          "(target: flat, about 1x):")
    for name in MOVES:
        times = [seconds(measured[c][name]) for c in sizes]
        row = ", ".join(f"{c}: {t * 1e6:.3g} us" for c, t in zip(sizes, times))
        print(f"  {name:16} {times[-1] / times[0]:6.2f}x   ({row})")
    growth = [measured[c]["ScanEngine"].get("peak_rss_growth_KiB", float("nan")) for c in sizes]
    # A growth of a few KiB on either side is noise: the difference says more.
    print(f"  {'scan peak memory':16} {growth[-1] - growth[0]:+6.0f} KiB growth more  (" +
          ", ".join(f"{c}: {g:.0f} KiB" for c, g in zip(sizes, growth)) + ")")
    print("Full scan, how many times as fast as the peer (target: at least 3x):")
    for count in sizes:
        scan = measured[count]
        ratios = ", ".join(
            f"vs {peer[4:]} {seconds(scan[peer]) / seconds(scan['ScanEngine']):.2f}x"
            for peer in ("ScanLibmdb", "ScanMdbExport", "ScanMdbJson"))
        print(f"  {count:>8} cards: {ratios}")
    print("Open and first row, share of mdb-export's dump of the table (target: at most 2%):")
    for count in sizes:
        share = seconds(measured[count]["OpenFirstRow"]) / seconds(measured[count]["ScanMdbExport"])
        print(f"  {count:>8} cards: {share * 100:.3f}%")
    return 0


if __name__ == "__main__":
    sys.exit(main())
