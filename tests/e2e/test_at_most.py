"""--at-most: with -S, every piece's file, its header and end mark included,
holds at most the size, cut after (with -H before) the last return string
that ends within it, at most -L bytes back from the cap; where there is none
the piece ends at the cap, its report line saying the string was not
matched. Held to a plain model of the rule, on files and on pipes."""
import random
import re
import subprocess
import unittest

import harness

CREATED = re.compile(r"Created (\S+) +(\d+) bytes(.*)$")
NOT_MATCHED = "  (return string not matched)"


def fold(b):
    return b.upper()


def model(data, cap, ret, after=True, limit=1000, ignore_case=True, header_lines=0,
          end_mark=True):
    """The pieces the rule makes of data: (file bytes, not matched) each."""
    norm = fold if ignore_case else (lambda b: b)
    header = b""
    if header_lines:
        at = 0
        for _ in range(header_lines):
            at = norm(data).index(norm(ret), at) + len(ret)
        header = data[:at]
    pieces, start = [], 0
    mark = b"\x1a" if end_mark else b""
    while start < len(data):
        head = header if pieces else b""
        room = cap - len(head) - len(mark)
        rest = data[start:]
        if len(rest) <= room:
            pieces.append((head + rest + mark, False))
            break
        end, not_matched = room, True
        for p in range(room, max(1, room - limit) - 1, -1):
            at = p - len(ret) if after else p
            if at >= 0 and at + len(ret) <= len(rest) and norm(rest[at:at + len(ret)]) == norm(ret):
                end, not_matched = p, False
                break
        pieces.append((head + rest[:end] + mark, not_matched))
        start += end
    return pieces


def lines_text(seed, count, eol, longest=60, long_every=0):
    """count lines of letters ended by eol, one in long_every (if any) longer than any search."""
    rng = random.Random(seed)
    out = []
    for n in range(count):
        width = 300 if long_every and n % long_every == 0 else rng.randint(0, longest)
        out.append(bytes(rng.choices(b"abcdefXYZ ,;", k=width)) + eol)
    return b"".join(out)


def pieces_of(directory, stem):
    found = [p for p in directory.iterdir()
             if p.name.startswith(stem + ".") and p.name[len(stem) + 1:].isdigit()]
    found.sort(key=lambda p: int(p.name[len(stem) + 1:]))
    return [p.read_bytes() for p in found]


# (label, data, cap, switches, model's keywords)
CRLF = lines_text(1, 500, b"\r\n")
LF = lines_text(2, 500, b"\n", long_every=37)
# Past a MiB: the file's ends are planned ahead of the copy, and a stream's
# look back spans more than one read.
BIG = lines_text(3, 60000, b"\n", longest=80)
LONG_LINES = b"".join(bytes([65 + n % 26]) * (90000 + n * 977 % 50000) + b"\n"
                      for n in range(40))
CASES = [
    ("CR LF lines, end marks", CRLF, 700, [], {}),
    ("CR LF lines, -Z", CRLF, 700, ["-z"], {"end_mark": False}),
    ("LF lines, lines past the limit", LF, 500, ["-n$0A", "-L40"],
     {"ret": b"\n", "limit": 40}),
    ("LF lines, -H", LF, 500, ["-n$0A", "-h"], {"ret": b"\n", "after": False}),
    ("header of two lines", CRLF, 300, ["--header=2"], {"header_lines": 2}),
    ("header, -Z, -H", CRLF, 300, ["--header", "-z", "-h"],
     {"header_lines": 1, "end_mark": False, "after": False}),
    ("a word, case folded", LF, 400, ["-nxyz"], {"ret": b"xyz"}),
    ("a word, -C", LF, 400, ["-nxyz", "-c"], {"ret": b"xyz", "ignore_case": False}),
    ("cap past the input", CRLF, 1 << 20, [], {}),
    ("a range", CRLF, 500, ["-b101", "-e9000"], {"range": (101, 9000)}),
    ("past a MiB, one thread", BIG, 300000, ["-n$0A", "-z", "--threads=1"],
     {"ret": b"\n", "end_mark": False}),
    ("past a MiB, on threads", BIG, 300000, ["-n$0A", "-z", "--threads=4"],
     {"ret": b"\n", "end_mark": False}),
    ("past a MiB, on eight threads, end marks", BIG, 300000, ["-n$0A", "--threads=8"],
     {"ret": b"\n"}),
    ("long lines, a long search", LONG_LINES, 200000, ["-n$0A", "-L30000"],
     {"ret": b"\n", "limit": 30000}),
    ("a search longer than a MiB", LONG_LINES, 1500000, ["-n$0A", "-L1200000"],
     {"ret": b"\n", "limit": 1200000}),
]


class Checks:
    def check(self, label, data, cap, switches, keywords, run, files):
        keywords = {"ret": b"\r\n", **keywords}
        first, last = keywords.pop("range", (1, len(data)))
        want = model(data[first - 1:last], cap, **keywords)
        self.assertEqual(run.rc, 0, (label, run))
        self.assertEqual([len(f) for f in files], [len(w) for w, _ in want], label)
        self.assertEqual(files, [w for w, _ in want], label)
        self.assertTrue(all(len(f) <= cap for f in files), label)
        shown = [m.groups() for m in map(CREATED.search, run.lines) if m]
        self.assertEqual([(int(size), rest == NOT_MATCHED) for _, size, rest in shown],
                         [(len(w), nm) for w, nm in want], label)


class AtMostSplits(Checks, harness.TempDirTest):
    def test_every_piece_is_at_most_the_cap_as_the_model_cuts_it(self):
        for label, data, cap, switches, keywords in CASES:
            with self.subTest(label):
                where = self.dir / f"f{CASES.index((label, data, cap, switches, keywords))}"
                where.mkdir()
                (where / "in.txt").write_bytes(data)
                run = harness.vorn(["in.txt", f"-s{cap}", "--at-most", "-m9999", *switches],
                                   cwd=where)
                self.check(label, data, cap, switches, keywords, run, pieces_of(where, "IN"))

    def test_the_plan_rows_show_the_cap_and_the_fewest_pieces(self):
        self.write("in.txt", CRLF)
        for args, count in ((["-s700"], -(-len(CRLF) // 699)), (["-s700", "-z"], -(-len(CRLF) // 700))):
            with self.subTest(args):
                run = self.vorn(["in.txt", *args, "--at-most", "-m9999", "-t"])
                self.assertEqual(run.rc, 0, run)
                text = "\n".join(run.lines)
                self.assertRegex(text, r"Number of partitions: +%d\b" % count)
                self.assertRegex(text, r"Partition size: +700\b")

    def test_the_cases_differ_from_a_split_without_the_cap(self):
        # A test that the cap changes something: -S alone makes pieces of at
        # least the size, larger than the cap.
        (self.dir / "in.txt").write_bytes(CRLF)
        run = self.vorn(["in.txt", "-s700", "-m9999"])
        self.assertEqual(run.rc, 0, run)
        self.assertTrue(any(len(f) > 700 for f in pieces_of(self.dir, "IN")))

    def test_refusals_write_nothing(self):
        self.write("in.txt", CRLF)
        cases = [
            (["-p3", "--at-most"], ["--at-most and -P cannot be used together"]),
            (["-s100", "-w", "--at-most"], ["--at-most and -W cannot be used together"]),
            (["--at-most"], ["--at-most and -P cannot be used together"]),
            (["-s1", "--at-most"], ["--at-most: a piece of at most 1 bytes has no room for",
                                    "the end mark and one byte of the input."]),
            (["-s20", "--at-most", "--header", "-n$0A", "-z"],
             ["--at-most: a piece of at most 20 bytes has no room for"]),
        ]
        header = CRLF[:CRLF.index(b"\r\n") + 2]
        cases.append((["-s%d" % (len(header) + 1), "--at-most", "--header"],
                      ["--at-most: a piece of at most %d bytes has no room for" % (len(header) + 1),
                       "the %d-byte header, the end mark and one byte of the input."
                       % len(header)]))
        for args, lines in cases:
            with self.subTest(args):
                data = CRLF if "-n$0A" not in args else b"x" * 30 + b"\n" + b"y" * 30
                self.write("in.txt", data)
                run = self.vorn(["in.txt", *args])
                self.assertEqual(run.rc, 1, run)
                text = "\n".join(run.lines)
                for line in lines:
                    self.assertIn(line, text)
                self.assertEqual(pieces_of(self.dir, "IN"), [])

    def test_room_for_the_header_and_one_byte_is_enough(self):
        header = CRLF[:CRLF.index(b"\r\n") + 2]
        self.write("in.txt", CRLF[:2000])
        cap = len(header) + 2
        run = self.vorn(["in.txt", f"-s{cap}", "--at-most", "--header", "-m9999"])
        self.check("smallest cap", CRLF[:2000], cap, [], {"header_lines": 1}, run,
                   pieces_of(self.dir, "IN"))


@harness.posix_only("pipes named as /dev/stdin")
class AtMostStreams(Checks, harness.TempDirTest):
    """The same cases through a pipe: the pieces of STDIN as of a file."""

    def test_every_piece_is_at_most_the_cap_as_the_model_cuts_it(self):
        for n, (label, data, cap, switches, keywords) in enumerate(CASES):
            with self.subTest(label):
                where = self.dir / f"p{n}"
                where.mkdir()
                proc = subprocess.run(
                    harness.command(harness.VORN, ["/dev/stdin", f"-s{cap}", "--at-most",
                                                   "-m9999", *switches]),
                    input=data, cwd=where, capture_output=True, timeout=60)
                self.check(label, data, cap, switches, keywords, harness.Result(proc),
                           pieces_of(where, "STDIN"))

    def test_a_header_without_room_is_refused_before_any_piece(self):
        header = CRLF[:CRLF.index(b"\r\n") + 2]
        proc = subprocess.run(
            harness.command(harness.VORN, ["/dev/stdin", "-s%d" % (len(header) + 1),
                                           "--at-most", "--header"]),
            input=CRLF, cwd=self.dir, capture_output=True, timeout=60)
        run = harness.Result(proc)
        self.assertEqual(run.rc, 1, run)
        self.assertIn("the %d-byte header, the end mark and one byte of the input."
                      % len(header), run.lines)
        self.assertEqual(pieces_of(self.dir, "STDIN"), [])


if __name__ == "__main__":
    harness.main()
