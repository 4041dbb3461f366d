"""A lone "-" names standard input, its pieces STDIN.1, STDIN.2, ... as a
file named STDIN gives; --stem=NAME names the pieces and the manifest NAME.1,
NAME.2, ..., NAME.sha256, spelled as given, and --verify and --join read
such a manifest as any other."""

import harness
from harness import files, run_piped

REFUSED_WHY = "a stem is a plain file name: no directory or drive, not empty, not only dots."


def lines_of(n, eol=b"\r\n"):
    return b"".join(b"line %d of the input%s" % (i, eol) for i in range(n))


class StandardInput(harness.TempDirTest):
    def test_dash_splits_a_pipe_and_a_redirected_file_as_a_file_named_stdin(self):
        data = lines_of(300)
        cases = [
            ("-S", ["-s1000"]),
            ("-S -Z -X", ["-s777", "-z", "-x"]),
            ("-W", ["-w", "-n$0A", "-z", "-m400"]),
            ("-W -H", ["-w", "-h", "-nline", "-z", "-m400"]),
        ]
        for label, args in cases:
            for how in ("pipe", "redirected file"):
                with self.subTest(label, how=how):
                    case = self.dir / f"{label} {how}".replace(" ", "_")
                    (case / "file").mkdir(parents=True)
                    (case / "dash").mkdir()
                    (case / "file" / "STDIN").write_bytes(data)
                    filed = harness.vorn(["STDIN", *args, "-q"], cwd=case / "file")
                    if how == "pipe":
                        got = run_piped(["-", *args, "-q"], data, case / "dash")
                    else:
                        got = harness.vorn(["-", *args, "-q"], stdin=data, cwd=case / "dash")
                    self.assertEqual((got.rc, got.err), (0, b""), got)
                    self.assertEqual(filed.rc, 0, filed)
                    self.assertEqual(got.lines, filed.lines)
                    want = files(case / "file", {"STDIN"})
                    self.assertGreater(len(want), 2)
                    self.assertEqual(files(case / "dash"), want)

    @harness.posix_only("/dev/stdin is a name of standard input on POSIX only")
    def test_dash_is_what_dev_stdin_is_screen_and_all(self):
        data = lines_of(80)
        for args in (["-s500"], ["-w", "-z"]):
            with self.subTest(args=args):
                for side in ("dash", "named"):
                    (self.dir / side).mkdir()
                dash = run_piped(["-", *args], data, self.dir / "dash")
                named = run_piped(["/dev/stdin", *args], data, self.dir / "named")
                self.assertEqual(dash.rc, 0, dash)
                self.assertEqual(dash.out, named.out)
                self.assertEqual(files(self.dir / "dash"), files(self.dir / "named"))
                for side in ("dash", "named"):
                    for p in (self.dir / side).iterdir():
                        p.unlink()
                    (self.dir / side).rmdir()

    def test_a_piped_split_with_a_stem_and_a_manifest_joins_back(self):
        data = lines_of(500)
        got = run_piped(["-", "-s2000", "--stem=upload", "--manifest", "-q"], data, self.dir)
        self.assertEqual((got.rc, got.err), (0, b""), got)
        names = sorted(p.name for p in self.dir.iterdir())
        self.assertIn("upload.sha256", names)
        self.assertIn("upload.1", names)
        self.assertFalse([n for n in names if n.upper().startswith("STDIN")], names)
        self.assertEqual(self.vorn(["--verify", "upload.sha256"]).rc, 0)
        joined = self.vorn(["--join", "upload.sha256", "-Oback"])
        self.assertEqual(joined.rc, 0, joined)
        # The manifest records the input's name as the split knew it.
        self.assertEqual(files(self.dir / "back"), {"stdin": data})


class Stems(harness.TempDirTest):
    def test_pieces_and_manifest_take_the_stem_as_spelled_and_join_restores_the_input(self):
        data = lines_of(400)
        self.write("app.log", data)
        run = self.vorn(["app.log", "-s3000", "--stem=Upload.Batch", "--manifest", "-Oout"])
        self.assertEqual(run.rc, 0, run)
        made = files(self.dir / "out")
        pieces = sorted((n for n in made if n != "Upload.Batch.sha256"),
                        key=lambda n: int(n.rsplit(".", 1)[1]))
        self.assertEqual(pieces, [f"Upload.Batch.{n}" for n in range(1, len(pieces) + 1)])
        self.assertGreater(len(pieces), 3)
        self.assertIn("Upload.Batch.sha256", made)
        created = [line.split()[1] for line in run.lines if line.startswith("Created ")]
        self.assertEqual(created, ["OUT\\" + n for n in pieces])
        self.assertIn(b"name app.log", made["Upload.Batch.sha256"])
        verify = self.vorn(["--verify", "out/Upload.Batch.sha256"])
        self.assertEqual(verify.rc, 0, verify)
        self.assertEqual(verify.lines[-1], f"All {len(pieces)} pieces OK")
        joined = self.vorn(["--join", "out/Upload.Batch.sha256", "-Oback"])
        self.assertEqual(joined.rc, 0, joined)
        self.assertEqual(files(self.dir / "back"), {"app.log": data})
        # A damaged piece is found by its stem's name.
        (self.dir / "out" / pieces[1]).write_bytes(b"damaged")
        self.assertEqual(self.vorn(["--verify", "out/Upload.Batch.sha256"]).rc, 1)

    def test_two_inputs_of_one_stem_split_side_by_side_with_stems_of_their_own(self):
        self.write("app.log", lines_of(200))
        self.write("app.txt", lines_of(150, b"\n"))
        self.assertEqual(self.vorn(["app.log", "-s1500", "-z", "-q"]).rc, 0)
        clash = self.vorn(["app.txt", "-s1500", "-z", "-n$0A"])
        self.assertEqual(clash.rc, 1)
        self.assertEqual(clash.lines[-2:], ["Output file APP.1 already exists.",
                                            "Use -T switch to trample over it."])
        for p in self.dir.glob("APP.*"):
            p.unlink()
        log = self.vorn(["app.log", "-s1500", "-z", "--stem=app-log", "-q"])
        txt = self.vorn(["--stem=app-txt", "app.txt", "-s1500", "-z", "-n$0A", "-q"])
        self.assertEqual((log.rc, txt.rc), (0, 0), (log, txt))
        made = files(self.dir, {"app.log", "app.txt"})
        for stem, name in (("app-log", "app.log"), ("app-txt", "app.txt")):
            mine = sorted((n for n in made if n.startswith(stem + ".")),
                          key=lambda n: int(n.rsplit(".", 1)[1]))
            self.assertGreater(len(mine), 2)
            self.assertEqual(b"".join(made[n] for n in mine), (self.dir / name).read_bytes())
        stems = ("app-log.", "app-txt.")
        self.assertEqual(len(made), len([n for n in made if n.startswith(stems)]))

    def test_refused_stems_write_nothing(self):
        self.write("app.log", lines_of(50))
        self.write("P.TXT", "--stem=sub/part\n")
        cases = [
            ("--stem=", ["--stem="]),
            ("--stem=.", ["--stem=."]),
            ("--stem=..", ["--stem=.."]),
            ("--stem=....", ["--stem=...."]),
            ("--stem=out/part", ["--stem=out/part"]),
            ("--stem=out\\part", ["--stem=out\\part"]),
            ("--stem=/tmp/part", ["--stem=/tmp/part"]),
            ("--stem=d:part", ["--stem=d:part"]),
            ("--stem=sub/part", ["-FP.TXT"]),
        ]
        before = files(self.dir)
        for arg, args in cases:
            with self.subTest(arg):
                run = self.vorn(["app.log", "-s100", *args, "--manifest"])
                self.assertEqual(run.rc, 1, run)
                self.assertEqual(run.lines, ["Error specifying " + arg + ":", REFUSED_WHY])
                self.assertEqual(files(self.dir), before)
                self.assertEqual([p.name for p in self.dir.iterdir() if p.is_dir()], [])

    def test_a_numeric_extension_is_split_under_a_stem(self):
        data = lines_of(60)
        self.write("FOO.2", data)
        refused = self.vorn(["FOO.2", "-p3"])
        self.assertEqual(refused.rc, 1)
        self.assertEqual(sorted(files(self.dir)), ["FOO.2"])
        run = self.vorn(["FOO.2", "-p3", "--stem=foo-part", "-z", "-q"])
        self.assertEqual(run.rc, 0, run)
        made = files(self.dir, {"FOO.2"})
        self.assertEqual(sorted(made), ["foo-part.1", "foo-part.2", "foo-part.3"])
        self.assertEqual(b"".join(made[f"foo-part.{n}"] for n in (1, 2, 3)), data)
        # The input is never a piece: a stem that makes its name is refused.
        same = self.vorn(["FOO.2", "-p3", "--stem=FOO", "-z", "-T", "-q"])
        self.assertEqual(same.rc, 1, same)
        self.assertEqual(same.lines[-1], "Output file FOO.2 would replace the input file.")
        self.assertEqual((self.dir / "FOO.2").read_bytes(), data)


if __name__ == "__main__":
    harness.main()
