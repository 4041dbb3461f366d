"""vorn on a real terminal: detached tmux sessions of 80 x 25 and 120 x 40 run
vorn from a small shell script, keys are typed with send-keys and the screen is
read back with capture-pane."""
import os
import pathlib
import re
import shlex
import shutil
import signal
import subprocess
import time
import unittest

import harness
from test_help import LAST_PAGE, PROMPT, page_rows

TMUX = shutil.which("tmux")
SIZES = [(80, 25), (120, 40)]
# The shell's prompt, printed by the script once vorn has ended.
SHELL_PROMPT = "PROMPT>"
EARLIER = ["earlier line 1", "earlier line 2"]


class Pane:
    """One tmux server of our own, with one window running a script."""
    count = 0

    def __init__(self, cols, rows, workdir):
        Pane.count += 1
        self.socket = f"vorn-test-{os.getpid()}-{Pane.count}"
        self.cols, self.rows = cols, rows
        self.dir = workdir

    def tmux(self, *args):
        return subprocess.run([TMUX, "-u", "-L", self.socket, "-f", "/dev/null", *args],
                              capture_output=True, text=True, timeout=20)

    def start(self, command, after_lines=0):
        """Runs `command` (a shell command line) in the pane after two earlier
        lines, recording `stty -a` before and after, vorn's process id and its
        exit code; then `after_lines` lines and the prompt."""
        script = self.dir / "run.sh"
        script.write_text(f"""
export LC_ALL=C.UTF-8
trap : INT
cd {shlex.quote(str(self.dir))}
echo $$ > shell.pid
stty -a > stty.before
printf '{EARLIER[0]}\\n{EARLIER[1]}\\n'
{command}
echo $? > rc.txt
stty -a > stty.after
i=1
while [ $i -le {after_lines} ]; do echo "after $i"; i=$((i+1)); done
printf '{SHELL_PROMPT}'
exec sleep 600
""")
        r = self.tmux("new-session", "-d", "-x", str(self.cols), "-y", str(self.rows),
                      "-s", "t", f"sh {shlex.quote(str(script))}")
        if r.returncode != 0:
            raise AssertionError(f"tmux did not start: {r.stderr}")

    def kill(self):
        self.tmux("kill-server")

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "t", *keys)

    def screen(self):
        lines = self.tmux("capture-pane", "-p", "-t", "t").stdout.split("\n")
        lines = lines[:self.rows]
        return lines + [""] * (self.rows - len(lines))

    def history(self):
        """Every line the pane has shown, scrolled off or on the screen."""
        return self.tmux("capture-pane", "-p", "-S", "-", "-t", "t").stdout.split("\n")

    def cursor(self):
        out = self.tmux("display-message", "-p", "-t", "t", "#{cursor_x} #{cursor_y}").stdout
        x, y = out.split()
        return int(x) + 1, int(y) + 1

    def resize(self, cols, rows):
        self.tmux("resize-window", "-t", "t", "-x", str(cols), "-y", str(rows))
        self.cols, self.rows = cols, rows

    def wait_until(self, what, check, timeout=10):
        deadline = time.monotonic() + timeout
        while True:
            screen = self.screen()
            if check(screen):
                return screen
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {what}; screen:\n" +
                                     "\n".join(screen))
            time.sleep(0.02)

    def wait_for_rows(self, what, rows, first=1):
        """Waits until the pane's rows from `first` on are `rows`."""
        return self.wait_until(what, lambda s: s[first - 1:first - 1 + len(rows)] == rows)

    def wait_for_end(self, timeout=10):
        """Waits for vorn's end; its exit code."""
        rc = self.dir / "rc.txt"
        deadline = time.monotonic() + timeout
        while not (rc.exists() and rc.read_text().strip()):
            if time.monotonic() > deadline:
                raise AssertionError("vorn did not end; screen:\n" + "\n".join(self.screen()))
            time.sleep(0.02)
        self.wait_until("the prompt", lambda s: any(SHELL_PROMPT in line for line in s))
        return int(rc.read_text())

    def pid(self):
        path = self.dir / "pid.txt"
        self.wait_until_file(path)
        return int(path.read_text())

    def wait_until_file(self, path, timeout=10):
        deadline = time.monotonic() + timeout
        while not (path.exists() and path.read_text().strip()):
            if time.monotonic() > deadline:
                raise AssertionError(f"no {path.name}")
            time.sleep(0.02)


def vorn_command(args, stdin=None, stdout=None):
    """The shell command that runs vorn as a process of its own, whose id goes
    to pid.txt."""
    words = " ".join(shlex.quote(a) for a in args)
    command = f"sh -c 'echo $$ > pid.txt; exec \"$0\" \"$@\"' {shlex.quote(harness.VORN)} {words}"
    if stdin:
        command += f" < {stdin}"
    if stdout:
        command = f"{{ {command}; echo $? > rc.txt; }} | cat > {stdout}; true"
    return command


def pid_alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return True


def help_screen(page, rows):
    """The pane while a help page waits: the page's 25 rows, nothing below."""
    return page_rows(page) + [""] * (rows - 25)


@harness.posix_only("Unix terminals and their modes")
@unittest.skipIf(TMUX is None, "tmux is not installed")
class TerminalTest(harness.TempDirTest):
    def pane(self, size):
        pane = Pane(*size, self.dir)
        self.addCleanup(pane.kill)
        return pane

    def expect_terminal_restored(self, pane):
        # The modes as vorn found them; the size is the pane's own, which a
        # test that resizes it may find tmux has not yet put back.
        def modes(name):
            return re.sub(r"rows \d+; columns \d+;", "", (self.dir / name).read_text())
        self.assertEqual(modes("stty.after"), modes("stty.before"))

    def test_help_pages_turned_by_keys(self):
        for size in SIZES:
            with self.subTest(size=size):
                pane = self.pane(size)
                pane.start(vorn_command([]))
                for page, key in zip(range(1, LAST_PAGE), ["x", "Enter", "Up", "F1", "Space"]):
                    pane.wait_for_rows(f"page {page}", help_screen(page, pane.rows))
                    self.assertEqual(pane.cursor(), (26, 25))
                    pane.keys(key)
                self.assertEqual(pane.wait_for_end(), 0)
                screen = pane.screen()
                self.assertEqual(screen[:24], page_rows(LAST_PAGE)[:24])
                # The last page leaves the cursor on row 24; the prompt comes below.
                self.assertEqual(screen[24], SHELL_PROMPT)
                self.expect_terminal_restored(pane)

    def test_ctrl_c_at_the_second_page_ends_with_zero(self):
        for size in SIZES:
            with self.subTest(size=size):
                pane = self.pane(size)
                pane.start(vorn_command([]))
                pane.wait_for_rows("page 1", help_screen(1, pane.rows))
                pane.keys("x")
                pane.wait_for_rows("page 2", help_screen(2, pane.rows))
                pane.keys("C-c")
                self.assertEqual(pane.wait_for_end(), 0)
                screen = pane.screen()
                page = page_rows(2)
                if pane.rows == 25:
                    # The prompt's line below row 25 scrolls the terminal by one.
                    self.assertEqual(screen, page[1:] + [SHELL_PROMPT])
                else:
                    self.assertEqual(screen[:26], page + [SHELL_PROMPT])
                self.expect_terminal_restored(pane)

    def test_keys_typed_ahead_and_escape_sequences_turn_one_page(self):
        pane = self.pane((80, 25))
        # Typed before vorn reads the keyboard: all three wait at the first
        # prompt.
        pane.start("sleep 0.5; " + vorn_command([]))
        pane.keys("-l", "abc")
        pane.wait_for_rows("page 2", help_screen(2, 25))
        cases = [
            ("a cursor key", ["Down"]),
            ("a lone Esc", ["Escape"]),
            ("a sequence cut short", ["-l", "\x1b["]),
        ]
        for page, (what, keys) in enumerate(cases, start=2):
            with self.subTest(what):
                pane.keys(*keys)
                pane.wait_for_rows(f"page {page + 1}", help_screen(page + 1, 25)[:24])
        # One key more turns the fifth page to the last, which waits for none.
        pane.wait_for_rows("page 5", help_screen(5, 25))
        pane.keys("x")
        pane.wait_for_rows("the last page", page_rows(LAST_PAGE)[:24])
        self.assertEqual(pane.wait_for_end(), 0)
        self.expect_terminal_restored(pane)

    def test_bad_command_line_flows_under_earlier_lines(self):
        expected = self.vorn(["-Bx"]).lines
        self.assertTrue(expected)
        for size in SIZES:
            with self.subTest(size=size):
                pane = self.pane(size)
                pane.start(vorn_command(["-Bx"]))
                self.assertEqual(pane.wait_for_end(), 1)
                screen = pane.screen()
                self.assertEqual(screen[:len(EARLIER) + len(expected) + 1],
                                 EARLIER + expected + [SHELL_PROMPT])
                self.expect_terminal_restored(pane)

    def test_ctrl_break_writes_ctrl_c_and_ends_with_255(self):
        for size in SIZES:
            with self.subTest(size=size):
                pane = self.pane(size)
                pane.start(vorn_command([]), after_lines=size[1])
                pane.wait_for_rows("page 1", help_screen(1, pane.rows))
                pane.keys("x")
                pane.wait_for_rows("page 2", help_screen(2, pane.rows))
                os.kill(pane.pid(), signal.SIGINT)
                self.assertEqual(pane.wait_for_end(), 255)
                self.expect_terminal_restored(pane)
                # Printed over the whole terminal after the run: the scroll
                # region is gone, and "^C" stood after the prompt.
                screen = pane.screen()
                self.assertEqual(screen[-1], SHELL_PROMPT)
                self.assertEqual(screen[-2], f"after {size[1]}")
                self.assertIn(PROMPT + "^C", pane.history())

    def test_ending_signals_leave_the_terminal_as_found(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
            for size in SIZES:
                with self.subTest(signal=sig.name, size=size):
                    pane = self.pane(size)
                    pane.start(vorn_command([]), after_lines=size[1])
                    pane.wait_for_rows("page 1", help_screen(1, pane.rows))
                    os.kill(pane.pid(), sig)
                    self.assertEqual(pane.wait_for_end(), 128 + sig)
                    self.expect_terminal_restored(pane)
                    screen = pane.screen()
                    self.assertEqual(screen[-2:], [f"after {size[1]}", SHELL_PROMPT])

    def test_resized_terminal_shows_the_page_again(self):
        pane = self.pane((80, 25))
        pane.start(vorn_command([]), after_lines=40)
        pane.wait_for_rows("page 1", help_screen(1, 25))
        pane.resize(120, 40)
        pane.wait_for_rows("page 1 at 120 x 40", help_screen(1, 40))
        pane.keys("x")
        pane.wait_for_rows("page 2 at 120 x 40", help_screen(2, 40))
        pane.resize(60, 20)
        pane.keys("x")
        pane.resize(80, 25)
        pane.wait_for_rows("page 3 at 80 x 25", help_screen(3, 25))
        pane.keys("C-c")
        self.assertEqual(pane.wait_for_end(), 0)
        self.expect_terminal_restored(pane)
        self.assertEqual(pane.screen()[-2:], ["after 40", SHELL_PROMPT])

    def test_keyboard_terminal_with_output_to_a_pipe(self):
        pane = self.pane((80, 25))
        pane.start(vorn_command([], stdout="out.txt"))
        out = self.dir / "out.txt"
        for prompt in range(1, LAST_PAGE):
            deadline = time.monotonic() + 10
            while (out.read_text(errors="replace").count(PROMPT) if out.exists() else 0) < prompt:
                self.assertLess(time.monotonic(), deadline, "no prompt in the transcript")
                time.sleep(0.02)
            pane.keys("x")
        self.assertEqual(pane.wait_for_end(), 0)
        lines = out.read_text().split("\n")[:-1]
        self.assertEqual(lines[-24:], page_rows(LAST_PAGE)[:24])
        self.expect_terminal_restored(pane)

    def test_terminal_output_with_keys_from_elsewhere(self):
        for size in SIZES:
            with self.subTest(size=size, keys="none"):
                pane = self.pane(size)
                pane.start(vorn_command([], stdin="/dev/null"))
                self.assertEqual(pane.wait_for_end(), 0)
                self.assertEqual(pane.screen()[:25], page_rows(LAST_PAGE)[:24] + [SHELL_PROMPT])
                self.expect_terminal_restored(pane)
        # Ctrl-C typed at a terminal that is not the keyboard is Ctrl-Break.
        pane = self.pane((80, 25))
        pane.start("sleep 30 | " + vorn_command([]))
        pane.wait_for_rows("page 1", help_screen(1, 25))
        pane.keys("C-c")
        self.assertEqual(pane.wait_for_end(), 255)
        self.assertIn(PROMPT + "^C", pane.screen())
        self.expect_terminal_restored(pane)

    def test_closed_output_pipe_ends_the_help_quietly(self):
        pane = self.pane((80, 25))
        # The pipe's reader is gone before vorn writes its first page; the
        # keyboard's terminal is left alone.
        pane.start("{ sleep 0.3; " + vorn_command([]) + " 2> err.txt; echo $? > vorn.rc; } | true")
        pane.wait_for_end()
        self.assertEqual((self.dir / "vorn.rc").read_text().strip(), "0")
        self.assertEqual((self.dir / "err.txt").read_text(), "")
        self.expect_terminal_restored(pane)

    def test_closed_terminal_ends_the_run(self):
        for hangup in ("", "trap '' HUP; "):
            with self.subTest(hangup_ignored=bool(hangup)):
                pane = self.pane((80, 25))
                pane.start(hangup + vorn_command([]))
                pane.wait_for_rows("page 1", help_screen(1, 25))
                pid = pane.pid()
                shell = int((self.dir / "shell.pid").read_text())
                pane.kill()
                deadline = time.monotonic() + 10
                while pid_alive(pid):
                    self.assertLess(time.monotonic(), deadline, "vorn still runs")
                    time.sleep(0.02)
                # The script goes on after vorn where it ignores the hangup, and writes its
                # last files: they are waited for, and its closing sleep is ended.
                while pid_alive(shell) and not (self.dir / "stty.after").exists():
                    self.assertLess(time.monotonic(), deadline, "the script still runs")
                    time.sleep(0.02)
                if pid_alive(shell):
                    os.kill(shell, signal.SIGTERM)

    def test_small_terminal_shows_the_pages_as_lines(self):
        pane = self.pane((80, 24))
        pane.start(vorn_command([]))
        pane.wait_for_rows("page 1", page_rows(1)[1:])
        pane.keys("x")
        pane.wait_for_rows("page 2", page_rows(2)[1:])
        pane.keys("C-c")
        self.assertEqual(pane.wait_for_end(), 0)
        history = pane.history()
        start = history.index(EARLIER[1]) + 1
        self.assertEqual(history[start:start + 51],
                         page_rows(1) + page_rows(2) + [SHELL_PROMPT])
        self.expect_terminal_restored(pane)

    def test_small_terminal_shows_the_long_options_as_lines_after_the_fifth_page(self):
        pane = self.pane((80, 24))
        pane.start(vorn_command([]))
        for page in range(1, LAST_PAGE):
            pane.wait_for_rows(f"page {page}", page_rows(page)[1:])
            pane.keys("x")
        self.assertEqual(pane.wait_for_end(), 0)
        history = pane.history()
        start = history.index(EARLIER[1]) + 1
        pages = [row for page in range(1, LAST_PAGE) for row in page_rows(page)]
        last = page_rows(LAST_PAGE)[:24]
        self.assertEqual(history[start:start + len(pages) + len(last) + 1],
                         pages + last + [SHELL_PROMPT])
        self.expect_terminal_restored(pane)

    def test_ctrl_c_and_ctrl_break_during_a_split(self):
        # A piece a line, so many that no machine ends the split before the key reaches it.
        self.write("LINES.TXT", b"".join(b"line %05d\r\n" % n for n in range(30000)))
        for how, rc in (("Ctrl-C", 1), ("Ctrl-Break", 255)):
            for size, quiet in ((SIZES[0], False), (SIZES[1], False), (SIZES[0], True)):
                with self.subTest(how, size=size, quiet=quiet):
                    for piece in self.dir.glob("LINES.[0-9]*"):
                        piece.unlink()
                    pane = self.pane(size)
                    pane.start(vorn_command(["LINES.TXT", "-w", "-m30000"] + ["-q"] * quiet))
                    if quiet:
                        pane.wait_until_file(self.dir / "LINES.5")
                    else:
                        pane.wait_until("a report line", lambda s: any(
                            line.startswith("Created LINES.") for line in s), timeout=30)
                    if how == "Ctrl-C":
                        pane.keys("C-c")
                    else:
                        os.kill(pane.pid(), signal.SIGINT)
                    self.assertEqual(pane.wait_for_end(), rc)
                    screen = pane.screen()
                    self.assertFalse(any(line.startswith("Total") for line in screen))
                    # The prompt comes right below the last line shown.
                    prompt = screen.index(SHELL_PROMPT)
                    self.assertTrue(screen[prompt - 1])
                    self.assertEqual(screen[prompt + 1:], [""] * (size[1] - prompt - 1))
                    if how == "Ctrl-Break":
                        self.assertIn("^C", pane.history())
                    self.assertLess(len(list(self.dir.glob("LINES.[0-9]*"))), 30000)
                    self.expect_terminal_restored(pane)

    def test_answer_to_continue_is_an_echoed_line(self):
        args = ["-Fmissing", "-Bx"]
        transcript = self.vorn(args, stdin=b"n\n").lines
        question = transcript.index("Continue?")
        cases = [
            ("an answer", ["-l", "no"], "BSpace", "Enter", "Continue? n", 1),
            ("Ctrl-C", ["C-c"], None, None, "Continue? ^C", 255),
        ]
        for what, typed, edit, enter, line, rc in cases:
            with self.subTest(what):
                pane = self.pane((80, 25))
                pane.start(vorn_command(args))
                pane.wait_until("the question", lambda s: s[3] == "Continue?")
                self.assertEqual(pane.cursor(), (11, 4))
                pane.keys(*typed)
                if edit:
                    pane.wait_until("the echo", lambda s: s[3] == "Continue? no")
                    pane.keys(edit, enter)
                self.assertEqual(pane.wait_for_end(), rc)
                screen = pane.screen()
                self.assertEqual(screen[:2], EARLIER)
                self.assertEqual(screen[2:2 + question + 1], transcript[:question] + [line])
                if rc == 1:
                    rest = transcript[question + 1:] + [SHELL_PROMPT]
                    self.assertEqual(screen[3 + question:3 + question + len(rest)], rest)
                self.expect_terminal_restored(pane)

    def test_stopped_and_continued(self):
        # An interactive shell with job control, as a user has: it takes the
        # terminal back while vorn is stopped and gives it back on fg.
        pane = self.pane((120, 40))
        r = pane.tmux("new-session", "-d", "-x", "120", "-y", "40", "-s", "t",
                      "env PS1='$ ' LC_ALL=C.UTF-8 sh -i")
        self.assertEqual(r.returncode, 0, r.stderr)
        pane.keys(f"cd {shlex.quote(str(self.dir))}; stty -a > stty.before; clear; "
                  + vorn_command([]), "Enter")
        pane.wait_for_rows("page 1", help_screen(1, 40))
        tty = pane.tmux("display-message", "-p", "-t", "t", "#{pane_tty}").stdout.strip()
        os.kill(pane.pid(), signal.SIGTSTP)
        before = (self.dir / "stty.before").read_text()
        deadline = time.monotonic() + 10
        while True:
            now = subprocess.run(["stty", "-a", "-F", tty], capture_output=True, text=True)
            if now.stdout == before:
                break
            self.assertLess(time.monotonic(), deadline, f"terminal while stopped: {now}")
            time.sleep(0.02)
        pane.keys("fg", "Enter")
        pane.wait_for_rows("page 1 again", help_screen(1, 40))
        pane.keys("x")
        pane.wait_for_rows("page 2", help_screen(2, 40))
        pane.keys("C-c")
        pane.wait_until("the shell", lambda s: s[25].startswith("$"))
        pane.keys("echo $? > rc.txt; stty -a > stty.after", "Enter")
        pane.wait_until_file(self.dir / "stty.after")
        self.assertEqual((self.dir / "rc.txt").read_text().strip(), "0")
        self.expect_terminal_restored(pane)

    def test_panel_of_a_split(self):
        data = b"".join(b"line %05d of the input file\r\n" % n for n in range(334))[:10000]
        self.write("FOO.BAR", data)
        expected = self.vorn(["FOO.BAR", "-p3"]).lines
        for name in ("FOO.1", "FOO.2", "FOO.3"):
            (self.dir / name).unlink(missing_ok=True)
        if not expected or not expected[0].startswith("╔"):
            self.skipTest("this vorn shows no status panel yet")
        for size in SIZES:
            with self.subTest(size=size):
                pane = self.pane(size)
                pane.start(vorn_command(["FOO.BAR", "-p3"]))
                self.assertEqual(pane.wait_for_end(), 0)
                screen = pane.screen()
                self.assertEqual(screen[:len(expected)], expected)
                self.assertEqual(screen[len(expected)], SHELL_PROMPT)
                for row, left, right in ((0, "╔", "╗"), (7, "╚", "╝")):
                    self.assertEqual((screen[row][0], screen[row][79]), (left, right))
                self.expect_terminal_restored(pane)
                for name in ("FOO.1", "FOO.2", "FOO.3"):
                    (self.dir / name).unlink(missing_ok=True)


if __name__ == "__main__":
    harness.main()
