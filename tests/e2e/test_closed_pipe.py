"""A transcript nobody reads: standard output a pipe whose reader has gone
(`vorn ... | head`). The transcript stops quietly, the split goes on to its
end with the exit code it would have had, the help ends with exit code 0; a
standard output that fails otherwise (a full device) is a runtime error."""
import os
import shutil
import subprocess
import tempfile

import harness

LINES = b"".join(b"line %05d\r\n" % n for n in range(3000))
# 3000 pieces: a transcript of more than 100 KB, more than a pipe holds, so
# that vorn is still writing it when the reader goes.
SPLIT = ["LINES.TXT", "-w", "-m3000"]
WAIT = 120


def read_some_then_close(read_end, count):
    """Reads `count` bytes of the transcript (fewer if it ends first), then
    closes the pipe."""
    got = b""
    while len(got) < count:
        chunk = os.read(read_end, count - len(got))
        if not chunk:
            break
        got += chunk
    os.close(read_end)
    return got


def run_unread(args, cwd, read_first=0, keys=None):
    """Runs vorn with its standard output a pipe whose reader goes after
    `read_first` bytes (0: before vorn starts); its keys are the bytes of
    `keys`, or a pipe that stays open and silent (None). Returns the exit
    code, standard error and the bytes read."""
    read_end, write_end = os.pipe()
    if read_first == 0:
        os.close(read_end)
    with tempfile.TemporaryFile() as key_file:
        stdin = subprocess.PIPE
        if keys is not None:
            key_file.write(keys)
            key_file.seek(0)
            stdin = key_file
        proc = subprocess.Popen(harness.command(harness.VORN, args), cwd=cwd, stdin=stdin,
                                stdout=write_end, stderr=subprocess.PIPE)
        os.close(write_end)
        got = read_some_then_close(read_end, read_first) if read_first else b""
        try:
            _, err = proc.communicate(timeout=WAIT)
        finally:
            proc.kill()
            if proc.stdin:
                proc.stdin.close()
    return proc.returncode, err, got


class ClosedPipeTest(harness.TempDirTest):
    def setUp(self):
        super().setUp()
        self.ref = self.dir / "ref"
        self.out = self.dir / "out"

    def fresh(self, prepare):
        """Both directories as a case starts them: the input and what
        `prepare` puts there."""
        for where in (self.ref, self.out):
            shutil.rmtree(where, ignore_errors=True)
            where.mkdir()
            (where / "LINES.TXT").write_bytes(LINES)
            for name, data in prepare.items():
                (where / name).write_bytes(data)

    def files(self, where):
        return {p.name: p.read_bytes() for p in sorted(where.iterdir())}

    def test_the_split_goes_on_to_its_end(self):
        cases = [
            # what, arguments, files there before, bytes read of the transcript
            ("every piece, the reader gone after 50 bytes", SPLIT, {}, 50),
            ("every piece, the reader gone before the start", SPLIT, {}, 0),
            ("a piece already there stops the run", SPLIT, {"LINES.3": b"old"}, 0),
        ]
        for what, args, prepare, read_first in cases:
            with self.subTest(what):
                self.fresh(prepare)
                full = harness.vorn(args, stdin=None, cwd=self.ref, timeout=WAIT)
                self.assertEqual(full.err, b"")
                rc, err, got = run_unread(args, self.out, read_first, keys=b"")
                self.assertEqual((rc, err), (full.rc, b""))
                self.assertEqual(got, full.out[:read_first])
                self.assertEqual(self.files(self.out), self.files(self.ref))
        # The cases above do make pieces and do stop early.
        self.fresh({})
        self.assertEqual(harness.vorn(SPLIT, stdin=None, cwd=self.ref, timeout=WAIT).rc, 0)
        self.assertEqual(len(self.files(self.ref)), 3001)

    def test_help_ends_with_zero(self):
        cases = [
            # what, bytes read, keys
            ("the reader gone before the first page", 0, b""),
            ("the reader gone after 50 bytes", 50, b""),
            # Known gone when the first page is written: the help does
            # not wait for a key nobody sees the prompt of.
            ("at a page whose key never comes", 0, None),
        ]
        for what, read_first, keys in cases:
            with self.subTest(what):
                rc, err, got = run_unread(["--help"], self.dir, read_first, keys)
                self.assertEqual((rc, err), (0, b""))
                if read_first:
                    self.assertEqual(len(got), read_first)

    @harness.posix_only("/dev/full")
    def test_a_full_device_is_a_failed_console_write(self):
        (self.dir / "LINES.TXT").write_bytes(LINES)
        for args in (["--help"], SPLIT):
            with self.subTest(args=args), open("/dev/full", "wb") as full:
                proc = subprocess.run(harness.command(harness.VORN, args), cwd=self.dir,
                                      stdin=subprocess.DEVNULL, stdout=full,
                                      stderr=subprocess.PIPE, timeout=WAIT)
                self.assertEqual((proc.returncode, proc.stderr),
                                 (101, b"Runtime error 101 at ConsoleWrite.\n"))


if __name__ == "__main__":
    harness.main()
