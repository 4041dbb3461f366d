"""Names beyond ASCII in a manifest: every name a split records is read
back by --verify and --join, and a name with a control character (DEL, or
a C1 control as UTF-8 writes it) gets no manifest at all."""
import os

import harness

DATA = b"".join(b"line %d\r\n" % n for n in range(3000))

# label, the input's name as bytes (the pieces take its stem upper-cased,
# a to z only)
READ_BACK = [
    ("UTF-8 e acute", b"caf\xc3\xa9.bar"),
    ("UTF-8 U diaeresis, C3 9C", b"\xc3\x9cber.txt"),
    ("UTF-8 quotation marks, E2 80 9C and E2 80 9D", b"\xe2\x80\x9cq\xe2\x80\x9d.txt"),
    ("Latin-1 e acute", b"caf\xe9.bar"),
    ("code page 437 e acute, 0x82", b"caf\x82.bar"),
    ("Windows-1252 euro sign, 0x80", b"\x80uro.txt"),
]
REFUSED = [
    ("DEL", b"a\x7fb.bar"),
    ("UTF-8 next line, C2 85", b"a\xc2\x85b.bar"),
    ("UTF-8 control sequence introducer, C2 9B", b"a\xc2\x9bb.bar"),
]


@harness.posix_only("file names as bytes")
class ManifestNames(harness.TempDirTest):
    def fresh(self):
        self.tearDown()
        self.setUp()

    def name(self, raw):
        return os.fsdecode(raw)

    def test_names_the_split_records_are_read_back(self):
        for label, raw in READ_BACK:
            with self.subTest(name=label):
                self.fresh()
                (self.dir / self.name(raw)).write_bytes(DATA)
                r = self.vorn([self.name(raw), "-p3", "-q", "--manifest"], stdin=None)
                self.assertEqual(r.rc, 0, r)
                stem = raw.split(b".")[0].upper()
                manifest = self.name(stem + b".sha256")
                self.assertTrue((self.dir / manifest).exists(), os.listdir(self.dir))
                r = self.vorn(["--verify", manifest], stdin=None)
                self.assertEqual(r.rc, 0, r)
                (self.dir / "back").mkdir()
                r = self.vorn(["--join", manifest, "-Oback"], stdin=None)
                self.assertEqual(r.rc, 0, r)
                self.assertEqual((self.dir / "back" / self.name(raw)).read_bytes(), DATA)

    def test_a_name_with_a_control_character_gets_no_manifest(self):
        for label, raw in REFUSED:
            with self.subTest(name=label):
                self.fresh()
                (self.dir / self.name(raw)).write_bytes(DATA)
                r = self.vorn([self.name(raw), "-p3", "--manifest"], stdin=None)
                self.assertEqual(r.rc, 1, r)
                self.assertIn("holds a control character:", r.out.decode("utf-8", "replace"))
                self.assertEqual(sorted(os.listdir(self.dir)), [self.name(raw)],
                                 "refused before the first piece")
                # Without a manifest the split goes on as ever.
                r = self.vorn([self.name(raw), "-p3", "-q"], stdin=None)
                self.assertEqual(r.rc, 0, r)
                self.assertEqual(len(os.listdir(self.dir)), 4)

    def test_a_stem_with_a_control_character_is_the_name_refused(self):
        for label, raw in REFUSED:
            with self.subTest(stem=label):
                self.fresh()
                (self.dir / "in.bar").write_bytes(DATA)
                stem = self.name(raw)
                r = self.vorn(["in.bar", "-p3", "--manifest", f"--stem={stem}"], stdin=None)
                self.assertEqual(r.rc, 1, r)
                out = r.out.decode("utf-8", "replace")
                self.assertIn("holds a control character:", out)
                self.assertNotIn("in.bar", out, "the input's name is not the one refused")
                self.assertEqual(os.listdir(self.dir), ["in.bar"])


if __name__ == "__main__":
    harness.main()
