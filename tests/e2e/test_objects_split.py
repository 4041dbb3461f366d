"""Splits through an S3 store (a moto_server of the test's own on
127.0.0.1): an object into local pieces, a local file into piece objects,
an object into piece objects, each equal byte for byte to the same split of
a local file into a local directory (the pieces' names and bytes, the exit
code and the report's lines but for the names shown); what a split on the
server moves through vorn, counted by a proxy between vorn and the store;
"already exists" and -T for piece objects; what a run that stops leaves in
the store; retries through a proxy that fails requests; and the errors of
wrong credentials, a missing bucket and a missing key.

Skipped (exit code 77) where moto_server or boto3 is missing."""
import os
import random
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
import pathlib

import harness
import store

store.need_store()

MIB = store.MIB
STORE = None


def setUpModule():
    global STORE
    STORE = store.Store()


def tearDownModule():
    STORE.stop()


def csv_lines(rows, seed, head=b"id,name,note\n"):
    """A header and rows of differing lengths, each ended by LF."""
    rng = random.Random(seed)
    words = [b"alpha", b"beta", b"gamma", b"delta", b"x" * 40, b"\"quoted, with a comma\""]
    body = b"".join(b"%d,%s,%s\n" % (n, rng.choice(words), rng.choice(words) * rng.randint(0, 3))
                    for n in range(rows))
    return head + body


def big_csv(size, seed):
    """About `size` bytes of CSV lines, made fast: a block of lines repeated,
    each copy with its own number in front so that no two lines are equal."""
    block = csv_lines(2000, seed, head=b"")
    out = [b"id,name,note\n"]
    total, n = 0, 0
    while total < size:
        chunk = b"%08d|" % n + block
        out.append(chunk)
        total += len(chunk)
        n += 1
    return b"".join(out)[:size].rsplit(b"\n", 1)[0] + b"\n"


reported, shown = store.reported, store.shown


class Split:
    """One run of vorn and what it left: exit code, lines, error output,
    pieces by name part."""

    def __init__(self, result, pieces, seconds=0.0):
        self.rc = result.rc
        self.lines = result.lines
        self.err = result.err.decode("utf-8", "replace")
        self.pieces = pieces
        self.seconds = seconds

    def __repr__(self):
        return f"Split(rc={self.rc}, lines={self.lines[-4:]!r}, err={self.err[-300:]!r})"


class ObjectsTest(harness.TempDirTest):
    """A bucket of the test's own, and runs of vorn against it."""

    def setUp(self):
        super().setUp()
        self.bucket = STORE.new_bucket()

    def run_vorn(self, args, env=None, timeout=120):
        started = time.monotonic()
        proc = subprocess.run(harness.command(harness.VORN, args), cwd=self.dir,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout,
                              env=env or STORE.environment())
        result = harness.Result(proc)
        self.assertNotIn(STORE.secret.encode(), result.out + result.err,
                         "the secret key was shown")
        return result, time.monotonic() - started

    def local_split(self, data, args, name="big.csv"):
        """The split of a local file into a local directory: the reference."""
        work = pathlib.Path(tempfile.mkdtemp(dir=self.dir, prefix="ref"))
        (work / name).write_bytes(data)
        proc = subprocess.run(harness.command(harness.VORN, [name, *args, "-Oout"]), cwd=work,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        out = work / "out"
        pieces = {p.name: p.read_bytes() for p in out.iterdir()} if out.is_dir() else {}
        return Split(harness.Result(proc), pieces)

    def clear(self, prefix="p/"):
        """No piece left of an earlier run: none under prefix, no local one."""
        for key in STORE.objects(self.bucket, prefix):
            STORE.s3.delete_object(Bucket=self.bucket, Key=key)
        shutil.rmtree(self.dir / "pieces", ignore_errors=True)

    def object_split(self, data, args, source, target, name="big.csv", env=None, prefix="p/",
                     clear=True):
        """The same split with the input an object (source "object") or a
        local file, and the pieces objects under `prefix` (target "object")
        or local files in a directory (made afresh unless `clear` is false)."""
        if clear:
            self.clear(prefix)
        if source == "object":
            STORE.put(self.bucket, "in/" + name, data)
            input_name = f"s3://{self.bucket}/in/{name}"
        else:
            (self.dir / name).write_bytes(data)
            input_name = name
        place = f"-Os3://{self.bucket}/{prefix}" if target == "object" else "-Opieces"
        result, seconds = self.run_vorn([input_name, *args, place], env=env)
        return Split(result, self.pieces_left(target, prefix), seconds)

    def pieces_left(self, target, prefix="p/"):
        if target == "object":
            return {key[len(prefix):]: body
                    for key, body in STORE.objects(self.bucket, prefix).items()}
        out = self.dir / "pieces"
        return {p.name: p.read_bytes() for p in out.iterdir()} if out.is_dir() else {}

    def assertSameSplit(self, got, want):
        self.assertEqual(got.rc, want.rc, got)
        self.assertEqual(sorted(got.pieces), sorted(want.pieces), got)
        for name in want.pieces:
            self.assertTrue(got.pieces[name] == want.pieces[name],
                            f"{name}: {len(got.pieces[name])} bytes, "
                            f"the local split's {len(want.pieces[name])}")
        self.assertEqual(shown(got.lines), shown(want.lines),
                         f"the lines {got.lines[-4:]!r}, the local split's {want.lines[-4:]!r}")


class TheTestsOwnProxy(unittest.TestCase):
    """The proxy the counts and failures below rest on, driven by boto3: it
    forwards, counts the bodies each way by kind, and fails as told."""

    def client(self, proxy):
        return store.boto3.client(
            "s3", endpoint_url=STORE.url, region_name=store.REGION,
            aws_access_key_id=STORE.key_id, aws_secret_access_key=STORE.secret,
            config=store.botocore.config.Config(proxies={"http": proxy.url},
                                                retries={"total_max_attempts": 1},
                                                s3={"addressing_style": "path"}))

    def test_counts_and_failures(self):
        bucket = STORE.new_bucket()
        with store.Proxy(STORE) as proxy:
            s3 = self.client(proxy)
            s3.put_object(Bucket=bucket, Key="a", Body=b"x" * 1000)
            self.assertEqual(s3.head_object(Bucket=bucket, Key="a")["ContentLength"], 1000)
            got = s3.get_object(Bucket=bucket, Key="a", Range="bytes=10-109")["Body"].read()
            self.assertEqual(got, b"x" * 100)
            upload = s3.create_multipart_upload(Bucket=bucket, Key="m")["UploadId"]
            s3.upload_part(Bucket=bucket, Key="m", UploadId=upload, PartNumber=1,
                           Body=b"y" * (5 * MIB))
            s3.upload_part_copy(Bucket=bucket, Key="m", UploadId=upload, PartNumber=2,
                                CopySource={"Bucket": bucket, "Key": "a"})
            self.assertEqual(STORE.open_uploads(bucket), ["m"])
            s3.abort_multipart_upload(Bucket=bucket, Key="m", UploadId=upload)
            self.assertEqual(STORE.open_uploads(bucket), [])
        self.assertEqual(proxy.total("sent", {"PUT"}), 1000)
        self.assertEqual(proxy.total("sent", {"UploadPart"}), 5 * MIB)
        self.assertEqual(proxy.total("received", {"GET"}), 100)
        for kind in ("HEAD", "CreateUpload", "UploadPartCopy", "AbortUpload"):
            self.assertEqual(proxy.requests_of(kind), 1, kind)
        for answer, error in (("403", "AccessDenied"), ("503", "SlowDown"),
                              ("reset", "[Cc]onnect")):
            with self.subTest(answer), store.Proxy(STORE, after=1, answer=answer) as proxy:
                s3 = self.client(proxy)
                self.assertEqual(s3.get_object(Bucket=bucket, Key="a")["Body"].read(),
                                 b"x" * 1000)
                with self.assertRaisesRegex(Exception, error):
                    s3.get_object(Bucket=bucket, Key="a")
                self.assertEqual(proxy.failed, 1)
        with store.Proxy(STORE, seed=1, share=0.5, answer="503") as proxy:
            s3 = self.client(proxy)
            for _ in range(40):
                try:
                    s3.head_object(Bucket=bucket, Key="a")
                except Exception:
                    pass
            self.assertTrue(5 < proxy.failed < 35, proxy.failed)


# The directions a split may take through the store.
DIRECTIONS = [("object", "local"), ("local", "object"), ("object", "object")]

SMALL = csv_lines(1500, 1)
MESSAGES = b"".join(b"MSG: note %d %s\r\n" % (n, b"y" * (n * 37 % 300)) for n in range(40))


class EveryKindOfSplit(ObjectsTest):
    """Every kind of split, in each direction, equals the local split."""

    CASES = [
        ("pieces", SMALL, ["-p3"]),
        ("size, LF, header", SMALL, ["-s8K", "-n$0A", "--header"]),
        ("size, no end marks, digits", SMALL, ["-s10000", "-Z", "--digits=3"]),
        ("each occurrence", MESSAGES, ["-W", "-nMSG:", "-H", "-Z"]),
        ("each occurrence, at most", MESSAGES, ["-W", "-nMSG:", "-M5"]),
        ("too many pieces", SMALL, ["-s2000", "-M4", "-q"]),
        ("stem", SMALL, ["-p4", "--stem=Slice-x", "-Z"]),
        ("range", SMALL, ["-b1000", "-e30000", "-p2", "-n$0A"]),
        ("range, exact", SMALL, ["-b17.5", "-e20000", "-s4096", "-X"]),
        ("quiet with header", SMALL, ["-s12K", "-n$0A", "--header", "-q"]),
    ]

    def test_small_splits_equal_the_local_ones(self):
        for label, data, args in self.CASES:
            want = self.local_split(data, args)
            self.assertTrue(want.pieces or want.rc, label)
            for source, target in DIRECTIONS:
                with self.subTest(label, source=source, target=target):
                    got = self.object_split(data, args, source, target)
                    self.assertSameSplit(got, want)

    def test_multipart_pieces_equal_the_local_ones(self):
        # Pieces of 8 MiB: each made by a multipart upload, on the server
        # where both ends are objects.
        data = big_csv(24 * MIB, 2)
        for args in (["-p3", "-n$0A", "--header"], ["-s6M", "-n$0A", "-Z"]):
            want = self.local_split(data, args)
            for source, target in DIRECTIONS:
                with self.subTest(args=args, source=source, target=target):
                    got = self.object_split(data, args, source, target)
                    self.assertSameSplit(got, want)
                    self.assertEqual(STORE.open_uploads(self.bucket), [])


class ServerSideCopy(ObjectsTest):
    """A split from an object into objects moves through vorn only what the
    rules read: the search's windows at each boundary, the header and the
    bytes a piece's first part carries with it (a part other than the last
    holds at least 5 MiB), and the end marks."""

    def test_only_what_the_rules_read_comes_through(self):
        # args, pieces that carry the header with their first part, UploadPartCopy
        # requests at least. A piece's first part holds at least 5 MiB, so a
        # piece that begins with the header reads 5 MiB with it; an end mark
        # is a last part of its own after a copied part, which must hold
        # 5 MiB too: a header piece of 8 MiB with an end mark would be read
        # whole, one of 12 MiB is not.
        cases = [
            (["-p3", "-n$0A", "--header", "-Z", "-q"], 2, 3),
            (["-p2", "-n$0A", "--header", "-q"], 1, 2),
            (["-p3", "-n$0A", "-Z", "-q"], 0, 3),
            (["-p3", "-n$0A", "-q"], 0, 3),
        ]
        data = big_csv(24 * MIB, 3)
        STORE.put(self.bucket, "in/big.csv", data)
        for args, header_parts, copies in cases:
            with self.subTest(args=args):
                self.clear()
                with store.Proxy(STORE) as proxy:
                    result, _ = self.run_vorn([f"s3://{self.bucket}/in/big.csv", *args,
                                               f"-Os3://{self.bucket}/p/"],
                                              env=STORE.environment(proxy))
                got = Split(result, self.pieces_left("object"))
                self.assertSameSplit(got, self.local_split(data, args))
                pieces = len(got.pieces)
                # The search at each boundary and the header's search at the
                # start read one window each, of at most 1 MiB (a read that
                # large goes to the store as it is).
                bound = header_parts * 5 * MIB + pieces * MIB
                read = proxy.total("received", {"GET"})
                sent = proxy.total("sent", {"PUT", "UploadPart"})
                self.assertLessEqual(read, bound, (proxy.counts, proxy.ranges))
                self.assertLessEqual(sent, header_parts * 5 * MIB + 64 * 1024, proxy.counts)
                self.assertGreaterEqual(proxy.requests_of("UploadPartCopy"), copies,
                                        proxy.counts)


class ExistingPieces(ObjectsTest):
    """A piece object that exists stops the run as an existing piece file
    does, and is left as it was; -T replaces it."""

    def test_existing_piece_without_and_with_trample(self):
        args = ["-s8K", "-n$0A", "--header"]
        for existing in ("BIG.1", "BIG.3"):
            for source in ("object", "local"):
                with self.subTest(existing=existing, source=source):
                    self.clear()
                    # The reference: the same split on disk meeting the same file.
                    work = pathlib.Path(tempfile.mkdtemp(dir=self.dir, prefix="ref"))
                    (work / "big.csv").write_bytes(SMALL)
                    (work / "out").mkdir()
                    (work / "out" / existing).write_bytes(b"someone else's")
                    want_proc = subprocess.run(
                        harness.command(harness.VORN, ["big.csv", *args, "-Oout"]), cwd=work,
                        stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
                    want = Split(harness.Result(want_proc),
                                 {p.name: p.read_bytes() for p in (work / "out").iterdir()})
                    self.assertEqual(want.rc, 1)
                    self.assertIn("already exists", "\n".join(want.lines))

                    STORE.put(self.bucket, "p/" + existing, b"someone else's")
                    got = self.object_split(SMALL, args, source, "object", clear=False)
                    self.assertSameSplit(got, want)
                    self.assertEqual(STORE.get(self.bucket, "p/" + existing), b"someone else's")
                    self.assertEqual(STORE.open_uploads(self.bucket), [])

                    whole = self.local_split(SMALL, args)
                    got = self.object_split(SMALL, [*args, "-T"], source, "object", clear=False)
                    self.assertSameSplit(got, whole)


ENDINGS = {"SIGTERM": (signal.SIGTERM, -signal.SIGTERM),
           "SIGHUP": (signal.SIGHUP, -signal.SIGHUP),
           "Ctrl-C": (signal.SIGINT, 255)}


class NothingHalfMade(ObjectsTest):
    """However a run stops, the store holds no open upload, and the pieces
    reported exist whole (and no other piece)."""

    # Pieces of 10, 10 and 4 MiB: multipart uploads and a PUT.
    ARGS = ["-s10M", "-n$0A", "--header"]

    def stopped_run(self, name, proxy, sig, rc, ready):
        """Splits `name` into s3://BUCKET/p/ through the proxy, sends `sig`
        once `ready()` holds (30 s at most), and checks that the run was
        still going then and ended with `rc`, the secret never shown."""
        proc = subprocess.Popen(
            harness.command(harness.VORN, [name, *self.ARGS, f"-Os3://{self.bucket}/p/"]),
            cwd=self.dir, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, env=STORE.environment(proxy))
        try:
            deadline = time.monotonic() + 30
            while not ready() and proc.poll() is None and time.monotonic() < deadline:
                time.sleep(0.01)
            running = proc.poll() is None
            proc.send_signal(sig)
            out, err = proc.communicate(timeout=60)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.communicate()
        self.assertTrue(running, f"the run ended before it was stopped: {err[-300:]}")
        self.assertEqual(proc.returncode, rc, err[-300:])
        self.assertNotIn(STORE.secret.encode(), out + err)
        return harness.Result(subprocess.CompletedProcess(proc.args, proc.returncode, out, err))

    def check_left(self, result, want):
        names = reported(result.lines)
        left = self.pieces_left("object")
        self.assertEqual(STORE.open_uploads(self.bucket), [], result)
        self.assertEqual(sorted(left), sorted(names), result)
        for name in names:
            self.assertTrue(left[name] == want.pieces[name], f"{name} is not whole")
        return names

    def test_a_store_error_mid_run(self):
        data = big_csv(24 * MIB, 5)
        want = self.local_split(data, self.ARGS)
        STORE.put(self.bucket, "in/big.csv", data)
        stopped_after = set()
        for source in ("object", "local"):
            if source == "local":
                (self.dir / "big.csv").write_bytes(data)
            for after in (4, 9, 15, 24):
                with self.subTest(source=source, after=after):
                    self.clear()
                    # Every request after the first `after` is refused, but
                    # for the aborts of the uploads.
                    kinds = {"GET", "HEAD", "PUT", "UploadPart", "UploadPartCopy",
                             "CreateUpload", "CompleteUpload"}
                    with store.Proxy(STORE, after=after, kinds=kinds, answer="403") as proxy:
                        name = f"s3://{self.bucket}/in/big.csv" if source == "object" \
                            else "big.csv"
                        result, _ = self.run_vorn([name, *self.ARGS,
                                                   f"-Os3://{self.bucket}/p/"],
                                                  env=STORE.environment(proxy))
                    if proxy.failed:
                        self.assertEqual(result.rc, 5, result)
                        self.assertIn("AccessDenied", result.err.decode())
                    stopped_after.add(len(self.check_left(result, want)))
        # The stops came at different points of the run.
        self.assertGreater(len(stopped_after), 1, stopped_after)

    def test_a_run_ended_by_a_signal(self):
        data = big_csv(24 * MIB, 6)
        want = self.local_split(data, self.ARGS)
        STORE.put(self.bucket, "in/big.csv", data)
        (self.dir / "big.csv").write_bytes(data)
        for ending, (sig, rc) in ENDINGS.items():
            for source in ("object", "local"):
                with self.subTest(ending, source=source):
                    self.clear()
                    name = f"s3://{self.bucket}/in/big.csv" if source == "object" else "big.csv"
                    with store.Proxy(STORE, delay=0.25) as proxy:
                        # In the middle of the pieces' uploads, the first of
                        # them on their way.
                        result = self.stopped_run(name, proxy, sig, rc,
                                                  lambda: proxy.held >= 1)
                    names = self.check_left(result, want)
                    self.assertLess(len(names), len(want.pieces))

    def test_an_ending_while_a_reported_piece_sends_its_last_part(self):
        # A piece's last part, its end mark, held on its way: the run ends
        # then. Every piece whose report line was written must be in the
        # store, whole.
        data = big_csv(24 * MIB, 8)
        want = self.local_split(data, self.ARGS)
        STORE.put(self.bucket, "in/big.csv", data)
        for sig, rc in ENDINGS.values():
            with self.subTest(signal=sig.name):
                self.clear()
                with store.Proxy(STORE, delay=1, slow=("UploadPart",)) as proxy:
                    result = self.stopped_run(
                        f"s3://{self.bucket}/in/big.csv", proxy, sig, rc,
                        lambda: any(n < 64 * 1024 for n in proxy.held_lengths))
                self.check_left(result, want)

    def test_an_input_cut_short_leaves_no_piece_after_its_end(self):
        # The input is cut in the first piece while the PUT that makes it is
        # on its way: that piece ends there, and the pieces made ahead of it
        # (some not yet begun) are taken back, never made.
        size = 10 * MIB
        data = big_csv(6 * size, 9)
        cut = 8 * MIB
        (self.dir / "big.csv").write_bytes(data)
        self.clear()
        with store.Proxy(STORE, delay=1, slow=("PUT",)) as proxy:
            proc = subprocess.Popen(
                harness.command(harness.VORN, ["big.csv", "-s10M", "--threads=2",
                                               f"-Os3://{self.bucket}/p/"]),
                cwd=self.dir, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                stderr=subprocess.PIPE, env=STORE.environment(proxy))
            try:
                deadline = time.monotonic() + 30
                while proxy.held < 2 and proc.poll() is None and time.monotonic() < deadline:
                    time.sleep(0.01)
                running = proc.poll() is None
                proc.send_signal(signal.SIGSTOP)
                os.truncate(self.dir / "big.csv", cut)
                proc.send_signal(signal.SIGCONT)
                out, err = proc.communicate(timeout=60)
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.communicate()
        self.assertTrue(running, f"the run ended before it was stopped: {err[-300:]}")
        result = harness.Result(subprocess.CompletedProcess(proc.args, proc.returncode, out, err))
        names = reported(result.lines)
        left = self.pieces_left("object")
        self.assertEqual(STORE.open_uploads(self.bucket), [], result)
        self.assertEqual(sorted(left), sorted(names), result)
        self.assertEqual(b"".join(left[name][:-1] for name in names), data[:cut], result)


class AnInputReplaced(ObjectsTest):
    """An input object replaced in the store while it is split: every byte of
    a piece is the object's as it was when the run opened it, or the run
    fails; no piece mixes the two."""

    def test_replaced_in_the_middle_of_the_run(self):
        old, new = big_csv(12 * MIB, 11), big_csv(12 * MIB, 12)
        args = ["-s4M", "-n$0A"]
        want = self.local_split(old, args)
        self.assertGreater(len(want.pieces), 2)
        STORE.put(self.bucket, "in/big.csv", old)
        self.clear()
        with store.Proxy(STORE, delay=0.3, slow=("GET",)) as proxy:
            proc = subprocess.Popen(
                harness.command(harness.VORN, [f"s3://{self.bucket}/in/big.csv", *args,
                                               "-Opieces"]),
                cwd=self.dir, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                stderr=subprocess.PIPE, env=STORE.environment(proxy))
            try:
                deadline = time.monotonic() + 30
                while proxy.held < 2 and proc.poll() is None and time.monotonic() < deadline:
                    time.sleep(0.01)
                running = proc.poll() is None
                STORE.put(self.bucket, "in/big.csv", new)
                out, err = proc.communicate(timeout=60)
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.communicate()
        self.assertTrue(running, f"the run ended before the input was replaced: {err[-300:]}")
        left = self.pieces_left("local")
        for name, piece in left.items():
            self.assertTrue(want.pieces.get(name, b"").startswith(piece),
                            f"{name} holds bytes of the object that replaced the input")
        self.assertNotEqual(proc.returncode, 0, out[-400:])


class Retries(ObjectsTest):
    """Transient failures are tried again; a store that never answers well
    ends the run with 31, in bounded time."""

    def test_a_fifth_of_requests_failing(self):
        data = big_csv(12 * MIB, 7)
        args = ["-s5M", "-n$0A", "--header"]
        want = self.local_split(data, args)
        # Seeds whose first draw fails the run's first request, so that each
        # run meets a failure however few requests it makes.
        seeds = [s for s in range(1000) if random.Random(s).random() < 0.2]
        for seed, (source, target) in zip(seeds, DIRECTIONS):
            with self.subTest(source=source, target=target):
                with store.Proxy(STORE, seed=seed, share=0.2) as proxy:
                    got = self.object_split(data, args, source, target,
                                            env=STORE.environment(proxy),
                                            prefix=f"p{seed}/")
                self.assertGreater(proxy.failed, 0)
                got.pieces = self.pieces_left(target, f"p{seed}/")
                self.assertSameSplit(got, want)
                self.assertEqual(STORE.open_uploads(self.bucket), [])
                for p in (self.dir / "pieces").glob("*"):
                    p.unlink()

    def test_every_request_failing(self):
        # The store's code, or its status where the answer to a HEAD (no body)
        # is all there was.
        runs = [("503", "SlowDown|503", direction) for direction in DIRECTIONS]
        runs.append(("reset", None, ("object", "object")))
        for answer, shows, (source, target) in runs:
            with self.subTest(answer=answer, source=source, target=target):
                with store.Proxy(STORE, after=0, answer=answer) as proxy:
                    got = self.object_split(SMALL, ["-p2"], source, target,
                                            env=STORE.environment(proxy))
                self.assertEqual(got.rc, 31, got)
                if shows:
                    self.assertRegex(got.err, shows)
                self.assertTrue(got.err.strip(), "nothing said on standard error")
                self.assertLess(got.seconds, 30)
                self.assertEqual(got.pieces, {})
                # Sent again, a bounded number of times.
                self.assertGreater(proxy.requests, 1)
                self.assertLessEqual(proxy.requests, 5 * 8)


class Manifests(ObjectsTest):
    """A manifest of piece objects lies beside them, verifies as the local
    one does, and joins back into a file or into an object."""

    def test_verify_and_join_locally_and_back(self):
        args = ["-s8K", "-n$0A", "--header", "--manifest", "-q"]
        want = self.local_split(SMALL, args)
        self.assertIn("BIG.sha256", want.pieces)
        for source in ("object", "local"):
            with self.subTest(source=source):
                self.clear()
                shutil.rmtree(self.dir / "back", ignore_errors=True)
                got = self.object_split(SMALL, args, source, "object")
                self.assertEqual(got.rc, 0, got)
                self.assertEqual(sorted(got.pieces), sorted(want.pieces))
                for name, body in want.pieces.items():
                    if name != "BIG.sha256":
                        self.assertTrue(got.pieces[name] == body, name)
                manifest = f"s3://{self.bucket}/p/BIG.sha256"
                verify, _ = self.run_vorn(["--verify", manifest])
                self.assertEqual(verify.rc, 0, verify)
                self.assertTrue(all(line.endswith(": OK") for line in verify.lines[:-1]),
                                verify)
                # Joined into a local directory, and into an object.
                join, _ = self.run_vorn(["--join", manifest, "-Oback"])
                self.assertEqual(join.rc, 0, join)
                self.assertEqual([p.read_bytes() == SMALL for p in (self.dir / "back").iterdir()],
                                 [True])
                join, _ = self.run_vorn(["--join", manifest, f"-Os3://{self.bucket}/back/"])
                self.assertEqual(join.rc, 0, join)
                joined = STORE.objects(self.bucket, "back/")
                self.assertEqual([body == SMALL for body in joined.values()], [True], joined.keys())
                for key in joined:
                    STORE.s3.delete_object(Bucket=self.bucket, Key=key)
                # A piece changed in the store is not whole.
                body = STORE.get(self.bucket, "p/BIG.3")
                STORE.put(self.bucket, "p/BIG.3", b"I" + body[1:])
                verify, _ = self.run_vorn(["--verify", manifest])
                self.assertEqual(verify.rc, 1, verify)
                self.assertIn("BIG.3: FAILED", "\n".join(verify.lines))
                self.assertEqual(STORE.open_uploads(self.bucket), [])


class Refusals(ObjectsTest):
    """Wrong credentials, a missing bucket, a missing key: the file error
    they stand for, the store's code on standard error."""

    def test_missing_bucket_and_key(self):
        (self.dir / "big.csv").write_bytes(SMALL)
        STORE.put(self.bucket, "in/big.csv", SMALL)
        cases = [
            ("missing key", [f"s3://{self.bucket}/in/nothing.csv", "-p2", "-Opieces"], 2),
            ("missing bucket", ["s3://no-such-bucket-e2e/in/big.csv", "-p2", "-Opieces"], 3),
            ("missing bucket for the pieces", ["big.csv", "-p2",
                                               "-Os3://no-such-bucket-e2e/p/"], 3),
        ]
        for label, args, rc in cases:
            with self.subTest(label):
                result, _ = self.run_vorn(args)
                self.assertEqual(result.rc, rc, result)
                self.assertFalse((self.dir / "pieces").exists() and
                                 any((self.dir / "pieces").iterdir()))

    def test_wrong_credentials(self):
        checked = store.Store(authenticated=True)
        try:
            bucket = checked.new_bucket()
            checked.put(bucket, "in/big.csv", SMALL)
            (self.dir / "big.csv").write_bytes(SMALL)
            wrong_secret = "wrong-" + checked.secret[::-1]
            cases = [
                ("wrong secret", {"AWS_SECRET_ACCESS_KEY": wrong_secret},
                 "SignatureDoesNotMatch"),
                ("unknown key", {"AWS_ACCESS_KEY_ID": "AKIAE2EUNKNOWN"}, "InvalidAccessKeyId"),
            ]
            for label, changes, code in cases:
                for args in ([f"s3://{bucket}/in/big.csv", "-p2", "-Opieces"],
                             ["big.csv", "-p2", f"-Os3://{bucket}/p/"]):
                    with self.subTest(label, args=args):
                        env = checked.environment(**changes)
                        proc = subprocess.run(harness.command(harness.VORN, args), cwd=self.dir,
                                              stdin=subprocess.DEVNULL, capture_output=True,
                                              timeout=60, env=env)
                        for secret in (checked.secret, wrong_secret):
                            self.assertNotIn(secret.encode(), proc.stdout + proc.stderr)
                        self.assertEqual(proc.returncode, 5, proc.stderr[-300:])
                        # The store's code; its status where the refused
                        # request was a HEAD, whose answer has no body.
                        self.assertIn(code, proc.stderr.decode("utf-8", "replace"))
                        # (moto refuses its own signature of a listing here.)
                        for key in ("p/BIG.1", "p/BIG.2"):
                            self.assertFalse(checked.exists(bucket, key), key)
            # The right ones work against the same store.
            proc = subprocess.run(
                harness.command(harness.VORN, [f"s3://{bucket}/in/big.csv", "-p2", "-Ogood"]),
                cwd=self.dir, stdin=subprocess.DEVNULL, capture_output=True, timeout=60,
                env=checked.environment())
            self.assertEqual(proc.returncode, 0, proc.stderr[-300:])
        finally:
            checked.stop()


if __name__ == "__main__":
    harness.main()
