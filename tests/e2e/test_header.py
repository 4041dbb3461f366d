"""--header repeats the range's first lines at the top of every piece after
the first, leaving the split's rules as they are; --digits writes the piece
numbers zero-padded. CSV pieces parse, the manifest records the header and
--join drops it again."""
import csv
import io
import re
import shutil
import subprocess
import unittest

import harness

SHA256SUM = shutil.which("sha256sum")
CREATED = re.compile(r"Created (\S+) +(\d+) bytes")
TOTAL = re.compile(r"Total +(\d+) bytes")


def csv_bytes(eol, rows=400, head=(b"id,name,note",)):
    """A CSV file with the header lines `head`, quoted fields holding commas
    among the rows, every line ended by eol."""
    lines = list(head)
    for n in range(rows):
        note = b'"%d, or so"' % (n * 7) if n % 3 == 0 else b"plain%d" % n
        lines.append(b"%d,name %d,%s" % (n, n * n, note))
    return b"".join(line + eol for line in lines)


def pieces(directory, stem):
    """The pieces of `stem` in `directory`, in piece order: (name, bytes)."""
    found = [p for p in directory.iterdir() if p.name.startswith(stem + ".") and
             p.name[len(stem) + 1:].isdigit()]
    found.sort(key=lambda p: int(p.name[len(stem) + 1:]))
    return [(p.name, p.read_bytes()) for p in found]


def without_mark(data, marked):
    if marked:
        assert data.endswith(b"\x1a"), data[-8:]
        return data[:-1]
    return data


class HeaderSplits(harness.TempDirTest):
    def split_both(self, name, data, args):
        """The split with --header in with/ and without it in plain/: the
        results and their pieces."""
        got = {}
        for side, extra in (("with", ["--header"]), ("plain", [])):
            (self.dir / side).mkdir()
            (self.dir / side / name).write_bytes(data)
            run = harness.vorn([name, *args, *extra], cwd=self.dir / side)
            self.assertEqual(run.rc, 0, run)
            got[side] = (run, pieces(self.dir / side, name.split(".")[0]))
        return got

    def assert_report_counts_the_files(self, run, files):
        """Each report line and the total count the bytes each file holds."""
        shown = [(m.group(1), int(m.group(2))) for m in map(CREATED.search, run.lines) if m]
        self.assertEqual(shown, [(n, len(b)) for n, b in files])
        total = [int(m.group(1)) for m in map(TOTAL.search, run.lines) if m]
        self.assertEqual(total, [sum(len(b) for _, b in files)])

    def test_csv_pieces_begin_with_the_header_and_keep_the_splits_bytes(self):
        # label, line end, arguments
        cases = [
            ("LF -S", b"\n", ["-s2000", "-n$0A"]),
            ("LF -S -Z", b"\n", ["-s2000", "-n$0A", "-z"]),
            ("CR LF -S", b"\r\n", ["-s2000"]),
            ("CR LF -S -Z", b"\r\n", ["-s2000", "-z"]),
            ("LF -P", b"\n", ["-p5", "-n$0A"]),
            ("CR LF -P -Z", b"\r\n", ["-p5", "-z"]),
        ]
        for label, eol, args in cases:
            with self.subTest(label):
                for side in ("with", "plain"):
                    shutil.rmtree(self.dir / side, ignore_errors=True)
                data = csv_bytes(eol)
                header = data[:data.index(eol) + len(eol)]
                got = self.split_both("DATA.CSV", data, args)
                run, files = got["with"]
                plain = got["plain"][1]
                marked = "-z" not in args
                self.assertGreater(len(files), 2)
                self.assertEqual([n for n, _ in files], [n for n, _ in plain])
                self.assert_report_counts_the_files(run, files)
                joined = b""
                for k, ((name, body), (_, alone)) in enumerate(zip(files, plain)):
                    # The piece is the header and the same piece a split
                    # without --header writes.
                    self.assertEqual(body, (header if k else b"") + alone, name)
                    body = without_mark(body, marked)
                    joined += body[len(header):] if k else body
                    rows = list(csv.reader(io.StringIO(body.decode(), newline="")))
                    self.assertEqual(rows[0], ["id", "name", "note"], name)
                    self.assertTrue(all(len(row) == 3 for row in rows), name)
                self.assertEqual(joined, data)

    def test_the_rules_and_the_range_that_shape_a_header(self):
        lf = csv_bytes(b"\n", rows=30, head=(b"# export", b"# v2", b"id,name,note"))
        # label, input, arguments, the header, pieces checked against a
        # split without --header (for the --header given in the arguments)
        cases = [
            ("--header=3", lf, ["-s300", "-n$0A", "--header=3"], lf[:lf.index(b"\n0,") + 1]),
            ("-B: the range's first line", lf, ["-b10", "-s300", "-n$0A", "--header"],
             lf[9:lf.index(b"\n", 9) + 1]),
            ("-X still ends it at a return string", lf, ["-s100", "-x", "-n$0A", "--header"],
             lf[:lf.index(b"\n") + 1]),
            ("-W", lf[:200], ["-w", "-n$0A", "-z", "--header=2"],
             lf[:lf.index(b"# v2\n") + 5]),
            ("-C off: letters folded", b"ab;EOL;cd;eol;ef" * 30,
             ["-s40", "-neol;", "--header"], b"ab;EOL;"),
            ("a header longer than the first piece", lf, ["-s5", "-x", "-n$0A", "--header=3"],
             lf[:lf.index(b"\n0,") + 1]),
        ]
        for label, data, args, header in cases:
            with self.subTest(label):
                for side in ("with", "plain"):
                    shutil.rmtree(self.dir / side, ignore_errors=True)
                header_args = [a for a in args if a.startswith("--header")]
                rest = [a for a in args if not a.startswith("--header")]
                for side, extra in (("with", header_args), ("plain", [])):
                    (self.dir / side).mkdir()
                    (self.dir / side / "IN.TXT").write_bytes(data)
                    run = harness.vorn(["IN.TXT", *rest, *extra, "-q"], cwd=self.dir / side)
                    self.assertEqual(run.rc, 0, run)
                files = pieces(self.dir / "with", "IN")
                plain = pieces(self.dir / "plain", "IN")
                self.assertGreater(len(files), 2)
                self.assertEqual(len(files), len(plain))
                for k, ((name, body), (_, alone)) in enumerate(zip(files, plain)):
                    self.assertEqual(body, (header if k else b"") + alone, name)

    def test_a_parameter_file_line_and_a_later_switch(self):
        data = csv_bytes(b"\n", rows=100)
        self.write("D.CSV", data)
        self.write("P.TXT", "--header=2\n-n$0A\n--digits=2\n")
        run = self.vorn(["D.CSV", "-FP.TXT", "-s500", "-q", "-z"])
        self.assertEqual(run.rc, 0, run)
        got = pieces(self.dir, "D")
        self.assertEqual(got[0][0], "D.01")
        header = data[:data.index(b"\n", data.index(b"\n") + 1) + 1]
        for name, body in got[1:]:
            self.assertTrue(body.startswith(header), name)


class HeaderRefusals(harness.TempDirTest):
    def test_a_range_without_enough_return_strings_writes_nothing(self):
        mib = 1 << 20
        long_line = b"x" * (mib - 1) + b"\n"
        # label, input, arguments, refused
        cases = [
            ("two lines, --header=3", b"a,b\nc,d\ne", ["-n$0A", "--header=3"], True),
            ("CR LF sought in LF lines", b"a,b\nc,d\n", ["--header"], True),
            ("-C: the case must match", b"ab;EOL;cd;EOL;ef", ["-neol;", "-c", "--header"], True),
            ("-E cuts the range before it", b"a,b\nc,d\n", ["-e3", "-n$0A", "--header"], True),
            ("-B starts the range after it", b"a,b\nc,d\n", ["-b5", "-n$0A", "--header=2"],
             True),
            ("the return string ends on the 1 MiB's last byte", long_line + b"more\n",
             ["-n$0A", "--header"], False),
            ("the return string ends past the first 1 MiB", b"x" + long_line + b"more\n",
             ["-n$0A", "--header"], True),
        ]
        for label, data, args, refused in cases:
            with self.subTest(label):
                for p in self.dir.iterdir():
                    p.unlink()
                self.write("IN.TXT", data)
                run = self.vorn(["IN.TXT", "-s600000", "-x", *args, "-q"])
                lines = [f"Header not found: fewer than {args[-1][9:] or 1} return strings "
                         "in the range's first 1 MiB."]
                if label == "CR LF sought in LF lines":
                    lines.append("No line ended in CR LF; these lines end in LF alone: "
                                 "-n$0A breaks at them.")
                if refused:
                    self.assertEqual((run.rc, run.lines), (1, lines), run)
                    self.assertEqual(sorted(p.name for p in self.dir.iterdir()), ["IN.TXT"])
                else:
                    self.assertEqual(run.rc, 0, run)
                    self.assertTrue((self.dir / "IN.2").read_bytes().startswith(long_line))


class Digits(harness.TempDirTest):
    def test_names_are_zero_padded_and_sort_in_piece_order(self):
        # arguments, the pieces' names in piece order
        cases = [
            (["-p3", "--digits=3"], ["FOO.001", "FOO.002", "FOO.003"]),
            (["-p3", "--digits=1"], ["FOO.1", "FOO.2", "FOO.3"]),
            (["-p3", "-g9", "--digits=2"], ["FOO.09", "FOO.10", "FOO.11"]),
            (["-p2", "-g998", "--digits=2"], ["FOO.998", "FOO.999"]),
            (["-p12", "--digits=2"], [f"FOO.{n:02d}" for n in range(1, 13)]),
            (["-p2", "-g0", "--digits=5"], ["FOO.00000", "FOO.00001"]),
        ]
        for args, names in cases:
            with self.subTest(args=args):
                for p in self.dir.iterdir():
                    p.unlink()
                self.write("FOO.BAR", b"0123456789" * 12)
                run = self.vorn(["FOO.BAR", "-x", "-z", *args])
                self.assertEqual(run.rc, 0, run)
                written = sorted(p.name for p in self.dir.iterdir() if p.name != "FOO.BAR")
                self.assertEqual(written, names)
                shown = [m.group(1) for m in map(CREATED.search, run.lines) if m]
                self.assertEqual(shown, names)
                joined = b"".join((self.dir / n).read_bytes() for n in written)
                self.assertEqual(joined, b"0123456789" * 12)

    def test_names_are_compared_as_they_will_be_written_with_digits(self):
        refusal = ["You cannot vorn a file with a numeric extension if that",
                   "file would be overwritten by an output file."]
        # input name, arguments, existing file, the lines (empty: the split runs)
        cases = [
            ("FOO.007", ["-p9", "--digits=3"], None, refusal),
            # Without --digits any spelling of a piece's number is refused.
            ("FOO.007", ["-p9"], None, refusal),
            ("FOO.07", ["-p9", "--digits=2"], None, refusal),
            ("FOO.7", ["-p9", "--digits=3"], None, []),
            ("FOO.7", ["-p9"], None, refusal),
            ("FOO.BAR", ["-p3", "--digits=3"], "FOO.002",
             ["Output file FOO.002 already exists.", "Use -T switch to trample over it."]),
            ("FOO.BAR", ["-p3", "--digits=3"], "FOO.2", []),
        ]
        for name, args, existing, lines in cases:
            with self.subTest(name=name, args=args, existing=existing):
                for p in self.dir.iterdir():
                    p.unlink()
                self.write(name, b"abcdefghij" * 9)
                if existing:
                    self.write(existing, b"old")
                run = self.vorn([name, "-x", *args, "-q"])
                self.assertEqual(run.rc, 1 if lines else 0, run)
                self.assertEqual([line for line in run.lines if not line.startswith("Created")],
                                 lines)
                self.assertEqual((self.dir / name).read_bytes(), b"abcdefghij" * 9)
                if existing:
                    self.assertEqual((self.dir / existing).read_bytes(), b"old")


class HeaderManifest(harness.TempDirTest):
    def test_verify_and_join_with_a_header(self):
        # label, line end, arguments
        cases = [
            ("LF", b"\n", ["-s3000", "-n$0A", "-z"]),
            ("CR LF, end marks", b"\r\n", ["-s3000", "--header=2"]),
        ]
        for label, eol, args in cases:
            with self.subTest(label):
                shutil.rmtree(self.dir / "back", ignore_errors=True)
                for p in self.dir.iterdir():
                    p.unlink()
                data = csv_bytes(eol)
                self.write("DATA.CSV", data)
                header_args = [] if any(a.startswith("--header") for a in args) else ["--header"]
                run = self.vorn(["DATA.CSV", *args, *header_args, "--digits=2", "--manifest",
                                 "-q"])
                self.assertEqual(run.rc, 0, run)
                manifest = (self.dir / "DATA.sha256").read_text()
                self.assertIn(" name DATA.01\n", manifest)
                self.assertRegex(manifest, r"bytes \d+ header \d+ mark (yes|no) name DATA.02\n")
                if SHA256SUM:
                    check = subprocess.run([SHA256SUM, "-c", "DATA.sha256"], cwd=self.dir,
                                           capture_output=True)
                    self.assertEqual(check.returncode, 0, check)
                verify = self.vorn(["--verify", "DATA.sha256"])
                self.assertEqual(verify.rc, 0, verify)
                join = self.vorn(["--join", "DATA.sha256", "-Oback"])
                self.assertEqual(join.rc, 0, join)
                self.assertEqual((self.dir / "back" / "DATA.CSV").read_bytes(), data)
                # A piece whose header was changed is not whole.
                piece = self.dir / "DATA.03"
                body = piece.read_bytes()
                piece.write_bytes(b"I" + body[1:])
                verify = self.vorn(["--verify", "DATA.sha256"])
                self.assertEqual(verify.rc, 1, verify)
                self.assertIn("DATA.03: FAILED", "\n".join(verify.lines))


@harness.posix_only("a pipe named as /dev/stdin")
class HeaderOfAStream(harness.TempDirTest):
    def run_piped(self, args, data, cwd):
        proc = subprocess.run(harness.command(harness.VORN, ["/dev/stdin", *args]), input=data,
                              cwd=cwd, capture_output=True, timeout=60)
        return harness.Result(proc)

    def test_a_stream_splits_as_a_file_of_its_bytes(self):
        big = csv_bytes(b"\n", rows=3000, head=(b"a,b,c", b"d,e,f"))
        # arguments, input; the refusals among them write nothing
        cases = [
            (["-s20000", "-n$0A", "--header=2", "--manifest"], big),
            (["-s7000", "-z", "-n$0A", "--header"], big),
            (["-w", "-n$0A", "-z", "--header"], big[:900]),
            (["-s20000", "-n$0A", "--header=1000"], big),
            (["-s20000", "-b30", "-e1000", "-n$0A", "--header=100"], big),
        ]
        for args, data in cases:
            with self.subTest(args=args):
                for side in ("pipe", "file"):
                    shutil.rmtree(self.dir / side, ignore_errors=True)
                    (self.dir / side).mkdir()
                (self.dir / "file" / "STDIN").write_bytes(data)
                piped = self.run_piped([*args, "-q"], data, self.dir / "pipe")
                filed = harness.vorn(["STDIN", *args, "-q"], cwd=self.dir / "file")
                self.assertEqual((piped.rc, piped.lines), (filed.rc, filed.lines))
                # The manifests name the input as each was named.
                got = {p.name: p.read_bytes() for p in (self.dir / "pipe").iterdir()
                       if p.suffix != ".sha256"}
                want = {p.name: p.read_bytes() for p in (self.dir / "file").iterdir()
                        if p.name != "STDIN" and p.suffix != ".sha256"}
                self.assertGreater(len(want), 2 if piped.rc == 0 else -1)
                self.assertEqual(sorted(got), sorted(want))
                for name in want:
                    self.assertTrue(got[name] == want[name], name)
                if "--manifest" in args:
                    join = harness.vorn(["--join", "STDIN.sha256", "-Oback"],
                                        cwd=self.dir / "pipe")
                    self.assertEqual(join.rc, 0, join)
                    joined = list((self.dir / "pipe" / "back").iterdir())
                    self.assertEqual([p.read_bytes() for p in joined], [data])


if __name__ == "__main__":
    harness.main()
