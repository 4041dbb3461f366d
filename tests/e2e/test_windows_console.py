"""vorn.exe on the Windows console, run under the runner (wine) in a detached
tmux pane of 80 x 25: the status panel, the help pages turned by keys, Ctrl-C
at a help prompt and during a split, and the console left as it was found."""
import os
import shlex
import shutil
import subprocess
import time
import unittest

import harness
from test_help import LAST_PAGE, PROMPT, page_rows
from test_terminal import EARLIER, SHELL_PROMPT, Pane

TMUX = shutil.which("tmux")
RUNNER = shlex.split(os.environ.get("VORN_RUNNER", ""))
ON_WINDOWS = os.environ.get("VORN_HOST") == "windows"
# A program under wine takes seconds to start in a fresh prefix.
WAIT = 60


def windows_only(reason):
    if hasattr(harness, "windows_only"):
        return harness.windows_only(reason)
    return unittest.skipUnless(ON_WINDOWS, reason)


def run_vorn(args, stdin=b"", cwd=None):
    """vorn.exe through the runner, its keys from a file, its output a pipe."""
    keys = cwd / "keys.bin"
    keys.write_bytes(stdin)
    with open(keys, "rb") as f:
        proc = subprocess.run([*RUNNER, harness.VORN, *args], stdin=f, cwd=cwd,
                              capture_output=True, timeout=WAIT)
    return proc.returncode, proc.stdout.decode("utf-8", "replace").split("\n")[:-1]


def vorn_command(args, stdin=None):
    """The shell command that runs vorn.exe as a process of its own, whose id
    goes to pid.txt."""
    words = " ".join(shlex.quote(a) for a in [*RUNNER, harness.VORN, *args])
    command = f"sh -c 'echo $$ > pid.txt; exec \"$0\" \"$@\"' {words}"
    if stdin:
        command = f"{stdin} | {command}"
    return command


def help_screen(page):
    return page_rows(page)


@windows_only("the Windows console")
@unittest.skipIf(TMUX is None, "tmux is not installed")
class WindowsConsoleTest(harness.TempDirTest):
    @classmethod
    def setUpClass(cls):
        # The runner's first start sets up its prefix; the tests time the rest.
        subprocess.run([*RUNNER, harness.VORN, "--version"], capture_output=True,
                       stdin=subprocess.DEVNULL, timeout=120)

    def pane(self):
        pane = Pane(80, 25, self.dir)
        self.addCleanup(pane.kill)
        return pane

    def wait_for_rows(self, pane, what, rows, first=1):
        return pane.wait_until(what, lambda s: s[first - 1:first - 1 + len(rows)] == rows,
                               timeout=WAIT)

    def wait_for_end(self, pane):
        return pane.wait_for_end(timeout=WAIT)

    def expect_console_restored(self, pane):
        self.assertEqual((self.dir / "stty.after").read_text(),
                         (self.dir / "stty.before").read_text())

    def test_status_panel_of_a_split(self):
        data = b"".join(b"line %05d of the input file\r\n" % n for n in range(334))[:10000]
        self.write("FOO.BAR", data)
        rc, transcript = run_vorn(["FOO.BAR", "-p3"], cwd=self.dir)
        self.assertEqual(rc, 0)
        self.assertTrue(transcript[0].startswith("╔"), transcript)
        for name in ("FOO.1", "FOO.2", "FOO.3"):
            (self.dir / name).unlink()
        pane = self.pane()
        pane.start(vorn_command(["FOO.BAR", "-p3"]))
        self.assertEqual(self.wait_for_end(pane), 0)
        # The screen is the transcript, row for row, and the shell's prompt
        # comes right below the totals.
        self.assertEqual(pane.screen()[:len(transcript) + 1], transcript + [SHELL_PROMPT])
        self.assertEqual(b"".join((self.dir / f"FOO.{n}").read_bytes()[:-1] for n in (1, 2, 3)),
                         data)
        self.expect_console_restored(pane)

    def test_help_pages_turned_by_keys(self):
        pane = self.pane()
        pane.start(vorn_command([]))
        for page in range(1, LAST_PAGE):
            self.wait_for_rows(pane, f"page {page}", help_screen(page))
            pane.keys("x" if page != 3 else "Down")
        self.assertEqual(self.wait_for_end(pane), 0)
        # The last page stays, the prompt below its frame.
        self.assertEqual(pane.screen(), page_rows(LAST_PAGE)[:24] + [SHELL_PROMPT])
        self.expect_console_restored(pane)

    def test_ctrl_c_at_a_help_prompt_ends_with_zero(self):
        pane = self.pane()
        pane.start(vorn_command([]))
        self.wait_for_rows(pane, "page 1", help_screen(1))
        pane.keys("x")
        self.wait_for_rows(pane, "page 2", help_screen(2))
        pane.keys("C-c")
        self.assertEqual(self.wait_for_end(pane), 0)
        screen = pane.screen()
        # Page 2 stays, the prompt's row scrolled up by the shell's line.
        self.assertEqual(screen[:23], page_rows(2)[1:24])
        self.assertEqual(screen[23:], [PROMPT, SHELL_PROMPT])
        self.expect_console_restored(pane)

    def test_ctrl_c_during_a_split_ends_with_one(self):
        self.write("LINES.TXT", b"".join(b"line %05d\r\n" % n for n in range(3000)))
        pane = self.pane()
        pane.start(vorn_command(["LINES.TXT", "-w", "-m3000"]))
        pane.wait_until("a report line",
                        lambda s: any(line.startswith("Created LINES.") for line in s),
                        timeout=WAIT)
        pane.keys("C-c")
        self.assertEqual(self.wait_for_end(pane), 1)
        screen = pane.screen()
        self.assertFalse(any(line.startswith("Total") for line in screen))
        # The prompt comes right below the last line shown.
        prompt = screen.index(SHELL_PROMPT)
        self.assertTrue(screen[prompt - 1])
        self.assertLess(len(list(self.dir.glob("LINES.[0-9]*"))), 3000)
        self.expect_console_restored(pane)

    def test_ctrl_c_at_a_console_that_is_not_the_keyboard_is_ctrl_break(self):
        pane = self.pane()
        pane.start(vorn_command([], stdin="sleep 30"))
        self.wait_for_rows(pane, "page 1", help_screen(1))
        pane.keys("C-c")
        # Not the key 3 (which would end the help with 0): Ctrl-Break. What
        # the screen shows then is left out: wine's console, without its
        # keyboard, draws it late and out of order.
        self.assertEqual(self.wait_for_end(pane), 255)
        self.expect_console_restored(pane)

    def test_keyboard_console_with_output_to_a_file(self):
        # The screen is not on this console: no key is ever waiting, so the
        # pages follow each other at once into the transcript.
        pane = self.pane()
        pane.start(vorn_command([]) + " > out.txt")
        self.assertEqual(self.wait_for_end(pane), 0)
        lines = (self.dir / "out.txt").read_text().split("\n")[:-1]
        self.assertEqual(lines.count(PROMPT), LAST_PAGE - 1)
        self.assertEqual(lines[-24:], page_rows(LAST_PAGE)[:24])
        self.expect_console_restored(pane)

    def test_messages_flow_under_earlier_lines(self):
        pane = self.pane()
        pane.start(vorn_command(["-Bx"]))
        self.assertEqual(self.wait_for_end(pane), 1)
        rc, transcript = run_vorn(["-Bx"], cwd=self.dir)
        self.assertEqual(rc, 1)
        screen = pane.screen()
        self.assertEqual(screen[:2 + len(transcript) + 1],
                         EARLIER + transcript + [SHELL_PROMPT])
        self.expect_console_restored(pane)

    def test_answer_to_continue_is_an_echoed_line(self):
        args = ["-Fmissing", "-Bx"]
        rc, transcript = run_vorn(args, stdin=b"n\n", cwd=self.dir)
        question = transcript.index("Continue?")
        cases = [
            ("an answer", ["-l", "no"], ["BSpace", "Enter"], "Continue? n", 1),
            ("Ctrl-C", ["C-c"], [], "Continue? ^C", 255),
        ]
        for what, typed, edit, line, rc in cases:
            with self.subTest(what):
                pane = self.pane()
                pane.start(vorn_command(args))
                pane.wait_until("the question", lambda s: s[3] == "Continue?", timeout=WAIT)
                pane.keys(*typed)
                if edit:
                    pane.wait_until("the echo", lambda s: s[3] == "Continue? no", timeout=WAIT)
                    pane.keys(*edit)
                self.assertEqual(self.wait_for_end(pane), rc)
                # Where the answer's line lands is left out: wine's console
                # edits the line one row off the terminal's.
                screen = pane.screen()
                at = screen.index(line)
                if rc == 1:
                    rest = transcript[question + 1:] + [SHELL_PROMPT]
                    self.assertEqual(screen[at + 1:at + 1 + len(rest)], rest)
                else:
                    self.assertEqual(screen[at + 1], SHELL_PROMPT)
                self.expect_console_restored(pane)

    def test_command_tail_is_split_at_blanks_without_quoting(self):
        self.write("FOO.BAR", b"abc\r\n")
        # One argument with a blank reaches vorn.exe quoted: "FOO.BAR -p3".
        # Split at the blank, the quotes stay in the words.
        rc, transcript = run_vorn(["FOO.BAR -p3"], cwd=self.dir)
        self.assertEqual(rc, 1)
        self.assertEqual(transcript[0], 'Error specifying number of partitions--3"')
        rc, transcript = run_vorn(["FOO.BAR", "-p3"], cwd=self.dir)
        self.assertEqual(rc, 0)


if __name__ == "__main__":
    harness.main()
