"""Pieces copied by several threads at once leave what one piece at a time
leaves: the same pieces and transcript for a whole run and for one that a
full disk stops, and, for a run ended at any moment (SIGTERM, Ctrl-Break,
the Ctrl-C key), every piece before the one being copied whole, that one a
prefix of its bytes, none after it, and the report lines of those before.
The same when every piece replaces a larger file (-T). On Windows the
same for whole runs and for the endings the runner can bring: Ctrl-Break
(the console's control event for a SIGINT) and the key."""
import hashlib
import os
import resource
import signal
import subprocess
import time

import harness

MIB = 1 << 20
# The files that -T replaces in the ending tests: larger than any piece.
OLD_SIZE = 9 * MIB
OLD_END = b"OLD FILE"
THREADS = (1, 2, 8)
# Pieces of 1 to 6 MiB, and the plans that cut them.
WHOLE_RUN_SIZES = [MIB, 6 * MIB, MIB, 2 * MIB, 5 * MIB, 3 * MIB, 6 * MIB, MIB]
PLANS = [["-w", "-n#:", "-h", "-m20"], ["-s2500000", "-x"], ["-p5"],
         ["-s1500000", "-z", "--header", "-n#:"], ["-p3", "-T"]]


def pieces(directory):
    found = [p for p in directory.glob("FOO.*") if p.suffix[1:].isdigit()]
    return sorted(found, key=lambda p: int(p.suffix[1:]))


def digest(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


def marked(sizes):
    """Pieces of the given sizes, each beginning with '#:' (-w -n#:)."""
    out = bytearray()
    for n, size in enumerate(sizes):
        line = b"#:%06d " % n
        body = (b"data %d " % n) * (size // 8 + 1)
        out += (line + body)[:size]
    return bytes(out)


def type_ctrl_c(proc):
    try:
        proc.stdin.write(b"\x03")
        proc.stdin.flush()
    except BrokenPipeError:
        pass  # the run has ended already


class EndedRuns:
    """Runs and their outcome, and runs ended at a few moments after their
    first piece appears, each checked against a whole run with one thread."""

    def outcome(self, args, limit=None, replacing=0):
        """`replacing`: that many larger files in the first pieces' places."""
        for p in pieces(self.dir):
            p.unlink()
        self.put_old_pieces(replacing)
        proc = self.run_vorn(args, limit)
        return (proc.returncode, proc.stdout.decode(),
                [(p.name, p.stat().st_size, digest(p)) for p in pieces(self.dir)])

    def reference(self, args):
        """The pieces' sizes and the report lines of a whole run."""
        code, transcript, made = self.outcome([*args, "--threads=1"])
        self.assertEqual(code, 0, transcript)
        created = [l for l in transcript.splitlines() if l.startswith("Created")]
        return [size for _, size, _ in made], created

    def wait_for_removals(self, last):
        """On Windows a piece removed while open goes when its last handle
        is closed: under the runner, by the runner's server, a moment after
        the process has gone (and by its name, which the next run's piece may
        have by then). A piece that stays after a few seconds stays."""
        if harness.HOST != "windows":
            return
        deadline = time.monotonic() + 5
        while (any(int(p.suffix[1:]) > last for p in pieces(self.dir))
               and time.monotonic() < deadline):
            time.sleep(0.05)

    def put_old_pieces(self, count):
        """Files in the places of the first `count` pieces for -T to
        replace, each larger than any piece, with bytes of their own at
        both ends and a hole between."""
        for n in range(1, count + 1):
            with open(self.dir / f"FOO.{n}", "wb") as f:
                f.write(OLD_END)
                f.seek(OLD_SIZE - len(OLD_END))
                f.write(OLD_END)

    @staticmethod
    def is_old(path):
        if path.stat().st_size != OLD_SIZE:
            return False
        with open(path, "rb") as f:
            return f.read(len(OLD_END)) == OLD_END

    def end_runs(self, data, endings, blocks, replacing=False):
        """The number of runs that ended in the middle; `blocks` checks
        that no piece holds blocks past its bytes. `replacing`: every piece
        takes the place of a larger file (-T); those the run has not reached
        stay as they were, or are gone."""
        args = ["FOO.BAR", "-w", "-n#:", "-h", "-m100", *(["-T"] if replacing else [])]
        sizes, created = self.reference(args)
        starts = [sum(sizes[:k]) - k for k in range(len(sizes))]  # less the end marks
        stopped_inside = 0
        for name, (end, code) in endings.items():
            for threads in THREADS:
                for delay in (0.0, 0.02, 0.08):
                    with self.subTest(ending=name, threads=threads, delay=delay):
                        for p in pieces(self.dir):
                            p.unlink()
                        if replacing:
                            self.put_old_pieces(len(sizes))
                        proc = subprocess.Popen(
                            harness.command(harness.VORN, [*args, f"--threads={threads}"]),
                            cwd=self.dir, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
                        first = self.dir / "FOO.1"
                        while not first.exists() or (replacing and self.is_old(first)):
                            self.assertIsNone(proc.poll())
                        time.sleep(delay)
                        end(proc)
                        out, _ = proc.communicate(timeout=60)
                        lines = [l for l in out.decode(errors="replace").splitlines()
                                 if l.startswith("Created")]
                        self.wait_for_removals(len(lines) + 1)
                        made = [p for p in pieces(self.dir) if not self.is_old(p)]
                        if proc.returncode == 0:
                            self.assertEqual([p.stat().st_size for p in made], sizes)
                            continue
                        stopped_inside += 1
                        self.assertEqual(proc.returncode, code)
                        k = len(made)
                        self.assertEqual([p.name for p in made],
                                         [f"FOO.{n}" for n in range(1, k + 1)])
                        # The pieces reported are whole; one piece more, the
                        # one being copied, may be there, a prefix of its bytes.
                        self.assertIn(len(lines), (k - 1, k))
                        # A Ctrl-Break seen in the middle of a report line
                        # ends it there with ^C.
                        shown = [want[:len(got) - 2] + "^C" if got.endswith("^C") else want
                                 for got, want in zip(lines, created)]
                        self.assertEqual(lines, shown)
                        for n, p in enumerate(made):
                            body = p.read_bytes()
                            whole = sizes[n] - 1
                            # The piece being reported as the Ctrl-Break came
                            # is whole, its report line cut to ^C.
                            if n < len(lines) or len(body) == whole + 1:
                                self.assertEqual(body, data[starts[n]:starts[n] + whole] + b"\x1a")
                            else:
                                self.assertLessEqual(len(body), whole)
                                self.assertEqual(body, data[starts[n]:starts[n] + len(body)])
                            # No blocks reserved past a piece's bytes stay.
                            if blocks:
                                self.assertLessEqual(p.stat().st_blocks * 512, len(body) + 4096)
        return stopped_inside


@harness.posix_only("resource limits and signals")
class CopyThreads(EndedRuns, harness.TempDirTest):
    def run_vorn(self, args, limit=None):
        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        return subprocess.run(harness.command(harness.VORN, args), cwd=self.dir,
                              capture_output=True, timeout=120,
                              preexec_fn=limited if limit else None)

    def test_whole_runs_and_a_full_disk_leave_what_one_piece_at_a_time_leaves(self):
        # A file size limit of 4 MiB stops the run at the first piece larger
        # than that, with pieces after it begun.
        self.write("FOO.BAR", marked(WHOLE_RUN_SIZES))
        for plan in PLANS:
            largest = 0
            for limit in (None, 4 * MIB):
                results = {}
                for threads in THREADS:
                    with self.subTest(plan=plan, limit=limit, threads=threads):
                        results[threads] = self.outcome(
                            ["FOO.BAR", "-q", f"--threads={threads}", *plan], limit)
                        self.assertEqual(results[threads], results[1])
                code, transcript, made = results[1]
                # Files that -T rewrites give way to the same pieces.
                if "-T" in plan and not limit:
                    for threads in THREADS:
                        with self.subTest(plan=plan, threads=threads, replacing=True):
                            self.assertEqual(self.outcome(
                                ["FOO.BAR", "-q", f"--threads={threads}", *plan],
                                replacing=len(made)), results[1])
                if not limit:
                    largest = max(size for _, size, _ in made)
                elif largest > limit:
                    self.assertEqual(code, 1, transcript)
                    self.assertIn("Disk full writing", transcript)

    def test_a_run_ended_at_any_moment_leaves_a_prefix_of_the_pieces(self):
        data = marked([7 * MIB + 13 * n for n in range(80)])
        self.write("FOO.BAR", data)
        endings = {
            "SIGTERM": (lambda proc: proc.send_signal(signal.SIGTERM), -signal.SIGTERM),
            "Ctrl-Break": (lambda proc: proc.send_signal(signal.SIGINT), 255),
            "the Ctrl-C key": (type_ctrl_c, 1),
        }
        stopped_inside = self.end_runs(data, endings, blocks=True)
        self.assertGreater(stopped_inside, 0, "every run ended before it was stopped")

    def test_a_run_replacing_files_ended_at_any_moment_leaves_no_byte_of_theirs(self):
        # Each replaced file is rewritten from its first byte and cut after
        # the piece's first bytes: what an ending leaves is the piece's
        # bytes alone, a prefix for the one being copied.
        data = marked([7 * MIB + 13 * n for n in range(80)])
        self.write("FOO.BAR", data)
        endings = {"SIGTERM": (lambda proc: proc.send_signal(signal.SIGTERM), -signal.SIGTERM)}
        stopped_inside = self.end_runs(data, endings, blocks=True, replacing=True)
        self.assertGreater(stopped_inside, 0, "every run ended before it was stopped")


@harness.windows_only("the endings the runner brings; the POSIX tests cover the rest")
class CopyThreadsOnWindows(EndedRuns, harness.TempDirTest):
    def run_vorn(self, args, limit=None):
        return subprocess.run(harness.command(harness.VORN, args), cwd=self.dir,
                              capture_output=True, timeout=120, stdin=subprocess.DEVNULL)

    def test_whole_runs_leave_what_one_piece_at_a_time_leaves(self):
        # Each piece is copied by a thread; the transcript is compared
        # whole, the status panel's rows too.
        self.write("FOO.BAR", marked(WHOLE_RUN_SIZES))
        for plan in PLANS:
            results = {}
            for threads in THREADS:
                with self.subTest(plan=plan, threads=threads):
                    results[threads] = self.outcome(["FOO.BAR", f"--threads={threads}", *plan])
                    self.assertEqual(results[threads], results[1])
            code, transcript, made = results[1]
            self.assertEqual(code, 0, transcript)
            self.assertGreater(len(made), 2)
            self.assertIn("Created FOO.1 ", transcript)

    def test_a_run_ended_at_any_moment_leaves_a_prefix_of_the_pieces(self):
        data = marked([3 * MIB + 13 * n for n in range(40)])
        self.write("FOO.BAR", data)
        endings = {
            "Ctrl-Break": (lambda proc: proc.send_signal(signal.SIGINT), 255),
            "the Ctrl-C key": (type_ctrl_c, 1),
        }
        stopped_inside = self.end_runs(data, endings, blocks=False)
        self.assertGreater(stopped_inside, 0, "every run ended before it was stopped")


if __name__ == "__main__":
    harness.main()
