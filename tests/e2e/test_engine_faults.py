"""The copy when the host lets it down, or the user stops it: an input that
shrinks while it is split, a disk that fills in the middle of a large piece,
and Ctrl-C in the middle of a long one."""
import os
import resource
import subprocess
import time

import harness

LINE = 199  # bytes of each line of the input, CR LF included


def lines(count):
    return b"".join(b"%05d" % n + b"." * (LINE - 7) + b"\r\n" for n in range(count))


def pieces(directory):
    """The pieces in number order."""
    found = [p for p in directory.glob("FOO.*") if p.suffix[1:].isdigit()]
    return sorted(found, key=lambda p: int(p.suffix[1:]))


class EngineFaults(harness.TempDirTest):
    def wait_until_stalled(self, proc):
        """Waits until the run stops making pieces: its transcript fills the
        pipe that nobody reads."""
        count, since = -1, time.monotonic()
        # A run that has made no piece yet is still starting (wine takes a
        # while), not stalled.
        while count <= 0 or time.monotonic() - since < 0.5:
            self.assertIsNone(proc.poll(), "the run ended before its transcript filled the pipe")
            now = len(pieces(self.dir))
            if now != count:
                count, since = now, time.monotonic()
            time.sleep(0.05)
        return count

    def test_an_input_that_shrinks_keeps_its_pieces_and_ends_with_read_fault(self):
        data = lines(20000)
        kept = 1000000  # not on a line end: the last piece is cut in a line
        self.write("FOO.BAR", data)
        proc = subprocess.Popen(harness.command(harness.VORN, ["FOO.BAR", "-w", "-m30000"]),
                                cwd=self.dir, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        try:
            stalled_at = self.wait_until_stalled(proc)
            self.assertLess(stalled_at * LINE, kept)
            os.truncate(self.dir / "FOO.BAR", kept)
            out, _ = proc.communicate(timeout=60)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        transcript = out.decode().splitlines()
        self.assertEqual(proc.returncode, 30)
        self.assertEqual(transcript[-1], "Read fault")
        self.assertTrue(transcript[-3].startswith("Total"), transcript[-6:])
        written = [p.read_bytes() for p in pieces(self.dir)]
        self.assertTrue(all(w.endswith(b"\x1a") for w in written))
        self.assertEqual(b"".join(w[:-1] for w in written), data[:kept])
        self.assertEqual(len(written), kept // LINE + 1)
        self.assertEqual(len([l for l in transcript if l.startswith("Created")]), len(written))

    @harness.posix_only("a file size limit")
    def test_a_disk_that_fills_in_a_large_piece_stops_with_a_prefix(self):
        data = lines(20000)
        limit = 1500000
        self.write("FOO.BAR", data)
        proc = subprocess.run(
            harness.command(harness.VORN, ["FOO.BAR", "-p2", "-x", "-q"]), cwd=self.dir,
            capture_output=True, timeout=60,
            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit)))
        self.assertEqual(proc.returncode, 1)
        self.assertEqual(proc.stdout.decode().splitlines(), ["Disk full writing FOO.1"])
        self.assertEqual([p.name for p in pieces(self.dir)], ["FOO.1"])
        self.assertEqual((self.dir / "FOO.1").read_bytes(), data[:limit])

    def test_ctrl_c_ends_a_long_copy_at_once(self):
        # A hole, kept as a hole in the piece: nothing on the disk, and still
        # seconds to go through, 8 MiB at a time.
        big = 8 << 40
        with open(self.dir / "FOO.BAR", "wb") as f:
            f.truncate(big)
        proc = subprocess.Popen(harness.command(harness.VORN, ["FOO.BAR", "-p1", "-q"]),
                                cwd=self.dir, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        try:
            piece = self.dir / "FOO.1"
            deadline = time.monotonic() + 30
            while not (piece.exists() and piece.stat().st_size > 0):
                self.assertLess(time.monotonic(), deadline)
                time.sleep(0.01)
            proc.stdin.write(b"\x03")
            proc.stdin.flush()
            pressed = time.monotonic()
            # The time to the process's end: a host may hold its pipes open a
            # while after that (wine does, for two seconds).
            proc.wait(timeout=30)
            waited = time.monotonic() - pressed
            out, _ = proc.communicate(timeout=30)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        self.assertEqual(proc.returncode, 1)
        self.assertEqual(out, b"")
        self.assertLess(waited, 1.0)
        self.assertLess(piece.stat().st_size, big)  # a prefix, without an end mark


if __name__ == "__main__":
    harness.main()
