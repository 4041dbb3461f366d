"""The keyboard belongs to vorn only when its screen is on the terminal too.

Each run gets a pseudo-terminal of its own as its controlling terminal, as a
shell's terminal is (a new session, TIOCSCTTY), with standard input on it.
While vorn runs with standard output a pipe, the terminal's modes are sampled
again and again: they must never change. With standard output on a terminal
whose TERM cannot place the cursor, no escape byte may reach it."""
import fcntl
import os
import pty
import select
import signal
import termios
import time

import harness
from test_help import LAST_PAGE

PROMPT = "Press any key to continue"


class PtyRun:
    """vorn in a session of its own whose controlling terminal is a fresh
    pseudo-terminal; standard input is on it, standard output on it too when
    `stdout_on_tty`, otherwise a pipe. A None in `env` removes that variable."""

    def __init__(self, args, cwd, stdout_on_tty=False, env=None):
        self.master, self.slave = pty.openpty()
        self.found_modes = termios.tcgetattr(self.slave)
        out_r, out_w = os.pipe()
        self.pid = os.fork()
        if self.pid == 0:  # the child: a shell's job on its terminal
            try:
                os.setsid()
                fcntl.ioctl(self.slave, termios.TIOCSCTTY, 0)
                os.dup2(self.slave, 0)
                os.dup2(self.slave if stdout_on_tty else out_w, 1)
                os.dup2(out_w, 2)
                os.chdir(cwd)
                environment = {**os.environ, **(env or {})}
                os.execve(harness.VORN, [harness.VORN, *args],
                          {k: v for k, v in environment.items() if v is not None})
            finally:
                os._exit(127)
        os.close(out_w)
        self.out_fd = out_r
        self.out_open = True
        self.out = b""        # standard output (the pipe), or the terminal's output
        # What the terminal itself wrote (its echo of a typed Ctrl-C, say)
        # while vorn's output goes to the pipe: kept apart, so that the
        # order in which the two are read says nothing of vorn's own.
        self.stdout_on_tty = stdout_on_tty
        self.echoed = b""
        self.mode_changes = []
        self.rc = None

    def modes_as_found(self):
        return termios.tcgetattr(self.slave) == self.found_modes

    def pump(self, timeout=0.001):
        """Takes what vorn has written, samples the modes, notes its end."""
        # The pipe is read after vorn's end too: what it wrote last may
        # still be in it.
        fds = [self.master] + ([self.out_fd] if self.out_open else [])
        ready, _, _ = select.select(fds, [], [], timeout)
        for fd in ready:
            try:
                data = os.read(fd, 65536)
            except OSError:
                data = b""
            if fd == self.out_fd and not data:
                self.out_open = False
            self.take(fd, data)
        if not self.modes_as_found():
            self.mode_changes.append(termios.tcgetattr(self.slave))
        if self.rc is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.rc = os.waitstatus_to_exitcode(status)

    def wait(self, timeout=20, until=None):
        deadline = time.monotonic() + timeout
        while self.rc is None if until is None else not until(self):
            if time.monotonic() > deadline:
                if self.rc is None:
                    os.kill(self.pid, signal.SIGKILL)
                    os.waitpid(self.pid, 0)
                raise AssertionError(f"vorn did not get on; output so far: {self.out!r}")
            self.pump()
        # Whatever is left in the pipe, and in the terminal when vorn wrote
        # to it: its end can come before the last bytes are read.
        for fd in (self.out_fd, self.master):
            while True:
                ready, _, _ = select.select([fd], [], [], 0.05)
                try:
                    data = os.read(fd, 65536) if ready else b""
                except OSError:
                    data = b""
                if not data:
                    break
                self.take(fd, data)
        return self.rc

    def take(self, fd, data):
        if fd == self.master and not self.stdout_on_tty:
            self.echoed += data
        else:
            self.out += data

    def type(self, data):
        os.write(self.master, data)

    def close(self):
        for fd in (self.master, self.slave, self.out_fd):
            os.close(fd)


@harness.posix_only("Unix terminals and their modes")
class KeyboardRulesTest(harness.TempDirTest):
    def pty_run(self, args, **kw):
        run = PtyRun(args, self.dir, **kw)
        self.addCleanup(run.close)
        return run

    def test_screen_a_pipe_leaves_the_terminal_alone(self):
        self.write("BIG.TXT", b"line of text\r\n" * 20000)
        cases = [
            # args, exit code, what the transcript must hold
            ([], 0, [PROMPT] * 4),                        # help pages, all at once
            (["-Fmissing"], 1, ["Continue?", "No input file name found."]),
            (["BIG.TXT", "-p3"], 0, ["Created BIG.3"]),
            (["--help"], 0, [PROMPT] * 4),
        ]
        for args, rc, expected in cases:
            with self.subTest(args=args):
                run = self.pty_run(args)
                self.assertEqual(run.wait(), rc, run.out)
                text = run.out.decode("utf-8", "replace")
                for part in set(expected):
                    self.assertGreaterEqual(text.count(part), expected.count(part), text)
                self.assertEqual(run.mode_changes, [])

    def test_a_reader_that_stops_early_does_not_hang_vorn(self):
        # vorn | head -3: the reader goes after three lines.
        run = self.pty_run([])
        run.wait(until=lambda r: r.out.count(b"\n") >= 3)
        os.close(run.out_fd)
        run.out_fd = os.open(os.devnull, os.O_RDONLY)
        deadline = time.monotonic() + 10
        while run.rc is None:
            self.assertLess(time.monotonic(), deadline, "vorn waits although its reader left")
            run.pump()
        self.assertEqual(run.mode_changes, [])

    def test_ctrl_c_typed_there_is_ctrl_break(self):
        # Enough report lines to fill the pipe, so that vorn is still running
        # (blocked on its transcript) when Ctrl-C is typed.
        self.write("LINES.TXT", b"x\r\n" * 20000)
        run = PtyRun(["LINES.TXT", "-w", "-m20000"], self.dir)
        self.addCleanup(run.close)
        time.sleep(0.3)
        run.type(b"\x03")
        self.assertEqual(run.wait(), 255)
        self.assertTrue(run.out.endswith(b"^C\n"), run.out[-200:])
        self.assertEqual(run.mode_changes, [])

    def test_dumb_terminal_gets_no_escape_sequence(self):
        self.write("FOO.TXT", b"some text\r\n" * 300)
        for term in ["dumb", "", None]:  # None: TERM unset
            with self.subTest(term=term):
                for piece in (self.dir / "FOO.1", self.dir / "FOO.2"):
                    piece.unlink(missing_ok=True)
                run = self.pty_run(["FOO.TXT", "-p2"], stdout_on_tty=True, env={"TERM": term})
                self.assertEqual(run.wait(), 0)
                self.assertNotIn(b"\x1b", run.out)
                # The terminal's own output processing may add a CR of its own.
                lines = run.out.decode().replace("\r", "").split("\n")
                self.assertIn("Created FOO.1          1662 bytes", lines)
                self.assertIn("Total                  3302 bytes (includes 2 EOF marks)",
                              lines)

    def test_dumb_terminal_help_pages_and_messages(self):
        run = self.pty_run([], stdout_on_tty=True, env={"TERM": "dumb"})
        for page in range(1, LAST_PAGE):
            run.wait(until=lambda r: r.out.count(PROMPT.encode()) >= page)
            run.type(b" ")
        self.assertEqual(run.wait(), 0)
        self.assertNotIn(b"\x1b", run.out)
        self.assertIn(b"VORN -- version: 3.0", run.out)
        run = self.pty_run(["-Px", "-Q"], stdout_on_tty=True, env={"TERM": "dumb"})
        self.assertEqual(run.wait(), 1)
        self.assertNotIn(b"\x1b", run.out)
        lines = run.out.replace(b"\r", b"").split(b"\n")
        self.assertIn(b"Error specifying number of partitions--x", lines)
        self.assertIn(b"No input file name found.", lines)


if __name__ == "__main__":
    harness.main()
