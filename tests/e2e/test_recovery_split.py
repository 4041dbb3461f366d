"""A split with --recovery=N: the pieces are those --manifest alone makes, the
manifest lists the recovery files, and their recovery slices are the sums the
PAR2 2.0 format defines, held to a model written here from the format and, on
POSIX, to par2 itself (verify, repair, and its own slices for the same pieces).
A run that stops leaves no recovery file and no temporary."""
import hashlib
import itertools
import math
import os
import pathlib
import random
import shutil
import signal
import struct
import subprocess
import time
import unittest

import harness

PAR2 = shutil.which("par2")
SHA256SUM = shutil.which("sha256sum")


def text(size, seed=1):
    """size bytes of CR LF text lines of varied length."""
    rng = random.Random(seed)
    lines, total = [], 0
    while total < size:
        line = b"x" * rng.randint(0, 70) + b" %d\r\n" % total
        lines.append(line)
        total += len(line)
    return b"".join(lines)[:size]


TEXT = text(9000)

# The field of the code: GF(2^16) with the generator 0x1100B, by tables.
EXP, LOG = [0] * (2 * 65535), [0] * 65536
_x = 1
for _i in range(65535):
    EXP[_i] = EXP[_i + 65535] = _x
    LOG[_x] = _i
    _x <<= 1
    if _x & 0x10000:
        _x ^= 0x1100B
# Input slice k has the constant 2^n, n the k-th positive integer prime to 65535.
PRIME_TO_ORDER = [n for n in range(1, 65535) if math.gcd(n, 65535) == 1]


def file_id(name, data):
    return hashlib.md5(hashlib.md5(data[:16384]).digest() + struct.pack("<Q", len(data))
                       + name.encode()).digest()


def model_slices(pieces, count):
    """Recovery slice e for e < count: the sum over the pieces, numbered in the
    order of their file IDs (16-byte little-endian numbers), of constant^e
    times the piece zero-padded to the slice size, word by word."""
    size = max(len(d) for d in pieces.values())
    size += -size % 4
    order = sorted(pieces, key=lambda n: int.from_bytes(file_id(n, pieces[n]), "little"))
    sums = [[0] * (size // 2) for _ in range(count)]
    for k, name in enumerate(order):
        words = struct.unpack("<%dH" % (size // 2), pieces[name].ljust(size, b"\0"))
        log_c = PRIME_TO_ORDER[k]
        for e in range(count):
            log_f = log_c * e % 65535
            out = sums[e]
            for w, word in enumerate(words):
                if word:
                    out[w] ^= EXP[LOG[word] + log_f]
    return {e: struct.pack("<%dH" % len(s), *s) for e, s in enumerate(sums)}


def packets(data):
    """The packets of a PAR2 file: (type, body) in their order."""
    found, at = [], 0
    while at < len(data):
        assert data[at:at + 8] == b"PAR2\0PKT", at
        length = struct.unpack("<Q", data[at + 8:at + 16])[0]
        found.append((data[at + 48:at + 64], data[at + 64:at + length]))
        at += length
    return found


def recovery_slices(directory):
    """Every recovery slice in the PAR2 files of a directory, by exponent."""
    slices = {}
    for path in directory.glob("*.par2"):
        for kind, body in packets(path.read_bytes()):
            if kind == b"PAR 2.0\0RecvSlic":
                slices[struct.unpack("<I", body[:4])[0]] = body[4:]
    return slices


def pieces_of(directory, stem):
    return {p.name: p.read_bytes() for p in directory.iterdir()
            if p.is_file() and p.name.startswith(stem + ".") and p.name[len(stem) + 1:].isdigit()}


def leftovers(directory):
    """Temporary files and recovery files a run left below directory."""
    return sorted(p.name for p in pathlib.Path(directory).rglob("*")
                  if p.suffix in (".tmp", ".par2"))


# label, the split's arguments (the input "in" first, or "-" for standard
# input), the pieces' directory, the recovery slices
KINDS = [
    ("-P", ["in", "-p4"], "", 3),
    ("-S", ["in", "-s2000"], "", 2),
    ("-W, pieces of very different sizes", ["in", "-w", "-nxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "-m400"], "", 3),
    ("--header", ["in", "-s2500", "--header"], "", 2),
    ("-Z, no end marks", ["in", "-p3", "-z"], "", 2),
    ("-O", ["in", "-p3", "-Oparts"], "parts", 1),
    ("a stream", ["-", "-s2000", "--stem=in"], "", 3),
]


class RecoverySplit(harness.TempDirTest):
    def fresh(self):
        self.tearDown()
        self.setUp()

    def split(self, where, args, extra):
        """The split of TEXT in a directory of its own below this test's."""
        directory = self.dir / where
        directory.mkdir()
        (directory / "in").write_bytes(TEXT)
        if args[0] == "-":
            r = harness.run_piped([*args, *extra], TEXT, cwd=directory)
        else:
            r = harness.vorn([*args, *extra], cwd=directory)
        self.assertEqual(r.rc, 0, r)
        return directory, r

    def test_every_kind_of_split_gets_the_slices_the_format_defines(self):
        # On one copy thread and on eight: the pieces hashed, and their bytes
        # added into the slices, beside a copy that runs ahead or not.
        for (label, args, parts, count), threads in itertools.product(KINDS, (1, 8)):
            with self.subTest(label, threads=threads):
                self.fresh()
                made, r = self.split("made", args,
                                     [f"--recovery={count}", f"--threads={threads}"])
                plain, _ = self.split("plain", args, ["-q", "--manifest"])
                made, plain = made / parts, plain / parts
                pieces = pieces_of(made, "IN" if args[0] == "in" else "in")
                stem = next(iter(pieces)).split(".")[0]
                # --recovery changes no piece, and no record of them.
                self.assertEqual(pieces, pieces_of(plain, stem))
                manifest = (made / f"{stem}.sha256").read_text().splitlines()
                plain_manifest = (plain / f"{stem}.sha256").read_text().splitlines()
                names = [f"{stem}.par2"] + [f"{stem}.vol{e}+1.par2" for e in range(count)]
                records = [f"# recovery index name {names[0]}"] + [
                    f"# recovery volume {e} name {names[e + 1]}" for e in range(count)]
                self.assertEqual([l for l in manifest if l.startswith("# recovery")], records)
                self.assertEqual([l for l in manifest if not l.startswith("# recovery")][
                    :len(plain_manifest)], plain_manifest)
                self.assertEqual(manifest[-count - 1:], [
                    hashlib.sha256((made / n).read_bytes()).hexdigest() + "  " + n
                    for n in names])
                self.assertEqual(sorted(p.name for p in made.glob("*.par2")), sorted(names))
                self.assertEqual(recovery_slices(made), model_slices(pieces, count))
                # The totals name the recovery data's cost.
                size = max(len(d) for d in pieces.values())
                size += -size % 4
                if args[0] != "-":
                    self.assertIn(f"{count * size} bytes ({count} slice{'s' if count > 1 else ''}"
                                  f" of {size})", r.out.decode())
                if SHA256SUM:
                    check = subprocess.run([SHA256SUM, "--strict", "-c", f"{stem}.sha256"],
                                           cwd=made, capture_output=True)
                    self.assertEqual((check.returncode, check.stderr), (0, b""), check)

    def test_a_parameter_file_line_asks_for_the_set(self):
        self.write("in", TEXT)
        self.write("params", "in\r\n-p3\r\n--recovery=2\r\n-q\r\n")
        r = self.vorn(["-Fparams"])
        self.assertEqual(r.rc, 0, r)
        self.assertEqual(sorted(p.name for p in self.dir.glob("*.par2")),
                         ["IN.par2", "IN.vol0+1.par2", "IN.vol1+1.par2"])
        self.assertEqual(recovery_slices(self.dir), model_slices(pieces_of(self.dir, "IN"), 2))

    def test_a_recovery_files_name_taken_stops_the_run_before_its_first_piece(self):
        for taken in ("IN.par2", "IN.vol1+1.par2"):
            with self.subTest(taken):
                self.fresh()
                self.write("in", TEXT)
                self.write(taken, "mine")
                r = self.vorn(["in", "-p3", "-q", "--recovery=2"])
                self.assertEqual(r.rc, 1, r)
                self.assertIn(f"Output file {taken} already exists.", r.out.decode())
                self.assertEqual(sorted(p.name for p in self.dir.iterdir()), sorted(["in", taken]))
                # -T replaces it with the set's own file.
                r = self.vorn(["in", "-p3", "-q", "-T", "--recovery=2"])
                self.assertEqual(r.rc, 0, r)
                self.assertNotEqual((self.dir / taken).read_bytes(), b"mine")
                self.assertEqual(recovery_slices(self.dir),
                                 model_slices(pieces_of(self.dir, "IN"), 2))

    def test_a_recovery_files_name_taken_during_the_run_is_never_replaced(self):
        # A file appears under a volume's name while the split copies: the
        # set's move finds it, the run stops with the "already exists" lines,
        # the file stays as it was, and none of the set's files stays without
        # the manifest (the index, put in place first, is taken back).
        data = random.Random(5).randbytes(48 << 20)
        stopped = 0
        for taken in ("BIG.vol0+1.par2", "BIG.vol1+1.par2"):
            with self.subTest(taken):
                self.fresh()
                self.write("big", data)
                proc = subprocess.Popen(harness.command(harness.VORN, [
                    "big", "-s4M", "-x", "-q", "--recovery=2"]), cwd=self.dir,
                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                deadline = time.monotonic() + 30
                while not (self.dir / "BIG.1").exists() and proc.poll() is None:
                    self.assertLess(time.monotonic(), deadline)
                    time.sleep(0.001)
                self.write(taken, "mine")
                out, _ = proc.communicate(timeout=60)
                if proc.returncode == 0:
                    continue  # the run was through before the file appeared
                stopped += 1
                self.assertEqual(proc.returncode, 1, out)
                self.assertIn(f"Output file {taken} already exists.".encode(), out)
                self.assertEqual((self.dir / taken).read_bytes(), b"mine")
                self.assertEqual(sorted(p.name for p in self.dir.glob("*.par2")), [taken])
                self.assertFalse((self.dir / "BIG.sha256").exists())
                self.assertEqual(leftovers(self.dir), [taken])
        self.assertGreater(stopped, 0, "every run was through before its file appeared")

    def test_a_split_stopped_by_too_many_pieces_leaves_no_recovery_file(self):
        self.write("in", TEXT)
        r = self.vorn(["in", "-s1000", "-x", "-m3", "-q", "--recovery=2"])
        self.assertEqual(r.rc, 1, r)
        self.assertIn("Too many output files", r.out.decode())
        self.assertEqual(leftovers(self.dir), [])
        self.assertEqual(sorted(pieces_of(self.dir, "IN")), ["IN.1", "IN.2", "IN.3"])


BIG = random.Random(5).randbytes(3 * 1000 * 1000 + 7)


@unittest.skipUnless(PAR2, "par2 is not installed")
@harness.posix_only("par2 runs on the POSIX host")
class Par2Reads(harness.TempDirTest):
    def par2(self, *args, cwd):
        return subprocess.run([PAR2, *args], cwd=cwd, capture_output=True, timeout=120)

    def test_par2_verifies_repairs_and_makes_the_same_slices(self):
        # Pieces past the 1 MiB regions of the slices, of different sizes
        # and with headers, as par2 reads any set.
        cases = [
            ("-S past a region", ["big", "-s1100000", "-x"], 2),
            ("-W and --header", ["big", "-w", "-n$00$01", "-m400", "--header", "-x"], 2),
            ("a stream", ["-", "-s700000", "-x", "--stem=big"], 4),
        ]
        for label, args, count in cases:
            with self.subTest(label):
                self.tearDown()
                self.setUp()
                self.write("big", BIG)
                extra = ["-q", f"--recovery={count}"]
                r = (harness.run_piped([*args, *extra], BIG, cwd=self.dir) if args[0] == "-"
                     else self.vorn([*args, *extra]))
                self.assertEqual(r.rc, 0, r)
                stem = "BIG" if args[0] == "big" else "big"
                pieces = pieces_of(self.dir, stem)
                self.assertGreater(len(pieces), count)
                v = self.par2("verify", f"{stem}.par2", cwd=self.dir)
                self.assertEqual(v.returncode, 0, v.stdout[-400:])
                # par2's own slices for the same pieces.
                other = self.dir / "other"
                other.mkdir()
                for name, data in pieces.items():
                    (other / name).write_bytes(data)
                size = max(len(d) for d in pieces.values())
                size += -size % 4
                c = self.par2("create", "-q", f"-s{size}", f"-c{count}", f"-n{count}", "-u",
                              "x.par2", *sorted(pieces), cwd=other)
                self.assertEqual(c.returncode, 0, c.stdout[-400:])
                self.assertEqual(recovery_slices(self.dir), recovery_slices(other))
                # Any count pieces lost or damaged come back byte for byte.
                names = sorted(pieces)
                rng = random.Random(count)
                for k, name in enumerate(rng.sample(names, count)):
                    if k % 2:
                        harness.change_byte(self.dir / name, len(pieces[name]) // 2)
                    else:
                        (self.dir / name).unlink()
                rep = self.par2("repair", f"{stem}.par2", cwd=self.dir)
                self.assertEqual(rep.returncode, 0, rep.stdout[-400:])
                self.assertEqual(pieces_of(self.dir, stem), pieces)


@harness.posix_only("signals sent to the run")
class Endings(harness.TempDirTest):
    def test_an_ending_at_any_moment_leaves_no_recovery_file_and_no_temporary(self):
        data = random.Random(9).randbytes(64 << 20)
        self.write("big", data)
        rng = random.Random(11)
        args = ["big", "-s4M", "-x", "-z", "-q", "--recovery=8"]
        began = time.monotonic()
        self.assertEqual(self.vorn(args).rc, 0)
        whole = time.monotonic() - began
        for sig in (signal.SIGINT, signal.SIGTERM):
            for _ in range(4):
                with self.subTest(signal=sig.name):
                    for p in self.dir.iterdir():
                        if p.name != "big":
                            p.unlink()
                    proc = subprocess.Popen(
                        harness.command(harness.VORN, args),
                        cwd=self.dir, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                        stderr=subprocess.DEVNULL)
                    time.sleep(rng.uniform(0.0, whole))
                    proc.send_signal(sig)
                    code = proc.wait(timeout=60)
                    left = leftovers(self.dir)
                    if code == 0 or (self.dir / "BIG.sha256").exists():
                        # It had completed (the signal may still come while
                        # the process ends): the whole set is there.
                        self.assertEqual(len(left), 9)
                    else:
                        # The set stands or falls with the manifest.
                        self.assertEqual(left, [])


@harness.posix_only("a tmpfs mounted for the test")
class FullDisk(harness.TempDirTest):
    def setUp(self):
        super().setUp()
        self.out = self.dir / "out"
        self.out.mkdir()
        proc = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", str(self.out)],
                              capture_output=True)
        if proc.returncode != 0:
            super().tearDown()
            self.skipTest("a small tmpfs cannot be mounted here (it needs root): "
                          + proc.stderr.decode().strip())

    def tearDown(self):
        subprocess.run(["umount", str(self.out)], check=True)
        super().tearDown()

    def test_recovery_data_the_disk_cannot_hold_leaves_no_recovery_file(self):
        # The pieces fit; the slices, as large as a piece each, do not.
        self.write("in", random.Random(3).randbytes(1 << 20))
        r = self.vorn(["in", "-s256K", "-x", "-q", "-Oout", "--recovery=16"])
        self.assertEqual(r.rc, 1, r)
        self.assertIn("Disk full writing OUT\\IN.", r.out.decode())
        self.assertEqual(leftovers(self.dir), [])
        self.assertFalse((self.out / "IN.sha256").exists())


if __name__ == "__main__":
    harness.main()
