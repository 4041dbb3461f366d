"""The manifest a split leaves with --manifest, and the runs that read it:
sha256sum checks it as it stands, --verify names each piece that is not
whole, and --join rebuilds the range byte for byte, or leaves nothing."""
import os
import pathlib
import random
import shutil
import subprocess
import unittest

import harness

MIB = 1 << 20
SHA256SUM = shutil.which("sha256sum")


def text(size, seed=1):
    """size bytes of CR LF text lines of varied length."""
    rng = random.Random(seed)
    words = [bytes(rng.choices(b"abcdefghijklmnopqrstuvwxyz", k=rng.randint(1, 9)))
             for _ in range(300)]
    lines, total = [], 0
    while total < size:
        line = b" ".join(rng.choices(words, k=rng.randint(0, 14))) + b"\r\n"
        lines.append(line)
        total += len(line)
    return b"".join(lines)[:size]


BIG = text(3 * MIB + 12345)
SMALL = b"".join(b"line %d of the small file\r\n" % n for n in range(400))

# label, split arguments (the input first), input bytes, the range's slice,
# the pieces' directory
SPLIT_KINDS = [
    ("-P", ["big", "-p4"], BIG, slice(None), ""),
    ("-S", ["big", "-s1M"], BIG, slice(None), ""),
    ("-X", ["big", "-p3", "-x"], BIG, slice(None), ""),
    ("-Z", ["big", "-p5", "-z"], BIG, slice(None), ""),
    ("-B/-E", ["big", "-b1001", "-e2000000", "-p3"], BIG, slice(1000, 2000000), ""),
    ("-H", ["small", "-p3", "-h"], SMALL, slice(None), ""),
    ("-C", ["small", "-w", "-nLINE", "-c", "-m400"], SMALL.replace(b"line 1", b"LINE 1"),
     slice(None), ""),
    ("-W", ["small", "-w", "-n7", "-m400"], SMALL, slice(None), ""),
    ("-G0", ["small", "-p3", "-g0"], SMALL, slice(None), ""),
    ("-O", ["big", "-p2", "-Oparts"], BIG, slice(None), "parts"),
]


def leftovers(directory):
    """Temporary files a run left anywhere below directory."""
    return [p for p in pathlib.Path(directory).rglob("*.tmp")]


class ManifestTest(harness.TempDirTest):
    def fresh(self):
        """A new, empty directory for the next case of a table."""
        self.tearDown()
        self.setUp()

    def split(self, args, data, name):
        self.write(name, data)
        r = self.vorn([*args, "-q", "--manifest"])
        self.assertEqual(r.rc, 0, r)
        return r

    def join_into(self, manifest, target="back", extra=()):
        return self.vorn(["--join", manifest, f"-O{target}", *extra])


class SplitKinds(ManifestTest):
    def test_every_kind_checks_verifies_and_joins(self):
        for label, args, data, where, pieces_dir in SPLIT_KINDS:
            with self.subTest(label):
                self.fresh()
                self.split(args, data, args[0])
                stem = args[0].upper()
                manifest = (pieces_dir + "/" if pieces_dir else "") + stem + ".sha256"
                self.assertTrue((self.dir / manifest).is_file(), list(self.dir.rglob("*")))
                if SHA256SUM:
                    check = subprocess.run([SHA256SUM, "--strict", "-c", pathlib.Path(manifest).name],
                                           cwd=self.dir / (pieces_dir or "."),
                                           capture_output=True)
                    self.assertEqual((check.returncode, check.stderr), (0, b""), check)
                v = self.vorn(["--verify", manifest])
                self.assertEqual(v.rc, 0, v)
                self.assertTrue(all(l.endswith(": OK") for l in v.lines[:-1]), v)
                j = self.join_into(manifest)
                self.assertEqual(j.rc, 0, j)
                self.assertEqual((self.dir / "back" / args[0]).read_bytes(), data[where])
                self.assertEqual(leftovers(self.dir), [])

    @harness.posix_only("a pipe named as the input")
    def test_a_stream_input_is_hashed_as_it_passes(self):
        # A stream's size is what was read of it: up to its end, or to -E.
        for args, where in ((["-s1M"], slice(None)),
                            (["-b1001", "-e2000000", "-s700000", "-x"], slice(1000, 2000000))):
            with self.subTest(args=args):
                self.fresh()
                proc = subprocess.run(
                    harness.command(harness.VORN, ["/dev/stdin", *args, "-q", "--manifest"]),
                    input=BIG, cwd=self.dir, capture_output=True, timeout=60)
                self.assertEqual(proc.returncode, 0, proc)
                header = (self.dir / "STDIN.sha256").read_bytes().split(b"\n")[1]
                last = where.stop or len(BIG)
                self.assertEqual(header, b"# input size %d first %d last %d name stdin"
                                 % (last, (where.start or 0) + 1, last))
                if SHA256SUM:
                    check = subprocess.run([SHA256SUM, "--strict", "-c", "STDIN.sha256"],
                                           cwd=self.dir, capture_output=True)
                    self.assertEqual((check.returncode, check.stderr), (0, b""), check)
                self.assertEqual(self.vorn(["--verify", "STDIN.sha256"]).rc, 0)
                j = self.join_into("STDIN.sha256")
                self.assertEqual(j.rc, 0, j)
                self.assertEqual((self.dir / "back" / "stdin").read_bytes(), BIG[where])

    def test_format_records_each_piece(self):
        self.split(["small", "-p2"], SMALL, "small")
        lines = (self.dir / "SMALL.sha256").read_bytes().split(b"\n")
        self.assertEqual(lines[0], b"# vorn manifest 1")
        self.assertEqual(lines[1], b"# input size %d first 1 last %d name small"
                         % (len(SMALL), len(SMALL)))
        pieces = [l for l in lines if l.startswith(b"# piece ")]
        self.assertEqual(len(pieces), 2)
        sums = [l for l in lines if l and not l.startswith(b"#")]
        self.assertEqual([s[64:] for s in sums], [b"  SMALL.1", b"  SMALL.2"])
        self.assertEqual(lines[-1], b"")

    def test_crlf_manifest_reads_the_same(self):
        self.split(["small", "-p2"], SMALL, "small")
        path = self.dir / "SMALL.sha256"
        path.write_bytes(path.read_bytes().replace(b"\n", b"\r\n"))
        self.assertEqual(self.vorn(["--verify", "SMALL.sha256"]).rc, 0)


# label, what is done to BIG.2, the reason --verify gives
DAMAGE = [
    ("one byte changed", lambda p: p.write_bytes(b"X" + p.read_bytes()[1:]), "changed"),
    ("cut short", lambda p: p.write_bytes(p.read_bytes()[:-2]), "wrong length"),
    ("one byte more", lambda p: p.write_bytes(p.read_bytes() + b"\x1a"), "wrong length"),
    ("missing", lambda p: p.unlink(), "missing"),
    ("renamed", lambda p: p.rename(p.with_name("BIG.9")), "missing"),
    ("end mark changed", lambda p: p.write_bytes(p.read_bytes()[:-1] + b"\n"), "changed"),
]


class Damage(ManifestTest):
    def test_each_damage_is_named_and_nothing_is_joined(self):
        for label, damage, reason in DAMAGE:
            with self.subTest(label):
                self.fresh()
                self.split(["big", "-p3"], BIG, "big")
                damage(self.dir / "BIG.2")
                v = self.vorn(["--verify", "BIG.sha256"])
                self.assertEqual(v.rc, 1, v)
                self.assertEqual(v.lines[:3], ["BIG.1: OK", "BIG.2: FAILED " + reason,
                                               "BIG.3: OK"])
                self.assertEqual(v.lines[3], "1 of 3 pieces FAILED")
                j = self.join_into("BIG.sha256")
                self.assertEqual(j.rc, 1, j)
                self.assertIn(b"BIG.2: FAILED", j.out)
                self.assertFalse((self.dir / "back" / "big").exists())
                self.assertEqual(leftovers(self.dir), [])


def manifest_of(names, sizes=None, lines_for=None):
    """A manifest's text for pieces of these names and sizes (no end marks)."""
    sizes = sizes or [10] * len(names)
    total = sum(sizes)
    out = [b"# vorn manifest 1", b"# input size %d first 1 last %d name out" % (total, total),
           b"# range sha256 " + b"0" * 64]
    first = 1
    for name, size in zip(names, sizes):
        out.append(b"# piece first %d bytes %d mark no name %s" % (first, size, name))
        first += size
    for name in (lines_for or names):
        out.append(b"1" * 64 + b"  " + name)
    return b"\n".join(out) + b"\n"


GOOD = manifest_of([b"A.1", b"A.2"])
HOSTILE = [
    ("empty", b""),
    ("slash", manifest_of([b"A.1", b"sub/A.2"])),
    ("backslash", manifest_of([b"A.1", b"..\\A.2"])),
    ("dot dot", manifest_of([b"A.1", b".."])),
    ("drive letter", manifest_of([b"A.1", b"C:A.2"])),
    ("NUL in a name", manifest_of([b"A.1", b"A\x002"])),
    ("duplicate", manifest_of([b"A.1", b"A.1"])),
    ("duplicate in another case", manifest_of([b"A.1", b"a.1"])),
    ("huge length", GOOD.replace(b"bytes 10 mark no name A.2", b"bytes 99999999999999999999 "
                                 b"mark no name A.2")),
    ("truncated last line", GOOD[:-1]),
    ("truncated in a checksum", GOOD[:-40]),
    ("short checksum", GOOD.replace(b"1" * 64 + b"  A.2", b"1" * 63 + b"  A.2")),
    ("upper-case checksum", GOOD.replace(b"1" * 64 + b"  A.2", b"A" * 64 + b"  A.2")),
    ("lines disagree", manifest_of([b"A.1", b"A.2"], lines_for=[b"A.1", b"A.3"])),
    ("a line missing", manifest_of([b"A.1", b"A.2"], lines_for=[b"A.1"])),
    ("gap between pieces", GOOD.replace(b"first 11 ", b"first 12 ")),
    ("range past the input", GOOD.replace(b"last 20", b"last 21")),
    ("leading zero", GOOD.replace(b"first 11 ", b"first 011 ")),
    ("other version", GOOD.replace(b"manifest 1", b"manifest 2")),
    ("input name with a slash", GOOD.replace(b"name out", b"name ../out")),
    ("unknown record", GOOD.replace(b"# range", b"# other")),
]


class Hostile(ManifestTest):
    def test_hostile_manifests_are_refused_before_any_file_is_opened(self):
        for label, content in HOSTILE:
            with self.subTest(label):
                self.fresh()
                (self.dir / "sub").mkdir()
                for name in ("A.1", "A.2", "sub/A.2"):
                    self.write(name, b"0123456789")
                self.write("m.sha256", content)
                for run in (["--verify", "m.sha256"], ["--join", "m.sha256", "-Oback"]):
                    r = self.vorn(run)
                    self.assertEqual(r.rc, 1, (run, r))
                    self.assertTrue(r.out.startswith(b"m.sha256 is not a manifest: "), r)
                    self.assertNotIn(b": OK", r.out)
                self.assertEqual(sorted(p.name for p in (self.dir / "back").iterdir()), [])


class Results(ManifestTest):
    def test_stopped_split_leaves_no_manifest(self):
        self.write("big", BIG)
        r = self.vorn(["big", "-p4", "-m2", "-q", "--manifest"])
        self.assertEqual(r.rc, 1, r)
        self.assertIn(b"Too many output files", r.out)
        self.assertFalse((self.dir / "BIG.sha256").exists())
        self.assertEqual(leftovers(self.dir), [])

    def test_existing_manifest_without_trample_stops_before_any_piece(self):
        self.write("small", SMALL)
        self.write("SMALL.sha256", b"mine\n")
        r = self.vorn(["small", "-p2", "-q", "--manifest"])
        self.assertEqual(r.rc, 1, r)
        self.assertIn(b"Output file SMALL.sha256 already exists.", r.out)
        self.assertEqual(sorted(p.name for p in self.dir.iterdir()), ["SMALL.sha256", "small"])
        self.assertEqual((self.dir / "SMALL.sha256").read_bytes(), b"mine\n")
        self.assertEqual(self.vorn(["small", "-p2", "-q", "-t", "--manifest"]).rc, 0)
        self.assertEqual(self.vorn(["--verify", "SMALL.sha256"]).rc, 0)

    def test_a_manifest_name_the_move_cannot_replace_stops_before_any_piece(self):
        # A directory of the manifest's name: without -T it exists, with -T
        # the manifest could never be moved into its place.
        for trample, rc, last in ((["-T"], 5, "Access denied"),
                                  ([], 1, "Use -T switch to trample over it.")):
            with self.subTest(trample=trample):
                self.fresh()
                self.write("big", BIG)
                (self.dir / "BIG.sha256").mkdir()
                r = self.vorn(["big", "-p3", "-q", "--manifest", *trample])
                self.assertEqual((r.rc, r.lines[-1:]), (rc, [last]), r)
                self.assertEqual(sorted(p.name for p in self.dir.iterdir()), ["BIG.sha256", "big"])
                self.assertEqual(list((self.dir / "BIG.sha256").iterdir()), [])

    def test_existing_result_is_refused_without_trample_and_replaced_with_it(self):
        self.split(["small", "-p2"], SMALL, "small")
        self.write("back/small", b"kept")
        r = self.join_into("SMALL.sha256")
        self.assertEqual(r.rc, 1, r)
        self.assertIn(b"already exists", r.out)
        self.assertEqual((self.dir / "back" / "small").read_bytes(), b"kept")
        r = self.join_into("SMALL.sha256", extra=["-T"])
        self.assertEqual(r.rc, 0, r)
        self.assertEqual((self.dir / "back" / "small").read_bytes(), SMALL)
        self.assertEqual(leftovers(self.dir), [])

    def test_a_result_name_the_move_cannot_replace_is_refused_with_trample(self):
        self.split(["small", "-p2"], SMALL, "small")
        (self.dir / "back" / "small").mkdir(parents=True)
        r = self.join_into("SMALL.sha256", extra=["-T"])
        self.assertEqual((r.rc, r.lines[-1:]), (5, ["Access denied"]), r)
        self.assertEqual([p.name for p in (self.dir / "back").iterdir()], ["small"])
        self.assertEqual(list((self.dir / "back" / "small").iterdir()), [])

    def test_join_never_writes_over_a_piece_or_the_manifest(self):
        self.split(["small", "-p2"], SMALL, "small")
        path = self.dir / "SMALL.sha256"
        path.write_bytes(path.read_bytes().replace(b"name small\n", b"name SMALL.1\n"))
        r = self.vorn(["--join", "SMALL.sha256", "-T"])
        self.assertEqual(r.rc, 1, r)
        self.assertIn(b"would replace a piece or the manifest", r.out)
        self.assertEqual(self.vorn(["--verify", "SMALL.sha256"]).rc, 0)


def libcrypto_files():
    """The files of every libcrypto the loader's cache names, by their real paths."""
    ldconfig = shutil.which("ldconfig") or "/sbin/ldconfig"
    try:
        listing = subprocess.run([ldconfig, "-p"], capture_output=True, text=True).stdout
    except OSError:
        return []
    return sorted({os.path.realpath(line.split(" => ")[1].strip())
                   for line in listing.splitlines() if "libcrypto.so." in line and " => " in line})


# Runs the command after it has put an empty file over each library named
# before "--", in a mount namespace of its own: to the loader the library is
# there but cannot be loaded, and nothing outside the namespace sees a change.
HIDE_AND_RUN = ('empty=$1; shift; while [ "$1" != -- ]; do '
                'mount --bind "$empty" "$1" || exit 125; shift; done; shift; exec "$@"')


@harness.posix_only("libcrypto hidden in a mount namespace")
class WithoutLibcrypto(ManifestTest):
    """vorn loads libcrypto only for a hash: without it a split still runs, and a run
    that needs a hash says which library it could not load and stops before any file."""

    def setUp(self):
        super().setUp()
        self.libraries = libcrypto_files()
        if not self.libraries or not shutil.which("unshare"):
            self.skipTest("no libcrypto in the loader's cache, or no unshare")
        self.empty = self.write("empty", b"")
        probe = subprocess.run(self.hidden_command(["true"]), capture_output=True)
        if probe.returncode != 0:
            self.skipTest(f"no mount namespace to hide libcrypto in: {probe.stderr!r}")

    def hidden_command(self, argv):
        unshare = ["unshare", "-m"] if os.geteuid() == 0 else ["unshare", "-r", "-m"]
        return [*unshare, "sh", "-c", HIDE_AND_RUN, "sh", str(self.empty), *self.libraries,
                "--", *argv]

    def hidden(self, args):
        proc = subprocess.run(self.hidden_command([harness.VORN, *args]), cwd=self.dir,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        return harness.Result(proc)

    def names(self):
        return sorted(p.name for p in self.dir.iterdir() if p.name != "empty")

    def test_a_split_runs_and_a_hash_is_refused_with_the_library_named(self):
        self.split(["small", "-p3"], SMALL, "small")
        pieces = {n: (self.dir / n).read_bytes() for n in ("SMALL.1", "SMALL.2", "SMALL.3")}
        r = self.hidden(["small", "-p3", "-q", "-t"])
        self.assertEqual((r.rc, r.err), (0, b""), r)
        self.assertEqual({n: (self.dir / n).read_bytes() for n in pieces}, pieces)
        before = self.names()
        for label, args in (("split", ["small", "-p3", "-q", "-g10", "--manifest"]),
                            ("verify", ["--verify", "SMALL.sha256"]),
                            ("join", ["--join", "SMALL.sha256", "-Oback"])):
            with self.subTest(label):
                r = self.hidden(args)
                self.assertEqual(r.rc, 1, r)
                self.assertRegex(r.lines[-2], r"^The manifest's SHA-256 needs libcrypto\.so\.\d+, "
                                              r"which cannot be loaded:$")
                self.assertIn("libcrypto.so.", r.lines[-1])
                self.assertNotIn(": OK", r.out.decode())
                self.assertEqual(self.names(), before)
                self.assertEqual({n: (self.dir / n).read_bytes() for n in pieces}, pieces)
        self.assertEqual(self.vorn(["--verify", "SMALL.sha256"]).rc, 0)


# The POSIX build beside the Windows one, for pieces split on one host and
# put back on the other.
POSIX_VORN = os.environ.get("VORN_POSIX", str(pathlib.Path(__file__).resolve().parents[2] /
                                              "build" / "vorn"))


@harness.windows_only("the pieces of one host checked and joined on the other")
@unittest.skipUnless(os.access(POSIX_VORN, os.X_OK), "no POSIX build of vorn beside this one")
class BothHosts(ManifestTest):
    def test_pieces_travel_between_hosts(self):
        hosts = {"posix": lambda args: subprocess_run(POSIX_VORN, args, self.dir),
                 "windows": self.vorn}
        for maker, checker in (("posix", "windows"), ("windows", "posix")):
            with self.subTest(f"split on {maker}, joined on {checker}"):
                self.fresh()
                self.write("big", BIG)
                self.assertEqual(hosts[maker](["big", "-p3", "-q", "--manifest"]).rc, 0)
                self.assertEqual(hosts[checker](["--verify", "BIG.sha256"]).rc, 0)
                self.assertEqual(hosts[checker](["--join", "BIG.sha256", "-Oback"]).rc, 0)
                self.assertEqual((self.dir / "back" / "big").read_bytes(), BIG)


def subprocess_run(program, args, cwd):
    """Runs a program of this machine's own host, without the runner."""
    proc = subprocess.run([program, *args], cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=60)
    return harness.Result(proc)


if __name__ == "__main__":
    harness.main()
