"""Job control on a real terminal: the terminal's suspend character (Ctrl-Z)
typed while vorn reads the terminal as its keyboard stops vorn with the
terminal as found, and `fg` takes it up again where it was, the screen drawn
anew. An interactive shell with job control runs in a detached tmux pane."""
import os
import shlex
import subprocess
import threading
import time
import unittest

import harness
from test_terminal import TMUX, Pane, help_screen, vorn_command

COLS, ROWS = 120, 40
# A split of a FIFO, read as a stream: the copy waits for the stream's next
# bytes once the test has written the first pieces' worth.
LINES = b"".join(b"line %05d\r\n" % n for n in range(30000))
SPLIT = ["LINES.IN", "-s110000"]
HELD_BACK = 100000  # the bytes written only after the stop and fg


def process_state(pid):
    """The state letter of the process (T: stopped)."""
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()[0]


@harness.posix_only("Unix job control")
@unittest.skipIf(TMUX is None, "tmux is not installed")
@unittest.skipUnless(os.path.isdir("/proc/self"), "no /proc to see a stopped process")
class JobControlTest(harness.TempDirTest):
    def shell(self, command):
        """An interactive shell in a pane of its own that runs `command`
        after recording the terminal's modes."""
        pane = Pane(COLS, ROWS, self.dir)
        self.addCleanup(pane.kill)
        r = pane.tmux("new-session", "-d", "-x", str(COLS), "-y", str(ROWS), "-s", "t",
                      "env PS1='$ ' LC_ALL=C.UTF-8 sh -i")
        self.assertEqual(r.returncode, 0, r.stderr)
        pane.keys(f"cd {shlex.quote(str(self.dir))}; stty -a > stty.before; clear; " + command,
                  "Enter")
        return pane

    def suspend(self, pane):
        """Types Ctrl-Z; once vorn is stopped, has the shell record the
        terminal's modes as it finds them."""
        pid = pane.pid()
        pane.keys("C-z")
        deadline = time.monotonic() + 10
        while process_state(pid) != "T":
            self.assertLess(time.monotonic(), deadline,
                            "vorn did not stop; screen:\n" + "\n".join(pane.screen()))
            time.sleep(0.02)
        pane.keys("stty -a > stty.stopped", "Enter")
        pane.wait_until_file(self.dir / "stty.stopped")
        stopped = (self.dir / "stty.stopped").read_text()
        self.assertEqual(stopped, (self.dir / "stty.before").read_text())
        words = stopped.split()
        self.assertIn("icanon", words)
        self.assertIn("echo", words)
        self.assertEqual(process_state(pid), "T")
        return pid

    def finish(self, pane, rc, prompt_row):
        """Once the shell's prompt is on `prompt_row`, checks vorn's exit code
        and the terminal's modes."""
        pane.wait_until("the shell", lambda s: s[prompt_row - 1].startswith("$"))
        pane.keys("echo $? > rc.txt; stty -a > stty.after", "Enter")
        pane.wait_until_file(self.dir / "stty.after")
        self.assertEqual((self.dir / "rc.txt").read_text().strip(), str(rc))
        self.assertEqual((self.dir / "stty.after").read_text(),
                         (self.dir / "stty.before").read_text())

    def test_ctrl_z_at_a_help_page(self):
        pane = self.shell(vorn_command([]))
        pane.wait_for_rows("page 1", help_screen(1, ROWS))
        self.suspend(pane)
        # The shell's lines stand where the page was until vorn draws it anew.
        pane.keys("fg", "Enter")
        pane.wait_for_rows("page 1 drawn again", help_screen(1, ROWS))
        # The key wait went on: the next key turns the page.
        pane.keys("x")
        pane.wait_for_rows("page 2", help_screen(2, ROWS))
        pane.keys("C-c")
        self.finish(pane, 0, prompt_row=26)

    def feed(self, fifo, data):
        """Writes data into fifo on a thread of its own; the caller holds
        the FIFO open, so that the reader sees its end only at close."""
        writer = threading.Thread(target=lambda: os.write(fifo, data) and None, daemon=True)
        writer.start()
        return writer

    def expected_split(self):
        """The transcript of the split and its pieces, from the same split
        into a directory of its own."""
        ref = self.dir / "ref"
        ref.mkdir()
        os.mkfifo(ref / "LINES.IN")
        fifo = os.open(ref / "LINES.IN", os.O_RDWR)
        writer = self.feed(fifo, LINES)
        proc = subprocess.Popen(harness.command(harness.VORN, SPLIT), cwd=ref,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        writer.join(10)
        os.close(fifo)
        out, _ = proc.communicate(timeout=30)
        self.assertEqual(proc.returncode, 0)
        pieces = sorted(ref.glob("LINES.[0-9]*"), key=lambda p: int(p.suffix[1:]))
        made = [p.read_bytes() for p in pieces]
        self.assertEqual(b"".join(piece[:-1] for piece in made), LINES)
        return out.decode().splitlines(), made

    def test_ctrl_z_during_a_split(self):
        transcript, pieces = self.expected_split()
        os.mkfifo(self.dir / "LINES.IN")
        fifo = os.open(self.dir / "LINES.IN", os.O_RDWR)
        self.addCleanup(lambda: os.close(fifo) if fifo is not None else None)
        first = self.feed(fifo, LINES[:-HELD_BACK])
        pane = self.shell(vorn_command(SPLIT))
        # The copy waits for the stream once it has written what came.
        second = self.dir / "LINES.2"
        deadline = time.monotonic() + 10
        while not (second.exists() and second.stat().st_size == len(pieces[1])):
            self.assertLess(time.monotonic(), deadline, "no second piece")
            time.sleep(0.02)
        first.join(10)
        time.sleep(0.2)
        self.suspend(pane)
        pane.keys("fg", "Enter")
        # The copy goes on as the rest of the stream comes.
        self.feed(fifo, LINES[-HELD_BACK:]).join(10)
        os.close(fifo)
        fifo = None
        # The screen drawn anew holds the panel and the report, and nothing
        # of the shell's lines, and the shell's prompt comes below them.
        at = len(transcript)
        pane.wait_until("the whole report and the prompt",
                        lambda s: s[:at] == transcript and s[at].startswith("$"))
        made = sorted(self.dir.glob("LINES.[0-9]*"), key=lambda p: int(p.suffix[1:]))
        self.assertEqual([p.read_bytes() for p in made], pieces)
        self.finish(pane, 0, prompt_row=at + 1)


if __name__ == "__main__":
    harness.main()
