"""vorn splits: pieces, names, reports and refusals, as a user sees them."""
import os
import resource
import subprocess

import harness

EOF_MARK = b"\x1a"


def crlf_lines(count, width=20):
    return b"".join((b"line %05d " % i).ljust(width - 2, b".") + b"\r\n" for i in range(count))


class Split(harness.TempDirTest):
    def pieces(self, stem="FOO", start=1, where=None):
        """The pieces stem.start, stem.start+1, ... that exist, in order."""
        where = where or self.dir
        out = []
        n = start
        while (where / f"{stem}.{n}").exists():
            out.append((where / f"{stem}.{n}").read_bytes())
            n += 1
        return out

    def test_default_three_pieces_of_a_text_file(self):
        data = crlf_lines(500)  # 10,000 bytes
        self.write("FOO.BAR", data)
        r = self.vorn(["foo.bar", "-p3"])
        self.assertEqual(r.rc, 0, r)
        pieces = self.pieces()
        self.assertEqual(len(pieces), 3)
        for p in pieces[:-1]:
            self.assertTrue(p.endswith(b"\r\n" + EOF_MARK))
        self.assertEqual(b"".join(p[:-1] for p in pieces), data)
        self.assertEqual((self.dir / "FOO.BAR").read_bytes(), data)
        lines = r.lines
        self.assertIn("   Number of partitions:         3", lines[3])
        self.assertIn("         Partition size:      3334", lines[4])
        created = [l for l in lines if l.startswith("Created ")]
        self.assertEqual(created, [f"Created FOO.{i}".ljust(18) + f"{len(p):>9} bytes"
                                   for i, p in enumerate(pieces, 1)])
        self.assertEqual(lines[-3:], [" " * 18 + "-" * 9,
                                      "Total".ljust(18) + f"{10003:>9} bytes (includes 3 EOF marks)",
                                      " " * 18 + "=" * 9])

    def test_table_of_splits(self):
        text = crlf_lines(50)  # 1000 bytes, lines of 20
        cases = [
            # (arguments, input, expected pieces without end marks, exit code)
            (["-x", "-p3"], bytes(range(10)), [bytes(range(4)), bytes(range(4, 8)), bytes([8, 9])]),
            (["-x", "-p6"], bytes(range(10)), [bytes([i, i + 1]) for i in range(0, 10, 2)]),
            (["-x", "-s4"], bytes(range(10)), [bytes(range(4)), bytes(range(4, 8)), bytes([8, 9])]),
            (["-s300"], text, [text[:320], text[320:640], text[640:960], text[960:]]),
            # With -H the string begins the next piece.
            (["-s300", "-h"], text, [text[:318], text[318:618], text[618:918], text[918:]]),
            (["-s300", "-l10"], text, [text[:300], text[300:600], text[600:900], text[900:]]),
            (["-b101", "-e500"], text, [text[100:500]]),
            (["-b101", "-e500", "-p2", "-x"], text, [text[100:300], text[300:500]]),
            (["-e2000"], text, [text]),
            (["-s5", "-n#$3A"], b"ab#:cdefgh#:ij", [b"ab#:cdefgh#:", b"ij"]),
            (["-s5", "-nmsg:"], b"abcdefMSG:xyzabMsg:q", [b"abcdefMSG:", b"xyzabMsg:", b"q"]),
            # A string that straddles the boundary is not found there.
            (["-s5", "-nmsg:"], b"abcdefMSG:xyzMsg:q", [b"abcdefMSG:", b"xyzMsg:q"]),
            (["-s5", "-nmsg:", "-c"], b"abcdefMSG:xyzmsg:q", [b"abcdefMSG:xyzmsg:", b"q"]),
            (["-w", "-n$0D$0A"], b"ab\r\n\r\ncd", [b"ab\r\n", b"\r\ncd"]),
            (["-w", "-h", "-n#:"], b"x#:a#:b", [b"x", b"#:a", b"#:b"]),
            (["-w"], b"no line ends here", [b"no line ends here"]),
            # -W overrides -X, in either order.
            (["-w", "-x"], b"ab\r\ncd", [b"ab\r\n", b"cd"]),
            (["-x", "-w", "-n#:"], b"x#:a#:b", [b"x#:", b"a#:", b"b"]),
            (["-p2", "-n\"A", "B\""], b"xxxxxABxx", [b"xxxxxAB", b"xx"]),
        ]
        for args, data, expected in cases:
            with self.subTest(args=args):
                for f in self.dir.iterdir():
                    f.unlink()
                self.write("FOO.BAR", data)
                r = self.vorn(["FOO.BAR", "-q", *args])
                self.assertEqual(r.rc, 0, r)
                pieces = self.pieces()
                self.assertEqual([p[:-1] for p in pieces], expected)
                self.assertTrue(all(p.endswith(EOF_MARK) for p in pieces))
                self.assertEqual(r.out, b"")
                self.assertEqual((self.dir / "FOO.BAR").read_bytes(), data)

    def test_no_end_marks_with_z_and_the_totals_say_so(self):
        self.write("FOO.BAR", bytes(range(256)) * 4)
        r = self.vorn(["FOO.BAR", "-x", "-z"])
        self.assertEqual(r.rc, 0)
        self.assertEqual(self.pieces(), [bytes(range(256)) * 2] * 2)
        self.assertEqual(r.lines[-2], "Total".ljust(18) + "     1024 bytes")

    def test_start_number_and_output_directory(self):
        self.write("data/foo.bar", bytes(10))
        for out_arg in ["-oout", "-oOUT\\"]:
            with self.subTest(out=out_arg):
                r = self.vorn(["data\\foo.bar", "-x", "-p3", "-g5", out_arg])
                self.assertEqual(r.rc, 0, r)
                # Made as first typed ("out"), then found in another case.
                self.assertEqual(sorted(os.listdir(self.dir / "out")), ["FOO.5", "FOO.6", "FOO.7"])
                created = [l for l in r.lines if l.startswith("Created ")]
                self.assertEqual(created[0], "Created OUT\\FOO.5".ljust(22) + "        5 bytes")
                for f in (self.dir / "out").iterdir():
                    f.unlink()
        self.assertEqual(sorted(os.listdir(self.dir / "data")), ["foo.bar"])

    def test_missing_parent_of_the_output_directory(self):
        self.write("FOO.BAR", b"x")
        r = self.vorn(["FOO.BAR", "-onone\\sub"])
        self.assertEqual(r.lines, ["Error attempting to make NONE\\SUB"])
        self.assertEqual(r.rc, 1)

    def test_existing_piece_without_and_with_trample(self):
        self.write("FOO.BAR", bytes(10))
        self.write("FOO.2", b"keep me")
        r = self.vorn(["FOO.BAR", "-x", "-q"])
        self.assertEqual(r.rc, 1)
        self.assertEqual(r.lines, ["Output file FOO.2 already exists.",
                                   "Use -T switch to trample over it."])
        self.assertEqual((self.dir / "FOO.1").read_bytes(), bytes(5) + EOF_MARK)
        self.assertEqual((self.dir / "FOO.2").read_bytes(), b"keep me")
        r = self.vorn(["FOO.BAR", "-x", "-q", "-t"])
        self.assertEqual(r.rc, 0)
        self.assertEqual((self.dir / "FOO.2").read_bytes(), bytes(5) + EOF_MARK)

    def test_refusals(self):
        cases = [
            # (input name, arguments, lines, pieces left)
            ("FOO.2", ["-p3"], ["You cannot vorn a file with a numeric extension if that",
                                "file would be overwritten by an output file."], []),
            ("FOO.BAR", ["-m2", "-p3", "-x"], ["Too many output files"], ["FOO.1", "FOO.2"]),
        ]
        for name, args, lines, left in cases:
            with self.subTest(args=args):
                for f in self.dir.iterdir():
                    f.unlink()
                self.write(name, bytes(30))
                r = self.vorn([name, "-q", *args])
                self.assertEqual(r.rc, 1)
                self.assertEqual(r.lines, lines)
                self.assertEqual(sorted(os.listdir(self.dir)), sorted([name, *left]))
        for name, args in [("FOO.5", ["-p3"]), ("FOO.2", ["-p3", "-g3"])]:
            with self.subTest(name=name, args=args):
                for f in self.dir.iterdir():
                    f.unlink()
                self.write(name, bytes(30))
                self.assertEqual(self.vorn([name, "-q", *args]).rc, 0)

    def test_a_piece_never_replaces_its_own_input(self):
        data = b"a\r\nb\r\nc\r\nd\r\n"
        ways = ["numbered", "hard link", "case variant"]
        if harness.HOST == "posix":
            ways.append("symbolic link")
        for how in ways:
            with self.subTest(how=how):
                for f in self.dir.iterdir():
                    f.unlink()
                if how == "numbered":
                    name = "FOO.3"  # beyond the numbers the check can foresee with -W
                    self.write(name, data)
                else:
                    name = "FOO.BAR"
                    self.write(name, data)
                    other = {"hard link": "FOO.2", "symbolic link": "FOO.2",
                             "case variant": "foo.2"}[how]
                    if how == "symbolic link":
                        os.symlink(name, self.dir / other)
                    else:
                        os.link(self.dir / name, self.dir / other)
                r = self.vorn([name, "-w", "-t", "-q"])
                self.assertEqual((self.dir / name).read_bytes(), data)
                if how == "case variant" and harness.HOST == "posix":
                    # A host that tells case apart keeps foo.2 and FOO.2
                    # apart: the piece is a file of its own.
                    self.assertEqual(r.rc, 0, r)
                    self.assertEqual((self.dir / "FOO.2").read_bytes(), b"b\r\n\x1a")
                    continue
                self.assertEqual(r.rc, 1, r)
                self.assertTrue(r.lines[-1].endswith("would replace the input file."), r)

    def test_ctrl_c_ends_the_copy(self):
        self.write("FOO.BAR", bytes(10000))
        r = self.vorn(["FOO.BAR", "-q"], stdin=b"\x03")
        self.assertEqual(r.rc, 1)
        self.assertEqual(r.out, b"")
        r = self.vorn(["FOO.BAR", "-q"], stdin=b"ab\x1b\x03")  # other keys are ignored
        self.assertEqual(r.rc, 0)

    def test_empty_ranges_write_no_piece(self):
        for data, args in [(b"", []), (b"abc", ["-b10"])]:
            with self.subTest(data=data, args=args):
                self.write("FOO.BAR", data)
                r = self.vorn(["FOO.BAR", "-q", *args])
                self.assertEqual(r.rc, 0)
                self.assertEqual(r.lines, ["No bytes to extract: no output file written."])
                self.assertEqual(os.listdir(self.dir), ["FOO.BAR"])

    def test_return_string_not_matched_note(self):
        self.write("FOO.BAR", b"x" * 3000)
        r = self.vorn(["FOO.BAR", "-s1000", "-l10"])
        created = [l for l in r.lines if l.startswith("Created")]
        self.assertEqual(created, ["Created FOO.1          1001 bytes  (return string not matched)",
                                   "Created FOO.2          1001 bytes  (return string not matched)",
                                   "Created FOO.3          1001 bytes"])

    @harness.posix_only("a file size limit")
    def test_a_full_disk_stops_the_run(self):
        # A file size limit makes the host refuse bytes as a full disk would.
        def limit(size):
            return lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
        self.write("FOO.BAR", bytes(20))
        for size, name in [(3, "FOO.1"), (10, "FOO.1")]:  # in the data, at the end mark
            with self.subTest(limit=size):
                for f in self.dir.glob("FOO.[0-9]*"):
                    f.unlink()
                proc = subprocess.run(harness.command(harness.VORN, ["FOO.BAR", "-x", "-q"]),
                                      cwd=self.dir, capture_output=True, preexec_fn=limit(size),
                                      timeout=30)
                self.assertEqual(proc.returncode, 1)
                self.assertEqual(proc.stdout.decode().splitlines(), [f"Disk full writing {name}"])
                self.assertFalse((self.dir / "FOO.2").exists())

    def test_diagnostic_lines(self):
        self.write("FOO.BAR", b"ab\r\ncd\r\nef")
        r = self.vorn(["-d", "FOO.BAR", "-s3", "-q"])
        self.assertEqual(r.lines, ["InputFName = FOO.BAR",
                                   "Path 1      9      3   1000      0", "2  FALSE"])
        r = self.vorn(["-d", "FOO.BAR", "-s3", "-t"])
        self.assertIn("1  FALSE", r.lines)


if __name__ == "__main__":
    harness.main()
