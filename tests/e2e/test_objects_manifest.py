"""Manifests through an S3 store: a local file split into objects with its
manifest and recovery set, the set verified, joined to a disk and into
objects, a local set joined into an object, and an object set repaired; a
store's refusal reported with its own words. On the Windows build, every
place an s3:// name may stand is refused before anything is opened.

The store is a moto_server on a free port of 127.0.0.1 (tests/e2e/store.py);
without moto_server or boto3 the POSIX tests are skipped, saying so."""
import shutil
import subprocess
import time
import unittest

import harness
import store

DATA = harness.numbered_lines(8000)  # 200,000 bytes: six pieces of -s40000
SPLIT = ["-s40000", "--manifest", "--recovery=2", "-q"]
SET = ["DATA.1", "DATA.2", "DATA.3", "DATA.4", "DATA.5", "DATA.6", "DATA.par2", "DATA.sha256",
       "DATA.vol0+1.par2", "DATA.vol1+1.par2"]


@harness.posix_only("the Windows build reads no objects")
class ObjectManifests(harness.TempDirTest):
    @classmethod
    def setUpClass(cls):
        cls.store = store.Store()
        # The programs the harness starts take this process's environment.
        cls.store.set_process_environment()

    @classmethod
    def tearDownClass(cls):
        cls.store.stop()

    def setUp(self):
        super().setUp()
        self.bucket = self.store.new_bucket()
        self.write("data.txt", DATA)

    def vorn(self, args, stdin=b"", timeout=60):
        result = super().vorn(args, stdin, timeout)
        secret = self.store.secret.encode()
        self.assertFalse(secret in result.out or secret in result.err,
                         "the secret key was shown")
        return result

    def ok(self, args):
        result = self.vorn(args)
        self.assertEqual(result.rc, 0, result)
        # Nothing of the store's on standard error where nothing failed.
        self.assertEqual(result.err, b"", result)
        return result

    def split_into_objects(self, prefix="p/"):
        self.ok(["data.txt", *SPLIT, f"-Os3://{self.bucket}/{prefix}"])
        return f"s3://{self.bucket}/{prefix}DATA.sha256"

    def split_on_disk(self):
        self.ok(["data.txt", *SPLIT, "-Odisk/"])
        return self.dir / "disk"

    def assert_no_open_uploads(self):
        self.assertEqual(self.store.open_uploads(self.bucket), [])

    def test_split_into_objects_is_the_split_on_disk(self):
        self.split_into_objects()
        disk = self.split_on_disk()
        self.assertEqual(self.store.keys(self.bucket, "p/"), SET)
        self.assertEqual(sorted(p.name for p in disk.iterdir()), SET)
        for name in SET:
            with self.subTest(name=name):
                self.assertEqual(self.store.get(self.bucket, "p/" + name),
                                 (disk / name).read_bytes())
        self.assert_no_open_uploads()

    def test_an_object_split_into_local_pieces_with_its_set(self):
        # The input's bytes hashed from the object by threads of their own.
        self.store.put(self.bucket, "in/data.txt", DATA)
        self.ok([f"s3://{self.bucket}/in/data.txt", *SPLIT, "-Ofrom/"])
        disk = self.split_on_disk()
        self.assertEqual(sorted(p.name for p in (self.dir / "from").iterdir()), SET)
        for name in SET:
            with self.subTest(name=name):
                self.assertEqual((self.dir / "from" / name).read_bytes(),
                                 (disk / name).read_bytes())
        self.ok(["--verify", "from/DATA.sha256"])

    def test_verify_passes_then_names_the_changed_piece(self):
        manifest = self.split_into_objects()
        result = self.ok(["--verify", manifest])
        self.assertIn("All 6 pieces OK", result.lines)
        self.assertIn("DATA.vol1+1.par2: OK", result.lines)
        piece = bytearray(self.store.get(self.bucket, "p/DATA.2"))
        piece[100] ^= 0x01
        self.store.put(self.bucket, "p/DATA.2", bytes(piece))
        result = self.vorn(["--verify", manifest])
        self.assertEqual(result.rc, 1, result)
        self.assertIn("DATA.2: FAILED changed", result.lines)
        for name in ("DATA.1", "DATA.3", "DATA.4", "DATA.5", "DATA.6"):
            self.assertIn(f"{name}: OK", result.lines)
        self.assertIn("1 of 6 pieces FAILED", result.lines)

    def test_join_of_objects_to_a_disk(self):
        manifest = self.split_into_objects()
        self.ok(["--join", manifest, "-Olocal/"])
        self.assertEqual((self.dir / "local" / "data.txt").read_bytes(), DATA)
        self.assertEqual(sorted(p.name for p in (self.dir / "local").iterdir()), ["data.txt"])

    def test_a_piece_changed_during_a_join_is_never_delivered(self):
        # The pieces' reads held on their way; a piece object replaced by
        # changed bytes at points from before its check to after it. The
        # join delivers the original or nothing, and it meets the change.
        manifest = self.split_into_objects()
        original = self.store.get(self.bucket, "p/DATA.3")
        changed = bytearray(original)
        changed[10] ^= 0x01
        failed = 0
        for after in (2, 6, 10, 14):
            with self.subTest(after=after):
                self.store.put(self.bucket, "p/DATA.3", original)
                shutil.rmtree(self.dir / "local", ignore_errors=True)
                with store.Proxy(self.store, delay=0.1, slow=("GET",)) as proxy:
                    proc = subprocess.Popen(
                        harness.command(harness.VORN, ["--join", manifest, "-Olocal/"]),
                        cwd=self.dir, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                        stderr=subprocess.PIPE, env=self.store.environment(proxy))
                    try:
                        deadline = time.monotonic() + 30
                        while (proxy.held < after and proc.poll() is None
                               and time.monotonic() < deadline):
                            time.sleep(0.005)
                        self.store.put(self.bucket, "p/DATA.3", bytes(changed))
                        out, err = proc.communicate(timeout=60)
                    finally:
                        if proc.poll() is None:
                            proc.kill()
                            proc.communicate()
                self.assertNotIn(self.store.secret.encode(), out + err)
                joined = self.dir / "local" / "data.txt"
                if proc.returncode == 0:
                    self.assertEqual(joined.read_bytes(), DATA)
                else:
                    failed += 1
                    self.assertFalse(joined.exists(), "a join that failed left its output")
        self.assertGreater(failed, 0, "no join met the changed piece")

    def test_join_of_objects_into_objects(self):
        manifest = self.split_into_objects()
        place = f"-Os3://{self.bucket}/j/"
        self.ok(["--join", manifest, place])
        self.assertEqual(self.store.keys(self.bucket, "j/"), ["data.txt"])
        self.assertEqual(self.store.get(self.bucket, "j/data.txt"), DATA)
        # The joined object is there now: not replaced without -T ...
        self.store.put(self.bucket, "j/data.txt", b"someone else's")
        result = self.vorn(["--join", manifest, place])
        self.assertEqual(result.rc, 1, result)
        # The place as the program shows it: upper-cased, either separator.
        self.assertIn(f"OUTPUT FILE S3://{self.bucket.upper()}/J/DATA.TXT ALREADY EXISTS.",
                      [line.upper().replace("\\", "/") for line in result.lines])
        self.assertIn("Use -T switch to trample over it.", result.lines)
        self.assertEqual(self.store.get(self.bucket, "j/data.txt"), b"someone else's")
        # ... and replaced with it.
        self.ok(["--join", manifest, place, "-T"])
        self.assertEqual(self.store.get(self.bucket, "j/data.txt"), DATA)
        self.assert_no_open_uploads()

    def test_local_set_joined_into_an_object(self):
        disk = self.split_on_disk()
        self.ok(["--join", str(disk / "DATA.sha256"), f"-Os3://{self.bucket}/l/"])
        self.assertEqual(self.store.get(self.bucket, "l/data.txt"), DATA)
        self.assertEqual(sorted(p.name for p in disk.iterdir()), SET)

    def test_repair_of_an_object_set_with_a_piece_deleted(self):
        manifest = self.split_into_objects()
        disk = self.split_on_disk()
        self.store.delete(self.bucket, "p/DATA.3")
        result = self.vorn(["--verify", manifest])
        self.assertEqual(result.rc, 1, result)
        self.assertIn("DATA.3: FAILED missing", result.lines)
        result = self.ok(["--repair", manifest])
        self.assertIn("DATA.3: rebuilt", result.lines)
        self.assertEqual(self.store.get(self.bucket, "p/DATA.3"), (disk / "DATA.3").read_bytes())
        self.assertEqual(self.store.keys(self.bucket, "p/"), SET)
        self.ok(["--verify", manifest])
        self.assert_no_open_uploads()

    def test_a_manifest_never_replaces_its_input_object(self):
        self.store.put(self.bucket, "p/DATA.sha256", DATA)
        for trample in ([], ["-T"]):
            with self.subTest(trample=trample):
                result = self.vorn([f"s3://{self.bucket}/p/DATA.sha256", "-s40000", "--manifest",
                                    f"-Os3://{self.bucket}/p/", *trample])
                self.assertEqual(result.rc, 1, result)
                text = result.out.decode("utf-8", "replace").upper().replace("\\", "/")
                ending = "WOULD REPLACE THE INPUT FILE." if trample else "ALREADY EXISTS."
                self.assertIn(f"OUTPUT FILE S3://{self.bucket.upper()}/P/DATA.SHA256 {ending}",
                              text)
                self.assertEqual(self.store.keys(self.bucket, "p/"), ["DATA.sha256"])
                self.assertEqual(self.store.get(self.bucket, "p/DATA.sha256"), DATA)
        self.assert_no_open_uploads()

    def test_a_missing_bucket_is_path_not_found_with_the_stores_words(self):
        result = self.vorn(["--verify", "s3://no-such-bucket-here/p/DATA.sha256"])
        self.assertEqual(result.rc, 3, result)
        self.assertIn("Path not found", result.lines)
        err = result.err.decode("utf-8", "replace").splitlines()
        self.assertEqual(len(err), 1, result)
        self.assertIn("NoSuchBucket", err[0])
        self.assertNotIn("NoSuchBucket", result.out.decode("utf-8", "replace"))
        # A key that is not there: file not found, in the store's words too
        # (a HEAD's answer has no body: its status, where no code is given).
        result = self.vorn(["--join", f"s3://{self.bucket}/p/NONE.sha256", "-Olocal/"])
        self.assertEqual(result.rc, 2, result)
        self.assertIn("File not found", result.lines)
        err = result.err.decode("utf-8", "replace").splitlines()
        self.assertEqual(len(err), 1, result)
        self.assertTrue(err[0].startswith("The object store answered: "), result)
        self.assertTrue("NoSuchKey" in err[0] or "404" in err[0], result)
        self.assertFalse((self.dir / "local").exists() and any((self.dir / "local").iterdir()))


@harness.windows_only("the POSIX build reads objects")
class ObjectNamesOnWindows(harness.TempDirTest):
    LINE = "Object stores (s3:// names) need the POSIX build of vorn."

    def test_every_place_of_an_object_name_is_refused(self):
        self.write("data.txt", DATA)
        self.assertEqual(self.vorn(["data.txt", "-s40000", "--manifest", "-Odisk/", "-q"]).rc, 0)
        before = sorted(str(p) for p in self.dir.rglob("*"))
        cases = [
            ["s3://bkt/big.csv", "-s1M"],
            ["S3://BKT/BIG.CSV", "-Odisk2/"],
            ["data.txt", "-s40000", "-Os3://bkt/p/"],
            ["data.txt", "-OS3://BKT/P/", "--manifest"],
            ["--verify", "s3://bkt/p/DATA.sha256"],
            ["--repair", "S3://bkt/p/DATA.sha256"],
            ["--join", "s3://bkt/p/DATA.sha256", "-Olocal/"],
            ["--join", "disk/DATA.sha256", "-Os3://bkt/j/"],
        ]
        for args in cases:
            with self.subTest(args=args):
                result = self.vorn(args, stdin=None)
                self.assertEqual(result.rc, 1, result)
                self.assertIn(self.LINE, result.out.decode("utf-8", "replace"))
                self.assertEqual(sorted(str(p) for p in self.dir.rglob("*")), before)


if __name__ == "__main__":
    if harness.HOST == "posix":
        store.need_store("the manifests through a store are not tested")
    harness.main()
