"""vorn opens, measures and places its input: the panel's rows and the file errors."""
import os

import harness

FRAME_TOP = "╔" + "═" * 66 + " VORN 3.0 " + "══╗"
FRAME_BOTTOM = "╚" + "═" * 78 + "╝"


def row(text):
    return "║" + text.ljust(78) + "║"


class Input(harness.TempDirTest):
    def test_panel_rows(self):
        self.write("FOO.BAR", b"x" * 10000)
        cases = [
            (["-p3"], [row("               Vornping: FOO.BAR"),
                       row("        Input file size:     10000"),
                       row("   Number of partitions:         3"),
                       row("         Partition size:      3334"), row(""), row("")]),
            (["-b3000", "-e3999", "-p2"],
             [row("               Vornping: FOO.BAR"),
              row("        Input file size:     10000".ljust(43) + " First byte:      3000"),
              row(" " * 43 + "  Last byte:      3999"),
              row(" Size of extracted file:      1000"),
              row("   Number of partitions:         2"),
              row("         Partition size:       500")]),
            (["-e20000"], [row("               Vornping: FOO.BAR"),
                           row("        Input file size:     10000"),
                           row("   Number of partitions:         1"),
                           row("         Partition size:     10000"), row(""), row("")]),
            (["-w", "-s5"], [row("               Vornping: FOO.BAR"),
                             row("        Input file size:     10000"),
                             row(""), row(""), row(""), row("")]),
        ]
        for args, rows in cases:
            with self.subTest(args=args):
                r = self.vorn(["FOO.BAR", "-t", *args])
                self.assertEqual(r.rc, 0, r)
                self.assertEqual(r.lines[:9], [FRAME_TOP, *rows, FRAME_BOTTOM, ""])
                self.assertTrue(r.lines[9].startswith("Created FOO.1"), r.lines[9])

    def test_quiet_shows_nothing(self):
        self.write("FOO.BAR", b"x" * 100)
        r = self.vorn(["FOO.BAR", "-q"])
        self.assertEqual((r.rc, r.out), (0, b""))

    def test_file_errors_end_the_run_with_their_number(self):
        os.mkdir(self.dir / "adir")
        os.mkfifo(self.dir / "fifo")
        cases = [
            (["missing.bar"], ["File not found"], 2),
            (["nodir\\missing.bar"], ["Path not found"], 3),
            (["adir"], ["Access denied"], 5),
        ]
        for args, lines, rc in cases:
            with self.subTest(args=args):
                r = self.vorn([*args, "-q"])
                self.assertEqual((r.lines, r.rc), (lines, rc))

    @harness.posix_only("a FIFO and /dev/null")
    def test_unusual_inputs_never_hang_or_pass_for_success(self):
        os.mkfifo(self.dir / "fifo")
        for name in ["fifo", "/dev/null"]:
            with self.subTest(name=name):
                r = self.vorn([name, "-q"], timeout=20)
                self.assertNotEqual(r.lines, [])
                self.assertFalse(any(self.dir.glob("FIFO.*")) and r.rc == 0)

    @harness.posix_only("file names as bytes")
    def test_names_with_high_bytes(self):
        name = "caf\xe9.bar".encode("latin-1")
        (self.dir / os.fsdecode(b"CAF\xe9.BAR")).write_bytes(b"abcd")
        r = harness.run(harness.VORN, [os.fsdecode(name), "-q", "-x"], cwd=self.dir)
        self.assertEqual(r.rc, 0, r)
        self.assertEqual((self.dir / os.fsdecode(b"CAF\xe9.1")).read_bytes(), b"ab\x1a")

    def sparse_file(self, name, size):
        """A sparse file of size bytes ending in "tail"; skips the test where
        the file system cannot hold one."""
        try:
            with open(self.dir / name, "wb") as f:
                f.truncate(size - 4)
                f.seek(size - 4)
                f.write(b"tail")
        except OSError as e:
            self.skipTest(f"no sparse files here: {e}")

    def test_files_beyond_4_gib_are_measured_and_placed_exactly(self):
        size = 5 * 1024 ** 3 + 7
        self.sparse_file("BIG.DAT", size)
        r = self.vorn(["BIG.DAT", f"-b{size - 4}", f"-e{size}", "-x", "-z"])
        self.assertEqual(r.rc, 0, r)
        self.assertIn(row(f"        Input file size: {size:>9}".ljust(43) +
                          f" First byte: {size - 4:>9}"), r.lines)
        self.assertEqual((self.dir / "BIG.1").read_bytes(), b"\0tail")

    def test_the_default_end_is_the_end_of_any_file(self):
        size = 5 * 1000 ** 3
        self.sparse_file("BIG.DAT", size)
        refused = ["The beginning byte cannot be greater than the ending byte."]
        cases = [
            # (arguments, exit code, first piece or the refusal's lines)
            ([f"-b{size - 4}"], 0, b"\0tail"),
            ([f"-b{size - 4}", "-e99999999"], 0, b"\0tail"),
            (["-b200000000", "-s1000", "-m1"], 1, b"\0" * 1000),
            (["-b200000000", "-e199999999"], 1, refused),
            ([f"-b{size - 4}", f"-e{size - 5}"], 1, refused),
        ]
        for args, rc, expected in cases:
            with self.subTest(args=args):
                r = self.vorn(["BIG.DAT", "-x", "-z", *args])
                self.assertEqual(r.rc, rc, r)
                if isinstance(expected, bytes):
                    piece = self.dir / "BIG.1"
                    self.assertEqual(piece.read_bytes(), expected)
                    piece.unlink()
                else:
                    self.assertEqual(r.lines, expected)
                    self.assertFalse((self.dir / "BIG.1").exists())


if __name__ == "__main__":
    harness.main()
