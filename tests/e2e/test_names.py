"""File names as a Unix user types them: the spelling typed comes first,
directories are made as typed, absolute paths are names, and a piece is
never written through a symbolic link unasked."""
import os

import harness


class Names(harness.TempDirTest):
    def pieces(self, where=None):
        base = self.dir / where if where else self.dir
        return sorted(p.name for p in base.iterdir() if ".1" in p.name or ".2" in p.name)

    @harness.posix_only("names that differ only in case")
    def test_the_spelling_typed_is_found_first(self):
        self.write("foo.txt", b"lower\r\n" * 10)
        self.write("Foo.txt", b"UPPER\r\n" * 10)
        cases = [
            # typed, the file split
            ("foo.txt", b"lower"),
            ("Foo.txt", b"UPPER"),
            ("FOO.TXT", b"UPPER"),  # neither as typed: the first in byte order
        ]
        for typed, first_bytes in cases:
            for arg in (typed, "-I" + typed):
                with self.subTest(arg=arg):
                    r = self.vorn([arg, "-p1", "-t", "-z", "-q"])
                    self.assertEqual(r.rc, 0, r)
                    self.assertTrue((self.dir / "FOO.1").read_bytes().startswith(first_bytes))

    def test_directories_are_made_as_typed(self):
        self.write("foo.txt", b"text\r\n" * 10)
        for option, made in [("-Oout", "out"), ("-ONew/", "New"), ("-Oa\\b", None)]:
            with self.subTest(option=option):
                r = self.vorn(["foo.txt", "-p2", "-q", option])
                if made is None:  # a missing directory above is refused
                    self.assertEqual(r.rc, 1)
                    self.assertIn("Error attempting to make A\\B", r.lines)
                    continue
                self.assertEqual(r.rc, 0, r)
                self.assertEqual(self.pieces(made), ["FOO.1", "FOO.2"])
        # An existing directory in another case is found, not made again.
        r = self.vorn(["foo.txt", "-p2", "-q", "-t", "-OOUT"])
        self.assertEqual(r.rc, 0, r)
        self.assertFalse((self.dir / "OUT").exists())

    @harness.posix_only("an absolute path begins with /")
    def test_absolute_paths_are_file_names(self):
        data = self.write("sub/Big.Log", b"line\r\n" * 100)
        top = self.write("P3", b"line\r\n" * 100)  # "/P3" names it only as a full path
        self.write("params", f"{data}\n-p2\n-q\n".encode())
        cases = [
            # arguments, the input split
            ([str(data), "-p2", "-q"], data),
            (["-Fparams"], data),
            ([str(top), "-p2", "-q"], top),
        ]
        for args, split in cases:
            with self.subTest(args=args):
                for piece in self.dir.glob("*.[12]"):
                    piece.unlink()
                r = self.vorn(args)
                self.assertEqual(r.rc, 0, r)
                stem = split.name.upper().split(".")[0]
                got = (self.dir / f"{stem}.1").read_bytes() + (self.dir / f"{stem}.2").read_bytes()
                self.assertEqual(got.replace(b"\x1a", b""), split.read_bytes())

    def test_a_slash_switch_is_a_switch_where_no_such_name_exists(self):
        r = self.vorn(["/p3", "/q"])
        self.assertEqual(r.lines, ["", "No input file name found."])

    @harness.posix_only("symbolic links")
    def test_a_symbolic_link_in_place_of_a_piece(self):
        self.write("foo.bar", b"text\r\n" * 10)
        self.write("real.1", b"kept")
        cases = [
            # the link's target, relative to the directory
            "nowhere/target",  # dangling, in a missing directory
            "target",          # dangling
            "real.1",          # an existing file
        ]
        for target in cases:
            with self.subTest(target=target):
                link = self.dir / "FOO.1"
                link.unlink(missing_ok=True)
                os.symlink(target, link)
                r = self.vorn(["foo.bar", "-p2"])
                self.assertEqual(r.rc, 1, r)
                self.assertIn("Output file FOO.1 already exists.", r.lines)
                self.assertTrue(link.is_symlink())
                self.assertFalse((self.dir / "target").exists())
                self.assertEqual((self.dir / "real.1").read_bytes(), b"kept")
        # With -T the link is followed, as asked.
        r = self.vorn(["foo.bar", "-p2", "-t", "-q"])
        self.assertEqual(r.rc, 0, r)
        self.assertTrue((self.dir / "FOO.1").is_symlink())
        self.assertTrue((self.dir / "real.1").read_bytes().startswith(b"text"))


if __name__ == "__main__":
    harness.main()
