"""The hint that closes a split whose searches went astray: lines that end
in LF alone, searched for CR LF, get the line that names -n$0A; pieces that
reached the search limit although the return string is there get the line
that names -L and the limit. It follows every other line of the run, goes to
standard error under -Q, and "Header not found" carries the LF one too."""
import re
import subprocess
import unittest

import harness
from splitmodel import LF_HINT

LIMIT_HINT = re.compile(r"^(\d+) pieces? reached the search limit of (\d+) bytes: "
                        r"-L sets a longer one\.$")
NOT_MATCHED = "(return string not matched)"
HINT_WORDS = ("No line ended", "search limit of")


def lines_of(text, eol):
    return b"".join(b"entry %05d holds a little text%s" % (n, eol) for n in range(3000))


LF_TEXT = lines_of("", b"\n")
CRLF_TEXT = lines_of("", b"\r\n")
# Lines of 3000 bytes, each ended by CR LF: longer than a 500-byte limit.
LONG_LINES = b"".join(b"x" * 3000 + b"\r\n" for _ in range(12))


def hints(lines):
    return [line for line in lines if any(word in line for word in HINT_WORDS)]


class SplitHints(harness.TempDirTest):
    def split(self, data, args):
        self.write("LOG.TXT", data)
        return self.vorn(["LOG.TXT", *args])

    def test_the_last_line_names_what_would_break_the_lines(self):
        # (what, input, switches, the hint expected: a text, LIMIT_HINT or None)
        rows = [
            ("LF lines, default CR LF", LF_TEXT, ["-s10000"], LF_HINT),
            ("LF lines, one piece at each return string", LF_TEXT, ["-w"], LF_HINT),
            ("LF lines, break before the string", LF_TEXT, ["-s20000", "-h"], LF_HINT),
            ("LF lines with -n$0A", LF_TEXT, ["-s10000", "-n$0A"], None),
            ("CR LF lines", CRLF_TEXT, ["-s10000"], None),
            ("LF lines, pieces of at most a size", LF_TEXT, ["-s10000", "--at-most"], LF_HINT),
            ("CR LF lines, pieces of at most a size", CRLF_TEXT, ["-s10000", "--at-most"],
             None),
            ("LF lines, exact breaks: nothing searched", LF_TEXT, ["-s10000", "-x"], None),
            ("no line end at all", b"x" * 60000, ["-s10000"], None),
            ("lines longer than the limit", LONG_LINES, ["-s1000", "-l500"], LIMIT_HINT),
            ("the same lines within the default limit", LONG_LINES, ["-s1000", "-l5000"], None),
        ]
        for what, data, args, expected in rows:
            with self.subTest(what):
                for stale in self.dir.glob("LOG.[0-9]*"):
                    stale.unlink()
                run = self.split(data, args)
                self.assertEqual(run.rc, 0, run)
                self.assertEqual(run.err, b"", run)
                unmatched = sum(NOT_MATCHED in line for line in run.lines)
                if expected is None:
                    self.assertEqual(hints(run.lines), [], run)
                    self.assertEqual(run.lines[-1].strip(), "=========", run)
                    continue
                # The hint is the last line, right after the totals, once.
                self.assertEqual(hints(run.lines), [run.lines[-1]], run)
                self.assertEqual(run.lines[-2].strip(), "=========", run)
                if expected is LIMIT_HINT:
                    m = LIMIT_HINT.match(run.lines[-1])
                    self.assertIsNotNone(m, run.lines[-1])
                    self.assertEqual(int(m.group(1)), unmatched)
                    self.assertGreater(unmatched, 0)
                    self.assertEqual(m.group(2), "500")
                else:
                    self.assertEqual(run.lines[-1], expected)

    def test_a_quiet_split_writes_the_hint_on_standard_error(self):
        # (what, input, switches, whether a hint is expected)
        rows = [("LF lines", LF_TEXT, ["-s10000"], True),
                ("CR LF lines", CRLF_TEXT, ["-s10000"], False),
                ("lines longer than the limit", LONG_LINES, ["-s1000", "-l1K"], True)]
        for what, data, args, hinted in rows:
            for stale in self.dir.glob("LOG.[0-9]*"):
                stale.unlink()
            shown = self.split(data, args)
            self.assertEqual(shown.rc, 0, shown)
            shown_pieces = self.pieces()
            for switch in ("-Q", "-q"):
                with self.subTest(what, switch=switch):
                    for stale in self.dir.glob("LOG.[0-9]*"):
                        stale.unlink()
                    run = self.split(data, [*args, switch])
                    self.assertEqual(run.rc, 0, run)
                    self.assertEqual(run.out, b"", run)
                    # The line the run that shows its lines ends with, alone.
                    expected = shown.lines[-1] + "\n" if hinted else ""
                    self.assertEqual(run.err.decode(), expected)
                    self.assertEqual(hints([expected]), [expected] if hinted else [])
                    self.assertEqual(self.pieces(), shown_pieces)

    def pieces(self):
        return [(p.name, p.read_bytes()) for p in sorted(
            self.dir.glob("LOG.[0-9]*"), key=lambda p: int(p.suffix[1:]))]

    def test_header_not_found_names_lf_where_no_line_ends_in_cr_lf(self):
        message = "Header not found: fewer than 2 return strings in the range's first 1 MiB."
        rows = [("LF lines", b"id,name\nfoo,1\nbar,2\n", [], [message, LF_HINT]),
                ("LF lines, quiet", b"id,name\nfoo,1\nbar,2\n", ["-Q"], [message, LF_HINT]),
                ("one line in CR LF", b"id,name\r\nfoo,1\nbar,2\n", [], [message]),
                ("no line end", b"id,name", [], [message])]
        for what, data, args, expected in rows:
            with self.subTest(what):
                run = self.split(data, ["-s5", "--header=2", *args])
                self.assertEqual(run.rc, 1, run)
                self.assertEqual(run.lines[-len(expected):], expected, run)
                self.assertEqual(hints(run.lines), expected[1:], run)
                self.assertEqual(run.err, b"", run)
                self.assertEqual(list(self.dir.glob("LOG.[0-9]*")), [])


@harness.posix_only("a pipe named as /dev/stdin")
class StreamHints(harness.TempDirTest):
    def piped(self, data, args):
        proc = subprocess.run(harness.command(harness.VORN, ["/dev/stdin", *args]), input=data,
                              cwd=self.dir, capture_output=True, timeout=60)
        return harness.Result(proc)

    def clear(self):
        for stale in self.dir.glob("STDIN.*"):
            stale.unlink()

    def test_a_stream_split_gets_the_same_hints(self):
        rows = [(LF_TEXT, ["-s10000"], LF_HINT),
                (CRLF_TEXT, ["-s10000"], None),
                (LF_TEXT, ["-s10000", "--at-most"], LF_HINT),
                (CRLF_TEXT, ["-s10000", "--at-most"], None),
                (LONG_LINES, ["-s1000", "-l500"], LIMIT_HINT)]
        for data, args, expected in rows:
            with self.subTest(args=args, crlf=b"\r\n" in data):
                self.clear()
                run = self.piped(data, args)
                self.assertEqual(run.rc, 0, run)
                self.clear()
                quiet = self.piped(data, [*args, "-Q"])
                self.assertEqual(quiet.rc, 0, quiet)
                self.assertEqual(quiet.out, b"", quiet)
                if expected is None:
                    self.assertEqual(hints(run.lines), [], run)
                    self.assertEqual(quiet.err, b"", quiet)
                    continue
                self.assertEqual(hints(run.lines), [run.lines[-1]], run)
                self.assertEqual(run.lines[-2].strip(), "=========", run)
                self.assertEqual(quiet.err.decode(), run.lines[-1] + "\n")
                if expected is LIMIT_HINT:
                    self.assertRegex(run.lines[-1], LIMIT_HINT)
                else:
                    self.assertEqual(run.lines[-1], expected)

if __name__ == "__main__":
    harness.main()
