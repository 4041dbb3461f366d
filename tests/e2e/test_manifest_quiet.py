"""Quiet checks and the checks' progress: --verify and --join with -Q (or -q)
write only what is wrong, with the exit codes they have without it; on a
terminal a long check shows how far it is on one line, rewritten in place
and erased before the run's own lines, and never in a pipe or under -Q."""
import os
import pty
import re
import select
import subprocess
import time

import harness
from harness import change_byte, numbered_lines

MANIFEST = "NUMS.sha256"
GIB = 1 << 30


def break_range_record(path):
    """The manifest's range digest changed: every piece still whole."""
    lines = path.read_text().split("\n")
    for k, line in enumerate(lines):
        if line.startswith("# range sha256 "):
            digest = line.split()[-1]
            flipped = ("1" if digest[0] == "0" else "0") + digest[1:]
            lines[k] = "# range sha256 " + flipped
    path.write_text("\n".join(lines))


class QuietSet(harness.TempDirTest):
    """Eight pieces and their manifest, made afresh for each test and case."""

    def setUp(self):
        super().setUp()
        self.data = numbered_lines(4000)
        self.make_set()

    def make_set(self):
        for path in sorted(self.dir.rglob("*"), reverse=True):
            path.rmdir() if path.is_dir() else path.unlink()
        self.write("nums", self.data)
        r = self.vorn(["nums", "-p8", "-q", "--manifest"])
        self.assertEqual(r.rc, 0, r)

    def damage(self, how):
        if how == "changed and missing":
            change_byte(self.dir / "NUMS.2", 100)
            (self.dir / "NUMS.5").unlink()
        elif how == "range":
            break_range_record(self.dir / MANIFEST)


class QuietVerify(QuietSet):
    # label, damage, switches, lines, exit code
    CASES = [
        ("whole, -q", None, ["-q"], [], 0),
        ("whole, -Q", None, ["-Q"], [], 0),
        ("whole, -q and -Q", None, ["-q", "-Q"], [], 0),
        ("bad pieces", "changed and missing", ["-Q"],
         ["NUMS.2: FAILED changed", "NUMS.5: FAILED missing"], 1),
        ("pieces whole, range not", "range", ["-q"],
         [f"The pieces do not make the range {MANIFEST} records: FAILED"], 1),
    ]

    def test_a_quiet_check_writes_only_what_is_wrong(self):
        for label, damage, switches, lines, rc in self.CASES:
            with self.subTest(label):
                self.make_set()
                self.damage(damage)
                loud = self.vorn(["--verify", MANIFEST])
                quiet = self.vorn(["--verify", MANIFEST, *switches])
                self.assertEqual((quiet.rc, quiet.lines), (rc, lines), quiet)
                self.assertEqual(quiet.err, b"")
                # Same verdict, and each line quiet writes is one the loud
                # check writes.
                self.assertEqual(loud.rc, rc, loud)
                for line in lines:
                    self.assertIn(line, loud.lines)

    def test_any_other_word_after_the_manifest_is_still_refused(self):
        for extra in (["-P3"], ["-Q", "-T"], ["-Oback"], ["other.sha256"], ["-"]):
            with self.subTest(extra):
                r = self.vorn(["--verify", MANIFEST, *extra])
                self.assertEqual((r.rc, r.lines),
                                 (1, ["--verify takes the name of a manifest and -Q only."]))


class QuietJoin(QuietSet):
    def test_a_quiet_join_that_succeeds_writes_nothing(self):
        # the switches, and a file in the result's place before the join
        cases = [(["-Oback", "-q"], False), (["-Q", "-Oback"], False),
                 (["-Oback", "-T", "-q"], True)]
        for switches, exists in cases:
            with self.subTest(switches):
                self.make_set()
                if exists:
                    self.write("back/nums", b"an older file")
                r = self.vorn(["--join", MANIFEST, *switches])
                self.assertEqual((r.rc, r.out, r.err), (0, b"", b""), r)
                self.assertEqual((self.dir / "back" / "nums").read_bytes(), self.data)

    def test_a_quiet_join_that_fails_still_says_what_failed(self):
        # label, damage, the result in place before the join
        cases = [
            ("bad pieces", "changed and missing", False),
            ("range", "range", False),
            ("result exists", None, True),
        ]
        for label, damage, exists in cases:
            with self.subTest(label):
                self.make_set()
                self.damage(damage)
                (self.dir / "back").mkdir()
                if exists:
                    (self.dir / "back" / "nums").write_bytes(b"already here")
                loud = self.vorn(["--join", MANIFEST, "-Oback"])
                quiet = self.vorn(["--join", MANIFEST, "-Oback", "-Q"])
                self.assertEqual(quiet.rc, 1, quiet)
                self.assertEqual((quiet.rc, quiet.lines), (loud.rc, loud.lines))
                self.assertTrue(quiet.lines, quiet)
                if exists:
                    self.assertEqual((self.dir / "back" / "nums").read_bytes(), b"already here")
                else:
                    self.assertEqual(quiet.lines[-1], "Nothing joined.")
                    self.assertFalse((self.dir / "back" / "nums").exists())

    def test_other_switches_are_still_refused(self):
        r = self.vorn(["--join", MANIFEST, "-Q", "-x"])
        self.assertEqual((r.rc, r.lines), (1, ["--join takes -O, -T and -Q only: -x"]))


PIECES = 4
PIECE_BYTES = GIB // 2
ZERO_DIGEST = "0" * 64

PROGRESS = re.compile(r"^(Checking|Joining) (BIG\.\d+)   (\d+) of (\d+) bytes \((\d+)%\)$")


class LargeSet(harness.TempDirTest):
    """A set of four sparse pieces of 512 MiB each, whose manifest records
    digests none of them has: every piece has its length, so every byte is
    read and hashed (by --join also copied), and the check lasts long enough
    to show its progress; its verdict is that every piece changed."""

    def setUp(self):
        super().setUp()
        lines = ["# vorn manifest 1",
                 f"# input size {PIECES * PIECE_BYTES} first 1 last {PIECES * PIECE_BYTES} "
                 "name big",
                 "# range sha256 " + ZERO_DIGEST]
        for k in range(PIECES):
            with open(self.dir / f"BIG.{k + 1}", "wb") as piece:
                piece.truncate(PIECE_BYTES)
            lines.append(f"# piece first {k * PIECE_BYTES + 1} bytes {PIECE_BYTES} mark no "
                         f"name BIG.{k + 1}")
        lines += [f"{ZERO_DIGEST}  BIG.{k + 1}" for k in range(PIECES)]
        (self.dir / "BIG.sha256").write_text("\n".join(lines) + "\n")
        self.verdict = [f"BIG.{k + 1}: FAILED changed" for k in range(PIECES)]

    def expected_lines(self, command, quiet=False):
        if command == "--verify":
            return self.verdict + ([] if quiet else [f"{PIECES} of {PIECES} pieces FAILED"])
        return self.verdict + ["Nothing joined."]

    def args(self, command):
        return [command, "BIG.sha256"] + (["-Oback"] if command == "--join" else [])


class NoProgressInAPipe(LargeSet):
    def test_a_long_check_into_a_pipe_writes_only_its_lines(self):
        for command in ("--verify", "--join"):
            with self.subTest(command):
                (self.dir / "back").mkdir(exist_ok=True)
                r = self.vorn(self.args(command), timeout=300)
                self.assertEqual((r.rc, r.lines), (1, self.expected_lines(command)), r)
                self.assertNotIn(b"\r", r.out.replace(b"\r\n", b"\n"))
                self.assertNotIn(b"Checking", r.out + r.err)
                self.assertNotIn(b"Joining", r.out + r.err)


def run_on_terminal(args, cwd):
    """Runs vorn with standard output on a pseudo-terminal; its exit code,
    what the terminal received, the seconds from its start to the first
    byte, and the seconds it ran."""
    master, slave = pty.openpty()
    start = time.monotonic()
    proc = subprocess.Popen(harness.command(harness.VORN, args), cwd=cwd, stdin=subprocess.DEVNULL,
                            stdout=slave, stderr=subprocess.PIPE)
    os.close(slave)
    out, first = b"", None
    while True:
        ready, _, _ = select.select([master], [], [], 300)
        if not ready:
            proc.kill()
            raise AssertionError("vorn wrote nothing for 300 seconds")
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the terminal's other side has closed
            break
        if not chunk:
            break
        if first is None:
            first = time.monotonic() - start
        out += chunk
    proc.wait()
    os.close(master)
    proc.stderr.close()
    return proc.returncode, out, first, time.monotonic() - start


@harness.posix_only("a pseudo-terminal as standard output")
class ProgressOnATerminal(LargeSet):
    # the command, its word, the total it counts (--verify hashes every
    # piece and the range once more; --join the range it writes)
    CASES = [("--verify", "Checking", 2 * PIECES * PIECE_BYTES),
             ("--join", "Joining", PIECES * PIECE_BYTES)]

    def test_a_long_check_shows_how_far_it_is_then_its_lines(self):
        for command, word, total in self.CASES:
            with self.subTest(command):
                (self.dir / "back").mkdir(exist_ok=True)
                rc, out, first, seconds = run_on_terminal(self.args(command), self.dir)
                self.assertEqual(rc, 1, out)
                # The run's own lines come whole after the progress, as a
                # pipe gets them (the terminal ends each with CR LF).
                lines = "".join(line + "\r\n" for line in self.expected_lines(command)).encode()
                self.assertTrue(out.endswith(lines), out[-500:])
                progress = out[:-len(lines)].decode()
                self.assertTrue(progress.startswith("\r"), progress[:100])
                parts = progress.split("\r")[1:]
                texts = [p.rstrip(" ") for p in parts if p.strip()]
                self.assertTrue(texts, "no progress line was drawn")
                # The last part blanks the line as far as the last text
                # reached, and leaves the cursor at its start.
                self.assertEqual(parts[-1], "")
                self.assertTrue(parts[-2].strip() == "" and len(parts[-2]) >= len(texts[-1]),
                                parts[-3:])
                dones = []
                for text in texts:
                    m = PROGRESS.match(text)
                    self.assertIsNotNone(m, text)
                    self.assertEqual(m.group(1), word)
                    done, shown_total, percent = int(m.group(3)), int(m.group(4)), int(m.group(5))
                    self.assertEqual(shown_total, total)
                    self.assertLessEqual(done, total)
                    self.assertEqual(percent, done * 100 // total)
                    self.assertLessEqual(int(m.group(2)[4:]), PIECES)
                    dones.append(done)
                self.assertEqual(dones, sorted(dones), "the bytes done went back")
                # Half a second before the first line; ten a second at most.
                self.assertGreaterEqual(first, 0.5)
                self.assertLessEqual(len(texts), 10 * (seconds - 0.5) + 1)

    def test_a_quiet_check_on_a_terminal_shows_no_progress(self):
        for command in ("--verify", "--join"):
            with self.subTest(command):
                (self.dir / "back").mkdir(exist_ok=True)
                rc, out, _, _ = run_on_terminal(self.args(command) + ["-Q"], self.dir)
                self.assertEqual(rc, 1, out)
                lines = self.expected_lines(command, quiet=True)
                self.assertEqual(out, "".join(line + "\r\n" for line in lines).encode())


if __name__ == "__main__":
    harness.main()
