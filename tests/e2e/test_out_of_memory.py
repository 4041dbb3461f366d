"""Runs under an address-space limit too small for them: from the least
space the dynamic loader needs, in 16 KiB steps, up to where each run
succeeds, and in coarser steps where copy and hash threads start or fail to.
Each run either succeeds with its pieces right, or ends with "Runtime error
203 at PLACE." and exit code 203, or never starts because the loader cannot
map the program (or, for a hash, the hash's library); never with a signal."""
import concurrent.futures
import multiprocessing
import os
import pathlib
import re
import resource
import subprocess
import tempfile
import unittest

import harness

KIB = 1 << 10
MIB = 1 << 20
STEP = 16 * KIB
# Where the run is taken to be out of the window: this many successes in a row.
SUCCESSES_PAST = 4
# The threaded runs are tried up to this much above the loader's edge, where
# every copy and hash thread has room for its stack and its buffer.
THREADS_SPAN = 160 * MIB
THREADS_STEP = 512 * KIB

RUNTIME_ERROR = re.compile(rb"\ARuntime error 203 at [A-Za-z]\w*\.\n\Z")


def text(lines, width):
    return b"".join(b"%06d " % n + b"." * width + b"\r\n" for n in range(lines))


SMALL = text(3000, 90)  # about 300 KB
MIDDLE = text(12000, 190)  # about 2.4 MB


def limited(limit):
    return lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit))


def start(program, args, cwd, limit=None, stdin=None):
    """Runs program in cwd under the limit; stdin, when given, reaches it
    through a pipe (a stream input)."""
    proc = subprocess.run(harness.command(program, args), cwd=cwd, capture_output=True,
                          input=stdin, stdin=None if stdin is not None else subprocess.DEVNULL,
                          timeout=60, preexec_fn=limited(limit) if limit else None)
    return proc


def files(directory):
    """Every file below directory, by its relative name, with its bytes."""
    return {str(p.relative_to(directory)): p.read_bytes()
            for p in sorted(pathlib.Path(directory).rglob("*")) if p.is_file()}


class Case:
    """One representative run: its program, arguments, standard input (bytes
    through a pipe, or None), and the files it finds in its directory."""

    def __init__(self, label, program, args, given, stdin=None, hashes=False):
        self.label, self.program, self.args = label, program, args
        self.given, self.stdin, self.hashes = given, stdin, hashes

    def run(self, limit=None):
        """The run's end and the files it made. The files it finds are links
        to given ones, which it only reads."""
        with tempfile.TemporaryDirectory(prefix="vorn-oom-") as where:
            for name, path in self.given.items():
                os.link(path, pathlib.Path(where) / name)
            proc = start(self.program, self.args, where, limit, self.stdin)
            made = {k: v for k, v in files(where).items() if k not in self.given}
        return proc, made


def loader_failed(proc):
    """The dynamic loader could not map the program (it never ran): the
    loader's own exit code, nothing on standard output, no line of vorn's."""
    return proc.returncode == 127 and not proc.stdout and b"Runtime error" not in proc.stderr


def loader_edge(program):
    """The least limit, to STEP, at which the program runs at all: the first
    limit above the loader's failures (below those the kernel cannot even
    start it)."""
    limit, seen_loader = 1 * MIB, False
    while True:
        proc = start(program, ["--version"], None, limit)
        if loader_failed(proc):
            seen_loader = True
        elif seen_loader:
            break
        limit += 64 * KIB
        assert limit < 256 * MIB, "the loader fails at every limit"
    while limit > STEP and loader_failed(start(program, ["--version"], None, limit - STEP)) is False:
        limit -= STEP
    return limit


@unittest.skipIf(harness.HOST != "posix", "POSIX only: an address-space limit of the host")
class OutOfMemoryTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if harness.sanitized():
            raise unittest.SkipTest("a sanitized build cannot start under an address-space limit")
        cls.edges = {p: loader_edge(p) for p in (harness.VORN, harness.CRLINES)}
        # Processes, not threads: a start under a limit holds the interpreter
        # until the program is started. Half the cores, to leave the other
        # tests that run beside this one theirs.
        cls.pool = concurrent.futures.ProcessPoolExecutor(
            max_workers=max(2, (os.cpu_count() or 2) // 2),
            mp_context=multiprocessing.get_context("fork"))
        cls._given = tempfile.TemporaryDirectory(prefix="vorn-oom-")
        given = pathlib.Path(cls._given.name)
        (given / "small").mkdir()
        (given / "small" / "FOO.BAR").write_bytes(SMALL)
        (given / "middle").mkdir()
        (given / "middle" / "FOO.BAR").write_bytes(MIDDLE)
        # The manifest the verify and join runs read, with its pieces.
        (given / "parts").mkdir()
        os.link(given / "middle" / "FOO.BAR", given / "parts" / "FOO.BAR")
        made = start(harness.VORN, ["FOO.BAR", "-p4", "--manifest", "-q"], given / "parts")
        assert made.returncode == 0, made
        os.unlink(given / "parts" / "FOO.BAR")
        cls.given = {name: {p.name: p for p in (given / name).iterdir()}
                     for name in ("small", "middle", "parts")}

    @classmethod
    def tearDownClass(cls):
        cls.pool.shutdown()
        cls._given.cleanup()

    def cases(self):
        vorn, crlines = harness.VORN, harness.CRLINES
        small, middle, parts = self.given["small"], self.given["middle"], self.given["parts"]
        return [
            Case("-p3", vorn, ["FOO.BAR", "-p3"], small),
            Case("--threads=8", vorn, ["FOO.BAR", "-p9", "-q", "--threads=8"], middle),
            Case("--manifest", vorn, ["FOO.BAR", "-p9", "-q", "--threads=8", "--manifest"],
                 middle, hashes=True),
            Case("--verify", vorn, ["--verify", "FOO.sha256"], parts, hashes=True),
            Case("--join", vorn, ["--join", "FOO.sha256", "-Ojoined"], parts, hashes=True),
            Case("--header", vorn, ["FOO.BAR", "-p3", "-q", "--header=2"], small),
            Case("a stream", vorn, ["/dev/stdin", "-s100000", "-q"], {}, stdin=SMALL),
            Case("crlines", crlines, ["-"], {}, stdin=SMALL),
        ]

    def judge(self, case, limit, proc, made, expected):
        """What is wrong with one run's end, or None."""
        rc, out, err = proc.returncode, proc.stdout, proc.stderr
        if rc == 0:
            if made != expected[1] or (case.label in ("--verify", "crlines")
                                       and out != expected[0].stdout):
                return "exit 0 without the right result"
            return None
        if rc == 203:
            return None if RUNTIME_ERROR.match(err) else f"exit 203 with {err!r}"
        if loader_failed(proc):
            return None
        # The hash's library is loaded only when a hash is made, before any
        # piece: one the loader cannot map is said so, and nothing is made.
        if case.hashes and rc == 1 and b"which cannot be loaded" in out and not made:
            return None
        return f"exit {rc}: {out[-200:]!r} {err[-200:]!r}"

    def sweep(self, case, limits, expected, faults):
        """Runs the case at each limit, side by side; the limits at which it
        succeeded."""
        succeeded = []
        runs = {limit: self.pool.submit(case.run, limit) for limit in limits}
        for limit, run in runs.items():
            proc, made = run.result()
            fault = self.judge(case, limit, proc, made, expected)
            if fault:
                faults.append(f"{case.label} under {limit // KIB} KiB: {fault}")
            succeeded.append(proc.returncode == 0)
        return succeeded

    def test_every_limit_through_the_window_ends_the_run_cleanly(self):
        faults = []
        for case in self.cases():
            expected = case.run()
            self.assertEqual(expected[0].returncode, 0, (case.label, expected[0]))
            edge = self.edges[case.program]
            limit, in_a_row = edge - 4 * STEP, 0
            # Batches of limits side by side, until the run succeeds at a few
            # limits in a row.
            while in_a_row < SUCCESSES_PAST:
                batch = [limit + k * STEP for k in range(32)]
                for ok in self.sweep(case, batch, expected, faults):
                    in_a_row = in_a_row + 1 if ok else 0
                    if in_a_row >= SUCCESSES_PAST:
                        break
                limit = batch[-1] + STEP
                self.assertLess(limit, edge + 64 * MIB, f"{case.label} never succeeds")
            if case.label in ("--threads=8", "--manifest", "--verify", "--join"):
                self.sweep(case, range(limit, edge + THREADS_SPAN, THREADS_STEP), expected,
                           faults)
        self.assertEqual(faults, [])


if __name__ == "__main__":
    harness.main()
