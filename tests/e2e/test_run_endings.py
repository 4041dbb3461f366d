"""How a copy ends when it does not end normally: an input cut at a piece's
end, a run ended by a signal or a key in the middle of a piece, a search
that writes millions of diagnostic lines, and a heap too small for the run.
Each leaves the pieces it wrote as they are, and nothing more."""
import os
import pathlib
import resource
import signal
import subprocess
import tempfile
import time

import harness

MIB = 1 << 20


def pieces(directory):
    """The pieces in number order."""
    found = [p for p in directory.glob("FOO.*") if p.suffix[1:].isdigit()]
    return sorted(found, key=lambda p: int(p.suffix[1:]))


def allocated(path):
    return path.stat().st_blocks * 512


# Data the copy takes a good part of a second to move: a copy of data, not
# of a hole, reserves the piece's blocks ahead of its bytes.
LONG_DATA = 1 << 30


def dense(path, size):
    """A file of size bytes of data, without a hole: its copy reserves
    the piece's blocks ahead."""
    block = b"x" * MIB
    with open(path, "wb") as f:
        for _ in range(size // MIB):
            f.write(block)


# The first bytes of a piece the copy reads before it creates the piece.
PAGE = 4096


def stop_whole(proc):
    """Stops the process and waits until every thread of it is stopped: a
    signal is sent at once, but a thread in the middle of a call (creating
    a piece, say) finishes it first."""
    proc.send_signal(signal.SIGSTOP)
    deadline = time.monotonic() + 10
    tasks = pathlib.Path(f"/proc/{proc.pid}/task")
    while time.monotonic() < deadline:
        states = []
        for task in tasks.iterdir():
            try:
                states.append((task / "stat").read_text().rsplit(")", 1)[1].split()[0])
            except (FileNotFoundError, ProcessLookupError):
                pass
        if states and all(state in "tT" for state in states):
            return
        time.sleep(0.002)
    raise AssertionError("the run did not stop")


def sparse(path, size):
    with open(path, "wb") as f:
        f.truncate(size)


@harness.posix_only("job control signals, the host's block counts and resource limits")
class RunEndings(harness.TempDirTest):
    def start(self, args, stdin=subprocess.DEVNULL):
        return subprocess.Popen(harness.command(harness.VORN, args), cwd=self.dir, stdin=stdin,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def wait_for_bytes(self, proc, piece):
        deadline = time.monotonic() + 30
        while not (piece.exists() and piece.stat().st_size > 0):
            self.assertIsNone(proc.poll(), "the run ended before it began to copy")
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.005)

    def finish(self, proc):
        try:
            return proc.communicate(timeout=60)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()

    def test_an_input_cut_at_a_pieces_end_gets_no_piece_after_it(self):
        size, count = 256 << 30, 24
        for end_marks, threads in [(True, 1), (False, 1), (True, 4), (False, 4)]:
            with self.subTest(end_marks=end_marks, threads=threads):
                for p in self.dir.iterdir():
                    p.unlink()
                sparse(self.dir / "FOO.BAR", size * count)
                args = ["FOO.BAR", f"-s{size}", "-x", f"--threads={threads}"]
                proc = self.start(args + ([] if end_marks else ["-z"]))
                self.wait_for_bytes(proc, self.dir / "FOO.2")
                stop_whole(proc)
                # Stopped in the middle of the pieces being copied, whose
                # ends and the ends of those after them are already
                # decided: the input ends at the last of them.
                kept = len(pieces(self.dir))
                os.truncate(self.dir / "FOO.BAR", kept * size)
                proc.send_signal(signal.SIGCONT)
                out, _ = self.finish(proc)
                transcript = out.decode().splitlines()
                self.assertEqual(proc.returncode, 30, transcript[-6:])
                self.assertEqual(transcript[-1], "Read fault")
                self.assertTrue(transcript[-3].startswith("Total"), transcript[-6:])
                made = pieces(self.dir)
                # The run may have been stopped between reading the next
                # piece's first page and creating it: that piece holds the
                # page read before the cut, and nothing after it.
                extra = len(made) - kept
                self.assertIn(extra, (0, 1), transcript[-6:])
                self.assertEqual([p.stat().st_size for p in made],
                                 [size + end_marks] * kept + [PAGE + end_marks] * extra)
                self.assertEqual(len([l for l in transcript if l.startswith("Created")]),
                                 len(made))

    def test_an_ending_in_a_copy_leaves_no_space_past_the_piece(self):
        endings = {
            "SIGTERM": lambda proc: proc.send_signal(signal.SIGTERM),
            "SIGHUP": lambda proc: proc.send_signal(signal.SIGHUP),
            "Ctrl-Break": lambda proc: proc.send_signal(signal.SIGINT),
            "the Ctrl-C key": lambda proc: (proc.stdin.write(b"\x03"), proc.stdin.flush()),
        }
        codes = {"SIGTERM": -signal.SIGTERM, "SIGHUP": -signal.SIGHUP, "Ctrl-Break": 255,
                 "the Ctrl-C key": 1}
        elsewhere = pathlib.Path("/dev/shm")
        places = [("the same file system", self.dir)]
        if elsewhere.is_dir() and os.stat(elsewhere).st_dev != os.stat(self.dir).st_dev:
            places.append(("another file system", elsewhere))
        for where, place in places:
            with tempfile.TemporaryDirectory(dir=place) as input_dir:
                source = pathlib.Path(input_dir) / "FOO.BAR"
                dense(source, LONG_DATA)
                for name, end in endings.items():
                    with self.subTest(where=where, ending=name):
                        piece = self.dir / "FOO.1"
                        piece.unlink(missing_ok=True)
                        proc = self.start([str(source), "-p1", "-q"], stdin=subprocess.PIPE)
                        self.wait_for_bytes(proc, piece)
                        time.sleep(0.05)
                        end(proc)
                        self.finish(proc)
                        self.assertEqual(proc.returncode, codes[name])
                        # At most the block that holds the last bytes.
                        self.assertLessEqual(allocated(piece), piece.stat().st_size + 4096)

    def test_a_killed_run_leaves_little_space_past_the_piece(self):
        dense(self.dir / "FOO.BAR", LONG_DATA)
        piece = self.dir / "FOO.1"
        for _ in range(5):
            piece.unlink(missing_ok=True)
            proc = self.start(["FOO.BAR", "-p1", "-q"])
            self.wait_for_bytes(proc, piece)
            time.sleep(0.05)
            proc.kill()
            self.finish(proc)
            # Nothing sees SIGKILL: what the copier reserved for its current
            # request stays, and that is never more than 8 MiB.
            self.assertLessEqual(allocated(piece), piece.stat().st_size + 8 * MIB + 4096)

    def test_diagnostic_lines_of_a_long_search_keep_memory_flat(self):
        # No line end anywhere: the second piece's search runs through 1 GiB,
        # 262,144 blocks of two lines each. GNU time measures the peak: a
        # child of this script would carry the script's own into it.
        sparse(self.dir / "FOO.BAR", 2 << 30)
        peak = self.dir / "peak"
        proc = subprocess.Popen([harness.GNU_TIME, "-f", "%M", "-o", str(peak),
                                 *harness.command(harness.VORN,
                                                  ["FOO.BAR", "-p2", "-d", "-l4G", "-z"])],
                                cwd=self.dir, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        lines = sum(line.startswith(b"Path 3") for line in proc.stdout)
        self.assertEqual(proc.wait(timeout=60), 0)
        self.assertEqual(lines, (1 << 30) // 4096)
        self.assertEqual([p.stat().st_size for p in pieces(self.dir)], [2 << 30])
        if not harness.sanitized():
            self.assertLess(int(peak.read_text().split()[-1]) * 1024, 8 * MIB)

    def test_a_heap_too_small_for_the_run_ends_it_with_runtime_error_203(self):
        if harness.sanitized():
            self.skipTest("a sanitized build cannot start under an address-space limit")
        data = b"".join(b"%05d" % n + b"." * 192 + b"\r\n" for n in range(15000))
        self.write("FOO.BAR", data)

        def run(limit, args):
            def limited():
                resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
            for p in pieces(self.dir):
                p.unlink()
            return subprocess.run(harness.command(harness.VORN, args), cwd=self.dir,
                                  capture_output=True, timeout=30, preexec_fn=limited)

        # From the least space the program starts in to the space the
        # split needs, every limit gives the split or runtime error 203.
        limit = 1 * MIB
        while run(limit, ["--version"]).returncode != 0:
            limit += 64 << 10
            self.assertLess(limit, 256 * MIB)
        outcomes = set()
        while True:
            proc = run(limit, ["FOO.BAR", "-p3"])
            if proc.returncode == 0:
                break
            self.assertEqual(proc.returncode, 203, (limit, proc.stderr))
            self.assertRegex(proc.stderr.decode(), r"^Runtime error 203 at \w+\.\n$")
            outcomes.add(proc.stderr)
            limit += 64 << 10
            self.assertLess(limit, 256 * MIB)
        self.assertTrue(outcomes, "no limit was too small for the split")
        self.assertEqual(b"".join(p.read_bytes()[:-1] for p in pieces(self.dir)), data)


if __name__ == "__main__":
    harness.main()
