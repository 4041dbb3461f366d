"""The object store's client against a real store: a moto_server started on a
free port of 127.0.0.1 for the run, driven through store_probe (one call of
the client per run of it), with boto3 making the buckets and reading the
objects back apart from the client. Skipped, with a plain message, where
moto_server or boto3 is missing."""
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
MIB = store.MIB


def parse(output):
    """The probe's lines as (first line's fields, the rest's lines)."""
    lines = output.splitlines()
    fields = dict(f.split("=", 1) for f in lines[0].split()[1:] if "=" in f)
    fields["ok"] = lines[0].startswith("ok")
    if not fields["ok"]:
        fields.update(dict(f.split("=", 1) for f in lines[0].split() if "=" in f))
    values = {}
    for line in lines[1:]:
        if "=" in line and not line.startswith(("upload ", "object ")):
            name, value = line.split("=", 1)
            values[name] = value
    fields["lines"] = [line for line in lines[1:] if line.startswith(("upload ", "object "))]
    return fields, values


class StoreClient(store.StoreTest):
    BUCKETS = ("bkt", "other")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.dir = tempfile.TemporaryDirectory()
        cls.rng = random.Random(31)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()
        super().tearDownClass()

    def probe(self, *args, endpoint=None):
        env = dict(self.env)
        if endpoint:
            env["AWS_ENDPOINT_URL"] = endpoint
        done = subprocess.run([PROBE, *map(str, args)], env=env, capture_output=True, text=True,
                              timeout=60)
        self.assertFalse(SECRET in done.stdout + done.stderr, "the secret key was shown")
        self.assertIn(done.returncode, (0, 1), done.stderr)
        return parse(done.stdout)

    def local(self, name, data):
        path = pathlib.Path(self.dir.name) / name
        path.write_bytes(data)
        return path

    def body(self, key, bucket="bkt"):
        return self.store.get(bucket, key)

    def test_put_head_and_ranged_get(self):
        data = self.rng.randbytes(100_000)
        path = self.local("put.bin", b"xx" + data + b"yy")
        for checksum in ("md5", "sha256"):
            with self.subTest(checksum=checksum):
                key = f"dir/a b+ü {checksum}.txt"  # encoded in the path and signed so
                outcome, values = self.probe("put", "bkt", key, path, 2, len(data), checksum)
                self.assertTrue(outcome["ok"], outcome)
                self.assertEqual(self.body(key), data)
                head = self.s3.head_object(Bucket="bkt", Key=key)
                self.assertEqual(values["etag"], head["ETag"])

                outcome, values = self.probe("head", "bkt", key)
                self.assertTrue(outcome["ok"], outcome)
                self.assertEqual(values, {"size": str(len(data)), "etag": head["ETag"]})

                out = pathlib.Path(self.dir.name) / "range.bin"
                outcome, values = self.probe("get", "bkt", key, 1000, 50_999, out)
                self.assertTrue(outcome["ok"], outcome)
                self.assertEqual(values["received"], "50000")
                self.assertEqual(out.read_bytes(), data[1000:51_000])

        # A whole object sent for a range is not the range.
        with store.Proxy(self.store, drop=("range",)) as proxy:
            outcome, _ = self.probe("get", "bkt", key, 1000, 50_999, out, endpoint=proxy.url)
        self.assertEqual((outcome["ok"], outcome["error"], outcome["status"]), (False, "31", "200"))

        outcome, _ = self.probe("list", "bkt", "dir/")
        self.assertEqual(sorted(outcome["lines"]),
                         [f"object dir/a b+ü {c}.txt {len(data)}" for c in ("md5", "sha256")])

    def test_conditional_put_finds_the_key_taken(self):
        first, second = self.local("first", b"first\n"), self.local("second", b"second\n")
        outcome, _ = self.probe("put", "bkt", "cond", first, 0, 6, "md5", "if-none-match")
        self.assertTrue(outcome["ok"], outcome)
        outcome, _ = self.probe("put", "bkt", "cond", second, 0, 7, "md5", "if-none-match")
        self.assertFalse(outcome["ok"])
        self.assertEqual((outcome["error"], outcome["status"], outcome["code"]),
                         ("31", "412", "PreconditionFailed"))
        self.assertEqual(self.body("cond"), b"first\n")

    def test_multipart_upload_with_a_copied_part(self):
        source = self.rng.randbytes(6 * MIB)
        self.s3.put_object(Bucket="other", Key="src dir/100%41 + ü", Body=source)
        first = self.rng.randbytes(5 * MIB)
        last = b"the last part\n"
        path = self.local("parts.bin", first + last)

        outcome, values = self.probe("create", "bkt", "joined/whole")
        self.assertTrue(outcome["ok"], outcome)
        upload = values["upload"]
        outcome, part1 = self.probe("part", "bkt", "joined/whole", upload, 1, path, 0, 5 * MIB)
        self.assertTrue(outcome["ok"], outcome)
        outcome, part2 = self.probe("copy-part", "bkt", "joined/whole", upload, 2, "other",
                                    "src dir/100%41 + ü", MIB, 6 * MIB - 1)
        self.assertTrue(outcome["ok"], outcome)
        outcome, part3 = self.probe("part", "bkt", "joined/whole", upload, 3, path, 5 * MIB,
                                    len(last))
        self.assertTrue(outcome["ok"], outcome)
        outcome, values = self.probe("complete", "bkt", "joined/whole", upload, "if-none-match",
                                     f"1={part1['etag']}", f"2={part2['etag']}",
                                     f"3={part3['etag']}")
        self.assertTrue(outcome["ok"], outcome)
        self.assertTrue(values["etag"].endswith('-3"'), values)
        self.assertEqual(self.body("joined/whole"), first + source[MIB:] + last)

        # A second upload to the key, completed only where none has it,
        # finds it taken and leaves the object as it was.
        outcome, values = self.probe("create", "bkt", "joined/whole")
        again = values["upload"]
        outcome, part = self.probe("part", "bkt", "joined/whole", again, 1, path, 5 * MIB,
                                   len(last))
        outcome, _ = self.probe("complete", "bkt", "joined/whole", again, "if-none-match",
                                f"1={part['etag']}")
        self.assertFalse(outcome["ok"])
        self.assertEqual((outcome["error"], outcome["status"], outcome["code"]),
                         ("31", "412", "PreconditionFailed"))
        self.assertEqual(self.body("joined/whole"), first + source[MIB:] + last)
        outcome, _ = self.probe("abort", "bkt", "joined/whole", again)
        self.assertTrue(outcome["ok"], outcome)

    def test_abort_leaves_no_open_upload(self):
        uploads = []
        for key in ("aborted/one", "aborted/two"):
            outcome, values = self.probe("create", "bkt", key)
            self.assertTrue(outcome["ok"], outcome)
            uploads.append((key, values["upload"]))
        outcome, _ = self.probe("uploads", "bkt", "aborted/")
        self.assertEqual(sorted(outcome["lines"]), sorted(f"upload {k} {u}" for k, u in uploads))
        for key, upload in uploads:
            outcome, _ = self.probe("abort", "bkt", key, upload)
            self.assertTrue(outcome["ok"], outcome)
        outcome, _ = self.probe("uploads", "bkt", "aborted/")
        self.assertTrue(outcome["ok"], outcome)
        self.assertEqual(outcome["lines"], [])

    def test_missing_bucket_and_missing_key(self):
        out = pathlib.Path(self.dir.name) / "none.bin"
        # A HEAD's answer has no body: a key not found is 404 alone, found a
        # bucket's by HeadBucket; a refusal's code comes from a read of the
        # first byte asked after it, a second send.
        cases = [
            (("get", "no-such-bucket", "k", 0, 9, out), "3", "NoSuchBucket", "1"),
            (("list", "no-such-bucket", "p/"), "3", "NoSuchBucket", "1"),
            (("create", "no-such-bucket", "k"), "3", "NoSuchBucket", "1"),
            (("get", "bkt", "no/such/key", 0, 9, out), "2", "NoSuchKey", "1"),
            (("head", "bkt", "no/such/key"), "2", "-", "1"),
        ]
        for args, error, code, attempts in cases:
            with self.subTest(args=args[:3]):
                outcome, _ = self.probe(*args)
                self.assertFalse(outcome["ok"])
                self.assertEqual((outcome["error"], outcome["code"]), (error, code))
                self.assertEqual(outcome["attempts"], attempts)

    def test_a_refused_head_names_the_stores_code(self):
        # A HEAD's answer has no body: the key's refusal is asked again as a
        # read of its first byte, the bucket's as a list of no keys.
        for args in (("head", "bkt", "some/key"), ("head-bucket", "bkt", "-")):
            with self.subTest(call=args[0]):
                with store.Proxy(self.store, after=0, answer="403") as proxy:
                    outcome, _ = self.probe(*args, endpoint=proxy.url)
                self.assertEqual((outcome["ok"], outcome["error"], outcome["code"]),
                                 (False, "5", "AccessDenied"))
                self.assertEqual(outcome["attempts"], "2")
                self.assertEqual(proxy.requests, 2)

    def test_transient_failures_are_tried_again(self):
        path = self.local("retried", b"retried\n")
        cases = [
            # mode, requests failed, attempts allowed, ok, attempts made
            # (None: every request fails)
            ("503", 2, 5, True, 3),
            ("reset", 1, 5, True, 2),
            ("503", None, 3, False, 3),
        ]
        for mode, fails, attempts, ok, made in cases:
            with self.subTest(mode=mode, fails=fails):
                failing = {"after": 0} if fails is None else {"first": fails}
                with store.Proxy(self.store, answer=mode, **failing) as proxy:
                    outcome, _ = self.probe("--attempts", attempts, "--base-ms", 5, "put", "bkt",
                                            f"retried-{mode}-{fails}", path, 0, 8, "md5",
                                            endpoint=proxy.url)
                self.assertEqual(outcome["ok"], ok, outcome)
                self.assertEqual(outcome["attempts"], str(made))
                self.assertEqual(proxy.requests, made)
                if ok:
                    self.assertEqual(self.body(f"retried-{mode}-{fails}"), b"retried\n")
                else:
                    self.assertEqual((outcome["error"], outcome["status"], outcome["code"]),
                                     ("31", "503", "SlowDown"))


if __name__ == "__main__":
    store.main("the object store's client is not tested against a store", PROBE)
