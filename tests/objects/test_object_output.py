"""Piece objects and temporary files put in place as objects, through the
file layer's objects, against a moto_server started on a free port of
127.0.0.1: bytes from memory, local file ranges and copied object ranges
made into one object; a taken key without replace; and what an ending
leaves (no open upload, no object held). Driven through store_probe's
"piece" and "temp" calls; boto3 makes and reads the objects apart from
vorn. Skipped, with a plain message, where moto_server or boto3 is
missing."""
import os
import pathlib
import random
import signal
import subprocess
import sys
import tempfile
import time

# The tests' one helper for the store, with the end-to-end tests.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "e2e"))
import store  # noqa: E402

PROBE = os.environ.get("STORE_PROBE", "")
SECRET = store.SECRET
MIB = store.MIB
VORN = os.environ.get("VORN") or (str(pathlib.Path(PROBE).parent.parent / "vorn") if PROBE else "")


class ObjectOutput(store.StoreTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.dir = tempfile.TemporaryDirectory()
        cls.rng = random.Random(31)
        cls.source = cls.rng.randbytes(20 * MIB)
        cls.s3.put_object(Bucket="bkt", Key="in/source.csv", Body=cls.source)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()
        super().tearDownClass()

    def run_probe(self, *args):
        done = subprocess.run([PROBE, *map(str, args)], env=self.env, capture_output=True,
                              text=True, timeout=60)
        self.assertNotIn(SECRET, done.stdout + done.stderr, "the secret key was shown")
        self.assertIn(done.returncode, (0, 1), done.stdout + done.stderr)
        return done.stdout

    def local(self, name, data):
        path = pathlib.Path(self.dir.name) / name
        path.write_bytes(data)
        return path

    def body(self, key):
        return self.store.get("bkt", key)

    def keys(self, prefix):
        """The whole keys under prefix, sorted."""
        return [prefix + key for key in self.store.keys("bkt", prefix)]

    def open_uploads(self):
        return self.store.open_uploads("bkt")

    def test_pieces_from_memory_files_and_copied_ranges(self):
        header = self.local("header", b"id,name,value\n")
        mark = self.local("mark", b"\x1a")
        data = self.rng.randbytes(21 * MIB)
        data_file = self.local("data", data)
        src = self.source
        cases = [
            # (name, steps, expected bytes, parts: 0 for one PUT)
            ("header, copied range, end mark",
             [f"bytes:{header}", "object:bkt:in/source.csv:1000:12582912", f"bytes:{mark}"],
             header.read_bytes() + src[1000:1000 + 12 * MIB] + b"\x1a", 3),
            ("copied range alone", ["object:bkt:in/source.csv:0:20971520"], src, 1),
            ("small piece of a copied range", [f"bytes:{header}", "object:bkt:in/source.csv:7:300",
                                               f"bytes:{mark}"],
             header.read_bytes() + src[7:307] + b"\x1a", 0),
            ("range just over what a part must carry",
             [f"bytes:{header}", "object:bkt:in/source.csv:5:5242880", f"bytes:{mark}"],
             header.read_bytes() + src[5:5 + 5 * MIB] + b"\x1a", 2),
            # A file's range with a header and an end mark around it is held
            # and sent by one PUT; bytes in memory go in parts once a part's
            # worth of them is pending.
            ("local file range with a header",
             [f"bytes:{header}", f"file:{data_file}:3:{21 * MIB - 3}", f"bytes:{mark}"],
             header.read_bytes() + data[3:] + b"\x1a", 0),
            ("local bytes from memory", [f"bytes:{header}", f"bytes:{data_file}"],
             header.read_bytes() + data, 3),
            ("small local piece", [f"file:{data_file}:0:1000"], data[:1000], 0),
            ("empty piece", [], b"", 0),
            ("written, emptied, written again",
             [f"file:{data_file}:0:{12 * MIB}", "truncate", f"bytes:{header}"],
             header.read_bytes(), 0),
        ]
        for number, (name, steps, expected, parts) in enumerate(cases):
            with self.subTest(name):
                key = f"out/piece{number}.csv"
                out = self.run_probe("piece", "bkt", key, "new", *steps)
                self.assertIn("close error=0", out, out)
                self.assertIn(f"size={len(expected)}", out, out)
                self.assertEqual(self.body(key), expected)
                # A multipart upload's ETag ends in its count of parts.
                etag = self.s3.head_object(Bucket="bkt", Key=key)["ETag"].strip('"')
                self.assertEqual(int(etag.partition("-")[2] or 0), parts, etag)
        self.assertEqual(self.open_uploads(), [])

    def test_a_taken_key_is_not_replaced(self):
        small = self.local("small", b"mine\n")
        big = self.local("big", self.rng.randbytes(12 * MIB))
        self.s3.put_object(Bucket="bkt", Key="taken/a.csv", Body=b"theirs\n")
        out = self.run_probe("piece", "bkt", "taken/a.csv", "new", f"bytes:{small}")
        self.assertIn("create error=80", out)
        self.assertEqual(self.body("taken/a.csv"), b"theirs\n")
        # Made by someone else while the piece was written: the conditional
        # PUT or completion finds it.
        for name, step in (("small", f"file:{small}:0:5"),
                           ("one PUT", f"file:{big}:0:{12 * MIB}"),
                           ("multipart", f"bytes:{big}")):
            with self.subTest(name):
                key = f"taken/{name.replace(' ', '-')}.csv"
                probe = subprocess.Popen(
                    [PROBE, "piece", "bkt", key, "new", step, "hold:3"], env=self.env,
                    stdout=subprocess.PIPE, text=True)
                self.assertEqual(probe.stdout.readline().strip(), "holding")
                self.s3.put_object(Bucket="bkt", Key=key, Body=b"theirs\n")
                out = probe.stdout.read()
                probe.stdout.close()
                probe.wait(timeout=30)
                self.assertIn("close error=80", out)
                self.assertIn("PreconditionFailed", out)
                self.assertEqual(self.body(key), b"theirs\n")
        out = self.run_probe("piece", "bkt", "taken/a.csv", "replace", f"bytes:{small}")
        self.assertIn("close error=0", out)
        self.assertEqual(self.body("taken/a.csv"), b"mine\n")
        self.assertEqual(self.open_uploads(), [])

    def test_missing_bucket_and_a_failed_part(self):
        out = self.run_probe("piece", "no-such-bucket", "a.csv", "new")
        self.assertIn("create error=3", out)
        # The copied part's source is gone: the upload is aborted, the
        # object never made.
        out = self.run_probe("piece", "bkt", "failed/a.csv", "new",
                             "object:bkt:in/missing.csv:0:20971520")
        self.assertIn("close error=2", out)
        self.assertIn("failure=The object store answered", out)
        self.assertEqual(self.keys("failed/"), [])
        self.assertEqual(self.open_uploads(), [])

    def test_temporary_files_put_in_place_as_objects(self):
        small = self.local("manifest", b"the manifest\n")
        big = self.local("recovery", self.rng.randbytes(13 * MIB))
        out = self.run_probe("temp", "s3://bkt/temp/m.txt", "new", small, "keep")
        self.assertIn("done error=0", out)
        self.assertEqual(self.body("temp/m.txt"), small.read_bytes())
        out = self.run_probe("temp", "s3://bkt/temp/m.txt", "new", big, "keep")
        self.assertIn("commit error=80", out)
        self.assertEqual(self.body("temp/m.txt"), small.read_bytes())
        out = self.run_probe("temp", "s3://bkt/temp/m.txt", "replace", big, "keep")
        self.assertIn("done error=0", out)
        self.assertEqual(self.body("temp/m.txt"), big.read_bytes())
        out = self.run_probe("temp", "s3://bkt/temp/gone.txt", "new", small, "discard")
        self.assertIn("done error=0", out)
        self.assertEqual(self.keys("temp/"), ["temp/m.txt"])
        self.assertEqual(self.open_uploads(), [])

    def test_an_ending_leaves_no_open_upload_and_no_held_object(self):
        data = self.local("ending", self.rng.randbytes(20 * MIB))
        small = self.local("held", b"held manifest\n")
        runs = [
            ["piece", "bkt", "end/piece.csv", "new", f"bytes:{data}", "hold:30"],
            ["piece", "bkt", "end/copy.csv", "new", f"bytes:{small}",
             "object:bkt:in/source.csv:0:20971520", "hold:30"],
            ["temp", "s3://bkt/end/manifest.txt", "new", small, "hold:30"],
        ]
        for run in runs:
            with self.subTest(run[2]):
                probe = subprocess.Popen([PROBE, *map(str, run)], env=self.env,
                                         stdout=subprocess.PIPE, text=True)
                self.assertEqual(probe.stdout.readline().strip(), "holding")
                if run[0] == "piece":
                    self.assertEqual(len(self.open_uploads()), 1)
                else:
                    self.assertEqual(self.keys("end/"), ["end/manifest.txt"])
                started = time.monotonic()
                probe.send_signal(signal.SIGTERM)
                self.assertEqual(probe.wait(timeout=30), 143)
                probe.stdout.close()
                self.assertLess(time.monotonic() - started, 10)
                self.assertEqual(self.open_uploads(), [])
                self.assertEqual(self.keys("end/"), [])

    def test_a_piece_made_ahead_of_its_end_mark(self):
        # Made by the thread that copied it, before the run writes its end
        # mark: kept once the run has written exactly that mark; removed
        # where the run lets go of it or ends first; never made over a key
        # taken meanwhile.
        data = self.rng.randbytes(6 * MIB)
        data_file = self.local("ahead", data)
        mark = self.local("ahead-mark", b"\x1a")
        other = self.local("ahead-other", b"\x1b")
        whole = f"file:{data_file}:0:{len(data)}"
        cases = [
            # (name, steps after the range, what the probe ends with, kept)
            ("kept", [f"ahead:{mark}", f"bytes:{mark}", "finish"], "close error=0", True),
            ("kept without an end mark", [f"ahead:{self.local('none', b'')}", "finish"],
             "close error=0", True),
            ("other bytes refused", [f"ahead:{mark}", f"bytes:{other}"], "write error=5", False),
            ("end mark never written", [f"ahead:{mark}", "finish"], "finish error=29", False),
            ("let go of", [f"ahead:{mark}", "discard"], "discard error=0", False),
        ]
        for number, (name, steps, ending, kept) in enumerate(cases):
            with self.subTest(name):
                key = f"ahead/piece{number}.csv"
                out = self.run_probe("piece", "bkt", key, "new", whole, *steps)
                self.assertIn("made=1", out, out)
                self.assertIn(ending, out, out)
                expected = data + (b"\x1a" if "without" not in name else b"")
                self.assertEqual(self.keys("ahead/"), [key] if kept else [], out)
                if kept:
                    self.assertEqual(self.body(key), expected)
                    self.s3.delete_object(Bucket="bkt", Key=key)
        # Made, then the run ends before keeping it: the ending removes it.
        probe = subprocess.Popen(
            [PROBE, "piece", "bkt", "ahead/ended.csv", "new", whole, f"ahead:{mark}", "hold:30"],
            env=self.env, stdout=subprocess.PIPE, text=True)
        self.assertEqual(probe.stdout.readline().strip(), "made=1")
        self.assertEqual(probe.stdout.readline().strip(), "holding")
        self.assertEqual(self.body("ahead/ended.csv"), data + b"\x1a")
        probe.send_signal(signal.SIGTERM)
        self.assertEqual(probe.wait(timeout=30), 143)
        probe.stdout.close()
        self.assertEqual(self.keys("ahead/"), [])
        # Taken meanwhile: the conditional PUT leaves theirs, and nothing
        # holds it for an ending to remove.
        probe = subprocess.Popen(
            [PROBE, "piece", "bkt", "ahead/taken.csv", "new", whole, "hold:3", f"ahead:{mark}"],
            env=self.env, stdout=subprocess.PIPE, text=True)
        self.assertEqual(probe.stdout.readline().strip(), "holding")
        self.s3.put_object(Bucket="bkt", Key="ahead/taken.csv", Body=b"theirs\n")
        out = probe.stdout.read()
        probe.stdout.close()
        probe.wait(timeout=30)
        self.assertIn("ahead error=80", out)
        self.assertEqual(self.body("ahead/taken.csv"), b"theirs\n")
        self.assertEqual(self.open_uploads(), [])

    def vorn(self, args, cwd):
        done = subprocess.run([VORN, *args], env=self.env, cwd=cwd, capture_output=True,
                              timeout=120)
        self.assertNotIn(SECRET.encode(), done.stdout + done.stderr, "the secret key was shown")
        return done

    def test_vorn_writes_pieces_as_it_writes_files(self):
        # Lines of many lengths after a header line: pieces of a few MiB, some
        # small enough for one PUT, some sent in parts or copied by the store.
        rng = random.Random(7)
        lines = [b"id,text\n"]
        size = 0
        while size < 14 * MIB:
            line = b"%d,%s\n" % (len(lines), rng.randbytes(rng.randint(5, 300)).hex().encode())
            lines.append(line)
            size += len(line)
        data = b"".join(lines)
        self.s3.put_object(Bucket="bkt", Key="in/lines.csv", Body=data)
        folder = pathlib.Path(self.dir.name) / "vorn"
        folder.mkdir()
        (folder / "lines.csv").write_bytes(data)
        runs = [
            # (input, switches); the end mark is left out (-Z)
            ("lines.csv", ["-s6M", "-Z"]),
            ("lines.csv", ["-s1M", "-Z", "-n$0A", "--header"]),
            ("s3://bkt/in/lines.csv", ["-s6M", "-Z", "-n$0A", "--header"]),
            ("s3://bkt/in/lines.csv", ["-p3", "-Z"]),
        ]
        for number, (source, switches) in enumerate(runs):
            with self.subTest(source=source, switches=switches):
                local = folder / f"disk{number}"
                local.mkdir()
                on_disk = self.vorn(["lines.csv", *switches, f"-O{local.name}/", "-q"], folder)
                self.assertEqual(on_disk.returncode, 0, on_disk)
                prefix = f"vorn{number}/"
                made = self.vorn([source, *switches, f"-Os3://bkt/{prefix}", "-q"], folder)
                self.assertEqual((made.returncode, made.stdout), (0, on_disk.stdout), made)
                names = sorted(path.name for path in local.iterdir())
                self.assertGreater(len(names), 1)
                self.assertEqual(self.keys(prefix), [prefix + name for name in names])
                for name in names:
                    self.assertEqual(self.body(prefix + name), (local / name).read_bytes(), name)
                # A piece there already, without -T: what the same split on
                # disk says, and neither piece is replaced.
                (local / names[1]).write_bytes(b"theirs\n")
                self.s3.put_object(Bucket="bkt", Key=prefix + names[1], Body=b"theirs\n")
                for name in names[:1] + names[2:]:
                    (local / name).unlink()
                    self.s3.delete_object(Bucket="bkt", Key=prefix + name)
                on_disk = self.vorn(["lines.csv", *switches, f"-O{local.name}/", "-q"], folder)
                made = self.vorn([source, *switches, f"-Os3://bkt/{prefix}", "-q"], folder)
                self.assertNotEqual(on_disk.returncode, 0, on_disk)
                # The report names the place as the program spells names.
                said = on_disk.stdout.replace(local.name.upper().encode(),
                                              f"S3://BKT/{prefix[:-1].upper()}".encode())
                self.assertEqual((made.returncode, made.stdout), (on_disk.returncode, said), made)
                self.assertEqual(self.body(prefix + names[1]), b"theirs\n")
                self.assertEqual(self.keys(prefix), [prefix + name for name in
                                                     sorted(p.name for p in local.iterdir())])
        self.assertEqual(self.open_uploads(), [])


if __name__ == "__main__":
    store.main("objects written are not tested against a store", PROBE)
