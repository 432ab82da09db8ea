"""What the kill tests share: running jetdb, killing a writer with SIGKILL
after a delay, telling whether the kill caught it inside a commit, and the
bounded loop of rounds that goes on until one kill has landed there.

A kill lands inside a commit when `jetdb check`, run on the file as the
killed writer left it, says that it rolled back (or read past) a change that
was cut off.
"""

import signal
import subprocess
import time
from collections import namedtuple

Kill = namedtuple("Kill", "caught_at_work cut_off_a_commit")


def run(*args, input=None):
    return subprocess.run(list(map(str, args)), input=input, capture_output=True, text=True)


def seconds_taken(*args, input=None):
    """Runs a command to its end: (seconds it took, its completed process)."""
    started = time.monotonic()
    done = run(*args, input=input)
    return time.monotonic() - started, done


class CommitAim:
    """Delays for killing a writer whose one commit comes at the end of its
    run. That window is a few per cent of the run (the reading and the work
    in memory before it grow most under the sanitizers), so most delays home
    in on it: a kill that came before the change took moves the aim later,
    one that came after it moves the aim earlier. The rest are spread over
    the whole run."""

    def __init__(self, rng, window):
        self.rng = rng
        self.window = window
        self.aim = 0.9 * window
        self.aimed = False

    def delay(self):
        self.aimed = self.rng.random() >= 0.3
        if not self.aimed:
            return self.rng.uniform(0.0, self.window)
        return self.aim * self.rng.uniform(0.95, 1.05)

    # What the last kill met; only aimed kills move the aim.
    def too_early(self):
        if self.aimed:
            self.aim = min(self.aim * 1.04, 2 * self.window)

    def too_late(self):
        if self.aimed:
            self.aim *= 0.96


class KillRounds:
    """Rounds of writers killed at random delays, counted.

    Iterating gives the round numbers: at least `minimum` rounds, and past
    them, up to `maximum`, until a kill has landed inside a commit and more
    than `share` of the kills caught a writer at work. That window is a small
    share of a writer's run (smallest under the sanitizers, where the work
    before a commit grows most), and how many delays fall inside the run
    swings with the machine's load, so a fixed number of rounds could miss
    either on a fast, a slow or a busy machine.
    """

    def __init__(self, jetdb, minimum, maximum, share=0.5):
        self.jetdb = jetdb
        self.minimum = minimum
        self.maximum = maximum
        self.share = share
        self.rounds = 0
        self.killed_mid_write = 0
        self.interrupted = 0

    def __iter__(self):
        while self.rounds < self.minimum or (not self.caught_enough() and
                                             self.rounds < self.maximum):
            yield self.rounds
            self.rounds += 1

    def caught_enough(self):
        return (self.interrupted > 0 and
                self.killed_mid_write > int(self.share * (self.rounds - 1)))

    def kill_after(self, args, path, delay):
        """Starts a writer of the file at `path`, kills it after `delay`
        seconds, and then checks the file as it stands. Says whether the kill
        caught the writer at work, and whether it cut a commit off."""
        writer = subprocess.Popen(list(map(str, args)), stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        time.sleep(delay)
        writer.send_signal(signal.SIGKILL)
        killed = writer.wait() == -signal.SIGKILL
        self.killed_mid_write += killed
        # The file may hold part of a change: check rolls it back and says so.
        cut_off = "cut off" in run(self.jetdb, "check", path).stdout
        self.interrupted += cut_off
        return Kill(killed, cut_off)

    def recover(self, test, path, table):
        """Opens the file for writing once, which rolls back what a killed
        writer left in its journal (an import of nothing)."""
        recovered = run(self.jetdb, "import", path, table, input="")
        test.assertEqual(recovered.returncode, 0, recovered.stderr)

    def expect_sound(self, test, path):
        checked = run(self.jetdb, "check", path)
        test.assertEqual(checked.returncode, 0,
                         f"round {self.rounds}: {checked.stdout}{checked.stderr}")

    def expect_caught_writers(self, test):
        """The delays must have caught writers at work (more than `share` of
        them), some inside a commit."""
        test.assertGreater(self.killed_mid_write, int(self.share * (self.rounds - 1)))
        test.assertGreater(self.interrupted, 0)

    def summary(self):
        return (f"{self.killed_mid_write} of {self.rounds} writers killed, "
                f"{self.interrupted} in the middle of a transaction")
