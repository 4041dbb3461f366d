"""Splits of an object of the store into local pieces, against a moto_server
started on a free port of 127.0.0.1: the pieces (and the manifest) equal
byte for byte those of the same split of a local copy, a missing key or
bucket ends the run as a missing file or path does, and the bytes brought
from the store are the pieces' and little more (counted by a proxy in
front of the store). Skipped, with a plain message, where moto_server or
boto3 is missing."""
import os
import pathlib
import random
import subprocess
import sys
import tempfile

# The tests' one helper for the store, with the end-to-end tests.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "e2e"))
import store  # noqa: E402

PROBE = os.environ.get("STORE_PROBE", "")
SECRET = store.SECRET
# The program beside the probe's folder, unless named.
VORN = os.environ.get("VORN") or (str(pathlib.Path(PROBE).parent.parent / "vorn") if PROBE else "")
KIB = 1024
MIB = store.MIB


def report(stdout):
    """The run's report: the pieces created and the total."""
    return [line for line in stdout.splitlines() if line.startswith((b"Created", b"Total"))]


def lines_text(rng, count, end=b"\r\n"):
    return b"".join(b"%06d %s%s" % (k, b"x" * rng.randrange(0, 120), end) for k in range(count))


class ObjectInput(store.StoreTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        rng = random.Random(31)
        cls.crlf = lines_text(rng, 9000)
        cls.lf = b"id,name\n" + lines_text(rng, 30000, b"\n")
        # Keys are told apart by case: only the lower-case one is the input.
        cls.s3.put_object(Bucket="bkt", Key="Data/in.txt", Body=cls.crlf)
        cls.s3.put_object(Bucket="bkt", Key="DATA/IN.TXT", Body=b"not the input\r\n")
        cls.s3.put_object(Bucket="bkt", Key="big.csv", Body=cls.lf)

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.cwd = pathlib.Path(self.dir.name)

    def vorn(self, args, endpoint=None, cwd=None):
        env = dict(self.env)
        if endpoint:
            env["AWS_ENDPOINT_URL"] = endpoint
        proc = subprocess.run([VORN, *args], env=env, cwd=cwd or self.cwd, capture_output=True,
                              stdin=subprocess.DEVNULL, timeout=60)
        for stream in (proc.stdout, proc.stderr):
            self.assertNotIn(SECRET.encode(), stream)
        return proc

    def pieces(self, folder):
        return {p.name: p.read_bytes() for p in sorted((self.cwd / folder).iterdir())}

    def test_split_equals_the_local_split(self):
        cases = [
            ("Data/in.txt", self.crlf, ["-p3"]),
            ("Data/in.txt", self.crlf, ["-s100000", "-L20"]),
            ("big.csv", self.lf, ["-s300000", "-n$0A", "--header", "--threads=4"]),
            ("big.csv", self.lf, ["-p5", "-n$0A", "-x", "-b1000", "-e2000000"]),
        ]
        for k, (key, data, args) in enumerate(cases):
            with self.subTest(key=key, args=args):
                # Each split in a folder of its own, the pieces in "out" there.
                name = key.rsplit("/", 1)[-1]
                objects, files = self.cwd / f"object{k}", self.cwd / f"file{k}"
                for folder in (objects, files):
                    (folder / "out").mkdir(parents=True)
                (files / name).write_bytes(data)
                from_object = self.vorn([f"s3://bkt/{key}", *args, "-Oout"], cwd=objects)
                from_file = self.vorn([name, *args, "-Oout"], cwd=files)
                self.assertEqual(from_file.returncode, 0, from_file)
                self.assertEqual(from_object.returncode, 0, from_object)
                made = self.pieces(objects / "out")
                self.assertGreater(len(made), 1)
                self.assertEqual(made, self.pieces(files / "out"))
                self.assertEqual(report(from_object.stdout), report(from_file.stdout))
                self.assertTrue(report(from_file.stdout))

    def test_missing_object_or_bucket_ends_the_run(self):
        cases = [
            ("s3://bkt/Data/missing.txt", 2),
            ("s3://bkt/data/in.txt", 2),  # keys are told apart by case
            ("s3://no-such-bucket/in.txt", 3),
            ("s3://bkt/Data/", 2),  # a prefix is no object to read
        ]
        for name, code in cases:
            with self.subTest(name=name):
                folder = self.cwd / f"case{len(os.listdir(self.cwd))}"
                (folder / "out").mkdir(parents=True)
                proc = self.vorn([name, "-p3", "-Oout"], cwd=folder)
                self.assertEqual(proc.returncode, code, proc)
                self.assertEqual(self.pieces(folder / "out"), {})

    def test_store_bytes_are_the_pieces_and_little_more(self):
        # The break planner's blocks around each boundary and the header's
        # come from read-ahead windows; the pieces' bytes from ranged reads
        # straight into the files.
        (self.cwd / "o").mkdir()
        # The proxy in front of the store notes each GET's Range and the
        # bytes of its answer.
        with store.Proxy(self.store) as proxy:
            proc = self.vorn(["s3://bkt/big.csv", "-s400000", "-n$0A", "--header", "-Oo"],
                             endpoint=proxy.url)
        self.assertEqual(proc.returncode, 0, proc)
        made = self.pieces("o")
        gets = proxy.gets
        fetched = sum(n for _, n in gets)
        boundaries = len(made) - 1
        self.assertGreater(boundaries, 3)
        self.assertEqual(b"".join(made[k] for k in sorted(made))[:8], b"id,name\n")
        # Beside the pieces' bytes: the header search's first read, and at
        # each boundary at most the planner's window (1 MiB) and a first
        # window; the probes of the pieces' first bytes fall inside what was
        # read already, so most boundaries cost one request and the copy
        # of each piece one more.
        self.assertLessEqual(fetched, len(self.lf) + MIB + boundaries * (MIB + 64 * KIB), gets)
        self.assertLessEqual(len(gets), 2 * len(made) + 2, gets)
        self.assertEqual([(r, n) for r, n in gets if r is None], [])

    def test_a_store_that_ignores_ranges_makes_no_wrong_piece(self):
        # The pieces' copies (ranges of megabytes) are answered with the
        # whole object: the run fails, and no piece holds other bytes than
        # the same split of a local copy would.
        data = lines_text(random.Random(5), 200000)
        self.s3.put_object(Bucket="bkt", Key="whole.txt", Body=data)
        args = ["-s4M", "-Oout"]
        for folder in ("object", "file"):
            (self.cwd / folder / "out").mkdir(parents=True)
        (self.cwd / "file" / "whole.txt").write_bytes(data)
        want = self.vorn(["whole.txt", *args], cwd=self.cwd / "file")
        self.assertEqual(want.returncode, 0, want)
        with store.Proxy(self.store, whole_over=2 * MIB) as proxy:
            got = self.vorn(["s3://bkt/whole.txt", *args], endpoint=proxy.url,
                            cwd=self.cwd / "object")
        made, wanted = self.pieces("object/out"), self.pieces("file/out")
        self.assertGreater(len(wanted), 2)
        for name, piece in made.items():
            self.assertTrue(wanted[name].startswith(piece), f"{name} holds other bytes")
        self.assertNotEqual(got.returncode, 0, got)

    def test_reads_at_offsets_from_many_threads(self):
        # Chunks of 1 byte to 3 MiB read at once on six threads, half of
        # them through handles of their own, then the whole object in order:
        # each byte where it belongs, and the windows spare most requests.
        data = random.Random(7).randbytes(13 * MIB + 12345)
        self.s3.put_object(Bucket="bkt", Key="blob.bin", Body=data)
        out = self.cwd / "read.bin"
        proc = subprocess.run([PROBE, "read-object", "bkt", "blob.bin", str(out), "6"],
                              env=self.env, capture_output=True, timeout=60)
        self.assertEqual(proc.returncode, 0, proc)
        self.assertNotIn(SECRET.encode(), proc.stdout + proc.stderr)
        fields = dict(line.split("=", 1) for line in proc.stdout.decode().split()
                      if "=" in line)
        self.assertEqual(int(fields["size"]), len(data))
        self.assertTrue(out.read_bytes() == data, "the reads at offsets differ")
        self.assertTrue(pathlib.Path(str(out) + ".seq").read_bytes() == data,
                        "the reads in order differ")
        # About 26 chunks, one request each at most; the pass in order,
        # 60000 bytes a read, takes about 10 windows as they grow (200
        # without growing).
        self.assertLess(int(fields["requests"]), 40, fields)
        self.assertLess(int(fields["bytes"]), 3 * len(data), fields)


if __name__ == "__main__":
    store.main("splits of objects are not tested against a store", PROBE)
