"""What a run ended at a random moment leaves, against what it reported:
every piece it reported is whole, the first piece it did not report holds
at most a prefix of its bytes, without its end mark, and no piece after it
exists. Many small pieces make the moments between a piece's end mark and
its report line many, so that an ending falls there often."""
import os
import random
import re
import signal
import subprocess
import time

import harness

END_MARK = b"\x1a"
REPORT = re.compile(r"^Created (FOO\.(\d+)) +(\d+) bytes")
ENDINGS = {"SIGTERM": (signal.SIGTERM, -signal.SIGTERM),
           "SIGHUP": (signal.SIGHUP, -signal.SIGHUP),
           "Ctrl-Break": (signal.SIGINT, 255)}


@harness.posix_only("signals sent to the run")
class EndedRunsKeepTheirReports(harness.TempDirTest):
    def setUp(self):
        super().setUp()
        self.rng = random.Random(int(os.environ.get("VORN_ENDING_SEED", "27")))

    def pieces_on_disk(self):
        found = {}
        for p in self.dir.glob("FOO.*"):
            if p.suffix[1:].isdigit():
                found[int(p.suffix[1:])] = p
        return found

    def clear_pieces(self):
        for p in self.pieces_on_disk().values():
            p.unlink()

    def timed_run(self, args):
        """The seconds a whole run takes at least, of three, its pieces
        removed again."""
        times = []
        for _ in range(3):
            start = time.monotonic()
            r = self.vorn(args, stdin=None)
            times.append(time.monotonic() - start)
            self.assertEqual(r.rc, 0, r)
            self.clear_pieces()
        return min(times)

    def ended_run(self, args, sig, within):
        """A run sent `sig` at a random moment of its first `within`
        seconds; its exit code and transcript lines."""
        with open(self.dir / "transcript", "wb+") as out:
            proc = subprocess.Popen(harness.command(harness.VORN, args), cwd=self.dir,
                                    stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=subprocess.DEVNULL)
            try:
                time.sleep(self.rng.uniform(0, within))
                proc.send_signal(sig)
                rc = proc.wait(timeout=60)
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()
            out.seek(0)
            lines = out.read().decode("utf-8", "replace").split("\n")
        return rc, lines

    def check_outcome(self, data, size, rc, lines, sig, want_rc):
        """The pieces left against the report lines; True when the run was
        ended in the middle of its pieces. A signal that comes before the
        run answers it ends the process as it would any (-sig)."""
        self.assertIn(rc, (0, want_rc, -sig))
        reported = [m for m in map(REPORT.match, lines) if m]
        numbers = [int(m.group(2)) for m in reported]
        self.assertEqual(numbers, list(range(1, len(numbers) + 1)), lines)
        on_disk = self.pieces_on_disk()
        count = -(-len(data) // size)
        for m in reported:
            n = int(m.group(2))
            whole = data[(n - 1) * size:n * size] + END_MARK
            self.assertEqual(on_disk[n].read_bytes(), whole, f"reported piece {n}")
            self.assertEqual(int(m.group(3)), len(whole))
        first_unreported = len(numbers) + 1
        if rc == 0:
            self.assertEqual(len(numbers), count, lines)
            return False
        if first_unreported in on_disk:
            expected = data[(first_unreported - 1) * size:first_unreported * size]
            held = on_disk[first_unreported].read_bytes()
            self.assertTrue(
                expected.startswith(held),
                f"unreported piece {first_unreported} holds {len(held)} bytes, not a prefix "
                f"of its {len(expected)} without the end mark "
                f"(ends with the end mark: {held.endswith(END_MARK)})")
        later = sorted(n for n in on_disk if n > first_unreported)
        self.assertEqual(later, [], f"pieces after the first unreported {first_unreported}")
        return True

    def endings(self, data, size, threads, trials):
        (self.dir / "FOO.BAR").write_bytes(data)
        args = ["FOO.BAR", f"-s{size}", "-x", "-M32767", f"--threads={threads}"]
        within = self.timed_run(args)
        ended = 0
        names = list(ENDINGS)
        trial = 0
        # The moments are drawn from the run's own length: many runs are
        # ended in the middle, or the test would prove nothing. A run that
        # outran its moment (the machine got faster meanwhile) draws the
        # next ones earlier, and runs go on, up to three times as many, until
        # enough were ended in the middle.
        while trial < trials or (ended <= trials // 3 and trial < 3 * trials):
            name = names[trial % len(names)]
            sig, want_rc = ENDINGS[name]
            with self.subTest(threads=threads, size=size, trial=trial, ending=name):
                rc, lines = self.ended_run(args, sig, within)
                in_the_middle = self.check_outcome(data, size, rc, lines, sig, want_rc)
                ended += in_the_middle
                if not in_the_middle:
                    within *= 0.9
            self.clear_pieces()
            trial += 1
        self.assertGreater(ended, trials // 3)

    def test_small_pieces_on_one_and_eight_threads(self):
        data = self.rng.randbytes(3 << 20)
        for threads in (1, 8):
            self.endings(data, 2048, threads, 120)

    def test_pieces_of_a_mebibyte_on_eight_threads(self):
        data = self.rng.randbytes(24 << 20)
        self.endings(data, 1 << 20, 8, 60)


if __name__ == "__main__":
    harness.main()
