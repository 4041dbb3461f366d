"""A disk that fills, or a file size limit, stops a run with copy threads
exactly where one thread stops: the same pieces holding the same bytes, the
same report lines and "Disk full writing NAME", the same exit code and the
same space left, whichever piece the disk fills in (the first, one in the
middle, an end mark, the last) and however far the threads had copied
ahead. The disk is a small tmpfs mounted for the test, which needs root."""
import os
import pathlib
import random
import resource
import subprocess

import harness

PAGE = 4096
DISK_PAGES = 1024  # a tmpfs of 4 MiB
FILL = "FILL.BIN"
# Three MiB of lines; pieces of 256 KiB, each handed to a copy thread.
INPUT_SIZE = 3 << 20
PLANS = [
    ["-s256K", "-x"],  # 12 pieces of 65 pages each with the end mark
    ["-s256K", "--header=2"],  # cut at line ends, each piece after the first with a header
    ["-s256K", "-x", "-z"],  # no end mark
    ["-s256K", "-x", "-T"],  # the pieces made through the path of replaced files
]
# Pages left free before the run: in the first piece, at its end mark, at
# the second piece's first byte, in the middle, at a middle piece's end
# mark, at the last piece's end mark, and room for the whole run.
FREE_PAGES = [3, 64, 65, 330, 389, 779, 1000]
TRIALS = 3  # runs on 8 threads for each case: where they stop depends on timing


def lines(size):
    """CR LF lines of varying lengths, each numbered, so that a misplaced
    byte shows and a piece cut at a line end has a size of its own."""
    rng = random.Random(7)
    out = bytearray()
    n = 0
    while len(out) < size:
        out += b"%07d " % n + bytes(rng.choice(b"abcdefghij") for _ in range(rng.randrange(80)))
        out += b"\r\n"
        n += 1
    return bytes(out[:size])


def limit_file_size(value):
    return lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (value, value))


class Outcomes(harness.TempDirTest):
    def setUp(self):
        super().setUp()
        self.write("IN.DAT", lines(INPUT_SIZE))
        self.out = self.dir / "DISK"
        self.out.mkdir()

    def clear(self):
        for p in self.out.iterdir():
            if p.name != FILL:
                p.unlink()

    def outcome(self, args, threads, preexec_fn=None):
        """Everything a run leaves: the files it wrote and their bytes, its
        transcript and standard error, its exit code and the space left
        where the output is its own file system."""
        self.clear()
        proc = subprocess.run(
            harness.command(harness.VORN, ["IN.DAT", *args, "-ODISK", f"--threads={threads}"]),
            cwd=self.dir, capture_output=True, timeout=60, preexec_fn=preexec_fn)
        files = {p.name: p.read_bytes() for p in sorted(self.out.iterdir()) if p.name != FILL}
        return {"files": files, "out": proc.stdout.decode(), "err": proc.stderr.decode(),
                "rc": proc.returncode,
                "free": os.statvfs(self.out).f_bavail if os.path.ismount(self.out) else None}

    def assertSameOnEightThreads(self, args, preexec_fn=None):
        one = self.outcome(args, 1, preexec_fn)
        for trial in range(TRIALS):
            eight = self.outcome(args, 8, preexec_fn)
            for key in one:
                self.assertEqual(eight[key], one[key], f"{key}, trial {trial}")
        return one


@harness.posix_only("a tmpfs mounted for the test")
class FullDisk(Outcomes):
    def setUp(self):
        super().setUp()
        proc = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={DISK_PAGES * PAGE}",
                               "tmpfs", str(self.out)], capture_output=True)
        if proc.returncode != 0:
            super().tearDown()
            self.skipTest("a small tmpfs cannot be mounted here (it needs root): "
                          + proc.stderr.decode().strip())
        self.fill = self.out / FILL

    def tearDown(self):
        subprocess.run(["umount", str(self.out)], check=True)
        super().tearDown()

    def test_the_disk_fills_at_the_piece_one_thread_fills_it_at(self):
        for free in FREE_PAGES:
            self.clear()
            self.fill.write_bytes(b"\xff" * ((DISK_PAGES - free) * PAGE))
            self.assertEqual(os.statvfs(self.out).f_bavail, free)
            for plan in PLANS:
                with self.subTest(free_pages=free, plan=plan):
                    one = self.assertSameOnEightThreads(plan)
                    # Each plan needs 768 pages or more, and 1000 are room for each.
                    if free == 1000:
                        self.assertEqual(one["rc"], 0, one["out"])
                    if free < 768:
                        self.assertEqual(one["rc"], 1, one["out"])
                    if one["rc"] == 0:
                        self.assertEqual(len(one["files"]), 12)
                        continue
                    # One thread fills the disk to its last page and says so.
                    self.assertEqual(one["rc"], 1, one["out"])
                    self.assertTrue(one["out"].rstrip().split("\n")[-1].startswith(
                        "Disk full writing DISK\\IN."), one["out"])
                    self.assertEqual(one["free"], 0)

    def test_the_end_mark_of_a_piece_finds_no_room(self):
        # The data of the first five pieces fit, the fifth's end mark not:
        # copies ahead must not take the page the end mark needs.
        self.fill.write_bytes(b"\xff" * ((DISK_PAGES - (4 * 65 + 64)) * PAGE))
        self.assertEqual(os.statvfs(self.out).f_bavail, 4 * 65 + 64)
        one = self.assertSameOnEightThreads(["-s256K", "-x"])
        self.assertEqual(sorted(one["files"], key=lambda n: int(n.split(".")[1])),
                         [f"IN.{n}" for n in range(1, 6)])
        self.assertEqual(len(one["files"]["IN.5"]), 256 << 10)
        self.assertEqual(one["out"].rstrip().split("\n")[-1], "Disk full writing DISK\\IN.5")


@harness.posix_only("a file size limit")
class FileSizeLimit(Outcomes):
    def test_a_file_size_limit_stops_eight_threads_where_it_stops_one(self):
        # In a piece's data, at its end mark, and at a piece cut at a line
        # end more than 40 bytes past its boundary, the pieces before it
        # fitting.
        for plan, fsize in [(["-s256K", "-x"], 100000), (["-s256K", "-x"], 256 << 10),
                            (["-s256K"], (256 << 10) + 40)]:
            with self.subTest(plan=plan, fsize=fsize):
                one = self.assertSameOnEightThreads(plan, limit_file_size(fsize))
                self.assertEqual(one["rc"], 1, one["out"])
                self.assertIn("Disk full writing DISK\\IN.", one["out"])


if __name__ == "__main__":
    harness.main()
