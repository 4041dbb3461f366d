"""vorn's command line as a user meets it: messages in order, exit codes."""
import harness


class CommandLine(harness.TempDirTest):
    def test_several_errors_are_reported_in_order(self):
        r = self.vorn(["-Bx", "-p3"])
        self.assertEqual(r.rc, 1)
        self.assertEqual(r.lines, ["Error specifying beginning column--x", "",
                                   "No input file name found."])
        self.assertEqual(r.err, b"")

    def test_table_of_command_lines(self):
        cases = [
            # (arguments, transcript lines, exit code)
            (["-q"], ["", "No input file name found."], 1),
            (["-S", "-P0", "-Gx"],
             ["", "You used the S switch, but no parameter value was specified.",
              "S must be followed by a number.",
              "Error specifying starting file number--x",
              "Invalid number of partitions specified.",
              "-P option used, but no number of partitions entered or partitions <= 0.",
              "Partitions must be positive when this option is used.",
              "", "No input file name found."], 1),
            (["-D", "foo.bar", "-B10", "-E5"],
             ["InputFName = FOO.BAR",
              "The beginning byte cannot be greater than the ending byte."], 1),
            (["-Y", "-K", "-5", "/"], ["", "No input file name found."], 1),
            (["-I"], ["", "You used the I switch, but no parameter value was specified.",
                      "I must be followed by a string.", "", "No input file name found."], 1),
            # The words of the command tail, not the host's arguments, are
            # the arguments: a blank inside one splits it.
            (["-D -Bq", "x"], ["Error specifying beginning column--q", "InputFName = X"], 1),
        ]
        for args, lines, rc in cases:
            with self.subTest(args=args):
                r = self.vorn(args)
                self.assertEqual(r.lines, lines)
                self.assertEqual(r.rc, rc)

    def test_integers_outside_16_bits_are_refused(self):
        self.write("FOO.TXT", b"abc\r\n" * 100)
        partitions = ["Invalid number of partitions specified.",
                      "-P option used, but no number of partitions entered or partitions <= 0.",
                      "Partitions must be positive when this option is used."]
        cases = [
            # argument, transcript lines (exit code 1)
            ("-P65537", ["Error specifying number of partitions--65537", *partitions]),
            ("-P-40000", ["Error specifying number of partitions---40000", *partitions]),
            ("-P$FFFF", ["Error specifying number of partitions--$FFFF", *partitions]),
            ("-G70000", ["Error specifying starting file number--70000"]),
            ("-G32768", ["Error specifying starting file number--32768"]),
            ("-M100000", ["Error specifying maximum number of vorns--100000"]),
            ("-M-32769", ["Error specifying maximum number of vorns---32769"]),
            # Inside the range every rule stays: -M-3 stops at the first piece.
            ("-G-32768", ["Error specifying starting file number---32768"]),
            ("-M-3", ["Too many output files"]),
        ]
        for arg, lines in cases:
            with self.subTest(arg=arg):
                r = self.vorn(["FOO.TXT", arg, "-q"])
                self.assertEqual((r.lines, r.rc), (lines, 1))
                self.assertEqual(sorted(p.name for p in self.dir.iterdir()), ["FOO.TXT"])
        for args, made in [(["-M0", "-p2"], ["FOO.1", "FOO.2"]),
                           (["-G32767", "-p1"], ["FOO.32767"])]:
            with self.subTest(args=args):
                r = self.vorn(["FOO.TXT", "-q", *args])
                pieces = sorted(p.name for p in self.dir.glob("FOO.[0-9]*"))
                for piece in pieces:
                    (self.dir / piece).unlink()
                self.assertEqual((r.rc, pieces), (0, made), r)

    def test_size_suffixes_are_1024_based(self):
        data = bytes(range(256)) * 32  # 8 KiB
        self.write("FOO.BAR", data)
        cases = [
            # arguments, the pieces' sizes
            (["-s2K"], [2048] * 4),
            (["-S1.5k"], [1536] * 5 + [512]),
            (["-s4096", "-b2k", "-E3K"], [1025]),  # bytes 2048 to 3072, counted from 1
            (["-s1M"], [8192]),
            (["-s1g"], [8192]),
            (["-s1K", "-b7K", "-l1k"], [1024, 1]),
        ]
        for args, sizes in cases:
            with self.subTest(args=args):
                r = self.vorn(["FOO.BAR", "-x", "-z", "-q", "-t", *args])
                self.assertEqual(r.rc, 0, r)
                pieces = sorted(self.dir.glob("FOO.[0-9]*"), key=lambda p: int(p.suffix[1:]))
                self.assertEqual([p.stat().st_size for p in pieces], sizes)
                begin = 7 * 1024 - 1 if "-b7K" in args else 2047 if "-b2k" in args else 0
                self.assertEqual(b"".join(p.read_bytes() for p in pieces),
                                 data[begin:begin + sum(sizes)])
                for p in pieces:
                    p.unlink()
        refused = [
            ("-S1X", "Error specifying file size--1X"),
            ("-SK", "Error specifying file size--K"),
            ("-S1KK", "Error specifying file size--1KK"),
            ("-B-1K", "Error specifying beginning column---1K"),
            ("-E1E38G", "Error specifying ending column--1E38G"),
        ]
        for arg, line in refused:
            with self.subTest(arg=arg):
                r = self.vorn(["FOO.BAR", arg, "-q"])
                self.assertEqual(r.rc, 1)
                self.assertEqual(r.lines[0], line)

    def test_ctrl_c_while_decoding_the_return_string_ends_the_run(self):
        r = self.vorn(["foo", "-N$41"], stdin=b"\x03")
        self.assertEqual(r.rc, 1)
        self.assertEqual(r.out, b"")

    def test_a_lone_quote_takes_every_later_argument(self):
        r = self.vorn(["-N\"a", "-Bx", "-D"])
        self.assertEqual(r.lines, ["", "No input file name found."])
        self.assertEqual(r.rc, 1)


if __name__ == "__main__":
    harness.main()
