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
            (["-Y", "-K", "-5", "-", "/"], ["", "No input file name found."], 1),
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
