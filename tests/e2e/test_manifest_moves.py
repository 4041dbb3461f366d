"""The files a run writes whole or not at all (the manifest of a split, the
result of a join) are made apart from their final names and moved into place
at the end: an input whose name is as long as a name may be still gets its
manifest and its join, and of two runs that put a file under one name at
once, the one that comes second says that the file already exists."""
import os
import pathlib
import random
import shutil
import signal
import subprocess

import harness

MIB = 1 << 20
# The longest name most file systems hold is 255 bytes: a name of 240 leaves
# room for a piece's number and the manifest's ".sha256".
LONG_NAME = "n" * 240
ALREADY_EXISTS = ["Output file {} already exists.", "Use -T switch to trample over it."]


def leftovers(directory):
    """Temporary files a run left anywhere below directory."""
    return [p for p in pathlib.Path(directory).rglob("*.tmp")]


def noise(size, seed):
    return random.Random(seed).randbytes(size)


def start(args, cwd):
    return subprocess.Popen(harness.command(harness.VORN, args), cwd=cwd,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)


def finish(proc):
    out, err = proc.communicate(timeout=120)
    return harness.Result(subprocess.CompletedProcess(proc.args, proc.returncode, out, err))


class LongNames(harness.TempDirTest):
    def test_a_long_input_name_gets_its_manifest_verify_and_join(self):
        data = noise(300000, 1)
        self.write(LONG_NAME, data)
        stem = LONG_NAME.upper()
        r = self.vorn([LONG_NAME, "-p3", "-q", "--manifest"])
        self.assertEqual(r.rc, 0, r)
        self.assertTrue((self.dir / (stem + ".sha256")).is_file())
        v = self.vorn(["--verify", stem + ".sha256"])
        self.assertEqual(v.rc, 0, v)
        self.assertEqual(v.lines[-1], "All 3 pieces OK")
        for label, extra, result in (("into another directory", ["-Oback"], "back/" + LONG_NAME),
                                     ("beside the pieces", [], LONG_NAME)):
            with self.subTest(label):
                if not extra:
                    (self.dir / LONG_NAME).unlink()
                j = self.vorn(["--join", stem + ".sha256", *extra])
                self.assertEqual(j.rc, 0, j)
                self.assertEqual((self.dir / result).read_bytes(), data)
        # With -T the result replaces what has its name.
        (self.dir / LONG_NAME).write_bytes(b"older")
        j = self.vorn(["--join", stem + ".sha256", "-T"])
        self.assertEqual(j.rc, 0, j)
        self.assertEqual((self.dir / LONG_NAME).read_bytes(), data)
        self.assertEqual(leftovers(self.dir), [])


class Stopped(harness.TempDirTest):
    def test_a_join_stopped_after_its_file_was_made_leaves_and_says_nothing_more(self):
        # A changed piece is found once the copy has begun: the result's
        # temporary file exists then. Nothing of it is left, and nothing but
        # the verdict is said (a sanitized build reports a lost allocation on
        # standard error).
        data = b"".join(b"line %d\r\n" % n for n in range(30000))
        self.write("big", data)
        self.assertEqual(self.vorn(["big", "-p3", "-q", "--manifest"]).rc, 0)
        piece = self.dir / "BIG.2"
        piece.write_bytes(b"X" + piece.read_bytes()[1:])
        for extra in ([], ["-T"]):
            with self.subTest(extra=extra):
                j = self.vorn(["--join", "BIG.sha256", "-Oback", *extra])
                self.assertEqual((j.rc, j.lines[-1], j.err), (1, "Nothing joined.", b""), j)
                self.assertEqual(list((self.dir / "back").iterdir()), [])


    @harness.posix_only("the open files of a process read in /proc, and SIGKILL")
    def test_a_join_killed_while_it_writes_leaves_nothing(self):
        # Killed once it holds its result open in the result's directory:
        # on Linux that file has no name, so nothing of it outlives the run.
        data = noise(64 * MIB, 4)
        self.write("big", data)
        self.assertEqual(self.vorn(["big", "-p4", "-q", "--manifest"]).rc, 0)
        (self.dir / "back").mkdir()
        back = str((self.dir / "back").resolve())
        proc = start(["--join", "BIG.sha256", "-Oback"], self.dir)
        fds = pathlib.Path(f"/proc/{proc.pid}/fd")
        writing = False
        while not writing and proc.poll() is None:
            try:
                writing = any(os.readlink(fd).startswith(back + "/") for fd in fds.iterdir())
            except OSError:
                pass  # a descriptor closed while it was looked at
        proc.kill()
        proc.communicate(timeout=60)
        self.assertTrue(writing, "the join ended before it was seen writing")
        self.assertEqual(proc.returncode, -signal.SIGKILL)
        self.assertEqual(list((self.dir / "back").iterdir()), [])


class TwoAtOnce(harness.TempDirTest):
    """Both runs pass the check of the name before either has moved its file
    into place (they are started together and take a while), so the second to
    move finds the name taken at its very last step."""
    TRIALS = 6

    def test_the_second_of_two_joins_says_the_result_exists(self):
        data = noise(24 * MIB, 2)
        self.write("big", data)
        self.assertEqual(self.vorn(["big", "-p4", "-q", "--manifest"]).rc, 0)
        (self.dir / "big").unlink()
        for trial in range(self.TRIALS):
            with self.subTest(trial=trial):
                shutil.rmtree(self.dir / "back", ignore_errors=True)
                (self.dir / "back").mkdir()
                runs = [start(["--join", "BIG.sha256", "-Oback"], self.dir) for _ in range(2)]
                results = sorted((finish(p) for p in runs), key=lambda r: r.rc)
                self.assertEqual([r.rc for r in results], [0, 1], results)
                self.assertEqual(results[1].lines[-2:],
                                 [line.format("BACK\\big") for line in ALREADY_EXISTS], results)
                self.assertEqual((self.dir / "back" / "big").read_bytes(), data)
                self.assertEqual(leftovers(self.dir), [])

    def test_the_second_of_two_manifests_says_it_exists(self):
        # Pieces of different numbers, one manifest name: only the manifest
        # is contended.
        data = noise(24 * MIB, 3)
        self.write("big", data)
        for trial in range(self.TRIALS):
            with self.subTest(trial=trial):
                for p in self.dir.glob("BIG.*"):
                    p.unlink()
                runs = [start(["big", "-p2", "-x", "-q", "--manifest", f"-g{first}"], self.dir)
                        for first in (1, 10)]
                results = [finish(p) for p in runs]
                self.assertEqual(sorted(r.rc for r in results), [0, 1], results)
                winner = 0 if results[0].rc == 0 else 1
                loser = results[1 - winner]
                self.assertEqual(loser.lines[-2:],
                                 [line.format("BIG.sha256") for line in ALREADY_EXISTS], loser)
                manifest = (self.dir / "BIG.sha256").read_bytes()
                self.assertIn(b"  BIG.%d\n" % (1 if winner == 0 else 10), manifest)
                self.assertEqual(self.vorn(["--verify", "BIG.sha256"]).rc, 0)
                self.assertEqual(leftovers(self.dir), [])


if __name__ == "__main__":
    harness.main()
