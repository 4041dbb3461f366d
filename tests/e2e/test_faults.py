"""vorn under faults from outside: a full disk, no file handles left, a
directory it may not write, signals while its output is stuck. Each run must
say what happened, end with the right code, leave the pieces it wrote as a
prefix of the range and leave every file that was there before unchanged."""
import fcntl
import hashlib
import os
import pathlib
import resource
import signal
import subprocess
import time

import harness

EOF_MARK = b"\x1a"
DISK_FULL = "Disk full writing "
F_SETPIPE_SZ = 1031


def pattern(size):
    """Bytes that differ from their neighbours, so that a misplaced byte shows."""
    return bytes((i * 7 + i // 251) & 0xFF for i in range(size))


def limit(resource_id, value):
    """A preexec_fn that sets both limits of resource_id to value."""
    return lambda: resource.setrlimit(resource_id, (value, value))


class FaultTest(harness.TempDirTest):
    def setUp(self):
        super().setUp()
        self.data = pattern(10000)
        self.write("FOO.BAR", self.data)
        self.write("KEEP.TXT", b"a bystander\n")
        self.before = self.checksums()

    def checksums(self, where=None):
        where = where or self.dir
        return {p.relative_to(self.dir): hashlib.sha256(p.read_bytes()).hexdigest()
                for p in sorted(where.rglob("*")) if p.is_file()}

    def run_vorn(self, args, preexec_fn=None, env=None):
        proc = subprocess.run(harness.command(harness.VORN, args), cwd=self.dir,
                              capture_output=True, timeout=60, preexec_fn=preexec_fn, env=env)
        return harness.Result(proc)

    def pieces(self, where=None, stem="FOO"):
        where = where or self.dir
        out, n = [], 1
        while (where / f"{stem}.{n}").is_file():
            out.append((where / f"{stem}.{n}").read_bytes())
            n += 1
        return out

    def assertUntouched(self):
        """Every file that was there before the run holds what it held."""
        after = self.checksums()
        self.assertEqual({name: after.get(name) for name in self.before}, self.before)

    def assertPrefixOfRange(self, pieces, reported, data=None):
        """The first `reported` pieces end with their end mark; the rest of
        what was written follows them: together a prefix of the range."""
        data = self.data if data is None else data
        for piece in pieces[:reported]:
            self.assertTrue(piece.endswith(EOF_MARK), piece[-8:])
        written = b"".join(p[:-1] for p in pieces[:reported]) + b"".join(pieces[reported:])
        self.assertEqual(written, data[:len(written)])
        return written

    def created_rows(self, r):
        return [line.split()[1] for line in r.lines if line.startswith("Created ")]


@harness.posix_only("a file size limit")
class FullDisk(FaultTest):
    def test_a_file_size_limit_stops_the_run_with_the_piece_named(self):
        short_then_long = b"ab#" + b"c" * 3000
        cases = [
            # (arguments, input, file size limit, the piece that fills it,
            #  pieces finished, bytes of the range written)
            (["-x", "-s3000"], self.data, 1500, "FOO.1", 0, 1500),  # in a piece's data
            (["-x", "-s3000"], self.data, 3000, "FOO.1", 0, 3000),  # at its end mark
            # Each file may hold 2000 bytes: the first piece fits, the second not.
            (["-w", "-n#"], short_then_long, 2000, "FOO.2", 1, 2003),
        ]
        for args, data, fsize, name, finished, written in cases:
            with self.subTest(args=args, fsize=fsize):
                for p in self.dir.glob("FOO.[0-9]*"):
                    p.unlink()
                self.write("FOO.BAR", data)
                self.before = self.checksums()
                r = self.run_vorn(["FOO.BAR", *args], limit(resource.RLIMIT_FSIZE, fsize))
                self.assertEqual(r.rc, 1, r)
                self.assertEqual(r.lines[-1], DISK_FULL + name, r)
                self.assertEqual(self.created_rows(r),
                                 [f"FOO.{n}" for n in range(1, finished + 1)])
                out = self.assertPrefixOfRange(self.pieces(), finished, data)
                self.assertEqual(len(out), written)
                self.assertUntouched()


@harness.posix_only("a limit on open files")
class Handles(FaultTest):
    def test_no_handle_left_for_a_piece(self):
        # Standard input, output and error and the input file leave no
        # handle for the first piece.
        # A sanitized build's leak check at the exit needs handles of its own.
        env = dict(os.environ)
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        r = self.run_vorn(["FOO.BAR", "-x", "-p3"], limit(resource.RLIMIT_NOFILE, 4), env)
        self.assertEqual(r.lines[-1], "Too many files open", r)
        self.assertEqual(r.rc, 4)
        self.assertEqual(self.pieces(), [])
        self.assertUntouched()


class Refused(FaultTest):
    @harness.posix_only("file modes")
    def test_a_read_only_output_directory(self):
        if os.geteuid() == 0:
            self.skipTest("root writes into a read-only directory")
        out = self.dir / "out"
        out.mkdir()
        self.write("out/FOO.9", b"old")
        self.before = self.checksums()
        out.chmod(0o555)
        try:
            r = self.run_vorn(["FOO.BAR", "-x", "-p3", "-Oout"])
        finally:
            out.chmod(0o755)
        self.assertEqual(r.lines[-1], "Access denied", r)
        self.assertEqual(r.rc, 5)
        self.assertEqual(self.pieces(out), [])
        self.assertUntouched()

    def test_a_directory_in_place_of_a_piece(self):
        (self.dir / "FOO.2").mkdir()
        self.write("FOO.2/inside", b"kept")
        self.before = self.checksums()
        # A directory cannot be opened for writing: with or without -T it is
        # no file to keep, and creating the piece over it is refused.
        for args in ([], ["-T"]):
            with self.subTest(args=args):
                r = self.run_vorn(["FOO.BAR", "-x", "-p3", *args])
                self.assertEqual(r.lines[-1], "Access denied", r)
                self.assertEqual(r.rc, 5)
                self.assertEqual(self.created_rows(r), ["FOO.1"])
                self.assertPrefixOfRange(self.pieces(), 1)
                self.assertTrue((self.dir / "FOO.2").is_dir())
                self.assertUntouched()


@harness.posix_only("signals, and a file removed while it is open")
class BlockedOutput(FaultTest):
    """Runs with standard output a pipe that nobody reads, so that vorn stops
    in the middle of the copy, waiting to write a report row."""

    PIECES = 2000

    def setUp(self):
        super().setUp()
        self.data = pattern(10 * self.PIECES)
        self.write("FOO.BAR", self.data)
        self.before = self.checksums()

    def start_blocked(self, args):
        read_end, write_end = os.pipe()
        try:
            fcntl.fcntl(write_end, F_SETPIPE_SZ, 4096)
        except OSError:
            pass  # the default size only makes the wait longer
        proc = subprocess.Popen(harness.command(harness.VORN, args), cwd=self.dir,
                                stdin=subprocess.DEVNULL, stdout=write_end,
                                stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.addCleanup(os.close, read_end)
        self.addCleanup(proc.kill)
        self.wait_blocked(proc)
        return proc, read_end

    def wait_blocked(self, proc):
        deadline = time.monotonic() + 20
        wchan = f"/proc/{proc.pid}/wchan"
        while True:
            self.assertIsNone(proc.poll(), "the run ended before its output filled the pipe")
            self.assertLess(time.monotonic(), deadline, "the run never waited on its output")
            try:
                with open(wchan) as f:
                    if f.read().strip().endswith("pipe_write"):
                        return
            except OSError:
                pass
            time.sleep(0.01)

    def finish(self, proc, read_end):
        chunks = []
        while chunk := os.read(read_end, 65536):
            chunks.append(chunk)
        rc = proc.wait(timeout=20)
        proc_result = subprocess.CompletedProcess(proc.args, rc, b"".join(chunks), b"")
        return harness.Result(proc_result)

    def assertEveryRowOnce(self, r, pieces, rc):
        self.assertEqual(r.rc, rc, r.lines[-3:])
        rows = self.created_rows(r)
        # The pieces finished before the signal, each reported once, in
        # order; the piece being copied may be on the disk unreported.
        self.assertGreater(len(rows), 0)
        self.assertEqual(rows, [f"FOO.{n}" for n in range(1, len(rows) + 1)])
        self.assertIn(len(pieces) - len(rows), (0, 1))
        self.assertPrefixOfRange(pieces, len(rows))
        self.assertEqual(r.lines[0][:1], "\u2554", r.lines[:2])
        self.assertUntouched()

    def test_an_ending_signal_writes_every_row_once(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1):
            with self.subTest(signal=sig.name):
                for p in self.dir.glob("FOO.[0-9]*"):
                    p.unlink()
                proc, out = self.start_blocked(["FOO.BAR", "-x", "-s10", "-m32767"])
                proc.send_signal(sig)
                r = self.finish(proc, out)
                self.assertEveryRowOnce(r, self.pieces(), -sig)

    def test_ctrl_break_ends_the_copy_with_every_row_once(self):
        proc, out = self.start_blocked(["FOO.BAR", "-x", "-s10", "-m32767"])
        proc.send_signal(signal.SIGINT)
        r = self.finish(proc, out)
        self.assertEveryRowOnce(r, self.pieces(), 255)
        self.assertEqual(r.lines[-1], "^C")

    def test_the_input_removed_during_the_run(self):
        # The open input is still read whole: the run completes.
        proc, out = self.start_blocked(["FOO.BAR", "-x", "-s10", "-m32767"])
        os.unlink(self.dir / "FOO.BAR")
        del self.before[pathlib.Path("FOO.BAR")]
        r = self.finish(proc, out)
        self.assertEqual(r.rc, 0, r.lines[-3:])
        pieces = self.pieces()
        self.assertEqual(len(pieces), self.PIECES)
        self.assertEqual(self.created_rows(r), [f"FOO.{n}" for n in range(1, self.PIECES + 1)])
        self.assertEqual(self.assertPrefixOfRange(pieces, self.PIECES), self.data)
        self.assertUntouched()


if __name__ == "__main__":
    harness.main()
