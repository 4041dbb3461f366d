"""Pieces under contention: another process putting a link to the input in
a piece's place while vorn creates it, two runs writing the same pieces at
once, a FIFO or a device where a piece would go, and another program's file
whose name differs from a piece's only in case. Whatever happens, the input
is never emptied, and a run that ends with 0 wrote exactly its own pieces."""
import concurrent.futures
import os
import pathlib
import random
import shutil
import socket
import stat
import subprocess
import tempfile

import harness

EOF_MARK = b"\x1a"
ALREADY_EXISTS = "Output file {} already exists."

# Puts a symbolic link to argv[1] in place of each further name, over and
# over, removing it again at once: a name is missing most of the time and a
# link to the input now and then, so that a link appears between any test
# vorn makes of a name and its creating the piece.
RACER_SOURCE = r"""
#include <unistd.h>
int main(int argc, char **argv) {
  for (;;)
    for (int i = 2; i < argc; ++i) {
      symlink(argv[1], argv[i]);
      unlink(argv[i]);
    }
}
"""


def pattern(size, seed=0):
    """Bytes that differ from their neighbours, and from another seed's."""
    return bytes((i * 7 + i // 251 + seed * 101) & 0xFF for i in range(size))


def chunks(data, size):
    return [data[i:i + size] for i in range(0, len(data), size)]


def build_racer(where):
    cc = shutil.which("cc")
    if cc is None:
        raise harness.unittest.SkipTest("no C compiler (cc) to build the racer")
    source = where / "racer.c"
    source.write_text(RACER_SOURCE)
    program = where / "racer"
    subprocess.run([cc, "-O2", "-o", str(program), str(source)], check=True)
    return program


@harness.posix_only("symbolic links, and a racer built with cc")
class LinkAtCreation(harness.TempDirTest):
    PIECES = 20
    RUNS = 250

    def test_a_link_to_the_input_appearing_in_a_piece_place(self):
        with tempfile.TemporaryDirectory(prefix="vorn-racer-") as tools:
            racer_program = build_racer(pathlib.Path(tools))
            data = pattern(100 * self.PIECES)
            self.write("FOO.BAR", data)
            names = [f"FOO.{n}" for n in range(1, self.PIECES + 1)]
            racer = subprocess.Popen([str(racer_program), "FOO.BAR", *names], cwd=self.dir)
            try:
                self.split_while_racing(data)
            finally:
                racer.kill()
                racer.wait()

    def split_while_racing(self, data):
        for args in ([], ["-t"]):
            with self.subTest(args=args):
                for _ in range(self.RUNS):
                    r = self.vorn(["FOO.BAR", "-s100", "-x", "-z", "-q", *args])
                    # Checked after every run: each run must leave it whole.
                    self.assertEqual((self.dir / "FOO.BAR").read_bytes(), data, r)
                    self.assertIn(r.rc, (0, 1), r)
                    if r.rc == 1:
                        self.assertRegex(r.out.decode(), "already exists|would replace the input")


@harness.posix_only("runs at the same time in one directory")
class TwoRunsOneDirectory(harness.TempDirTest):
    PAIRS = 200
    AT_ONCE = 8
    PIECE = 500
    PIECES = 6
    THREADS = []  # one piece at a time: pieces this small are copied so

    def data(self, seed):
        return pattern(self.PIECE * self.PIECES, seed)

    def start(self, where, k):
        """A run that splits in{k}/FOO.BAR into FOO.1, ..., stopped at the
        question that a missing parameter file asks, so that two runs can be
        let go at the same moment: the answer "n" goes on without the file."""
        proc = subprocess.Popen(
            harness.command(harness.VORN, ["-Fnone", f"in{k}/FOO.BAR", f"-s{self.PIECE}", "-x",
                                           "-z", "-q", *self.THREADS]),
            cwd=where, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        shown = b""
        while not shown.endswith(b"Continue?"):
            more = os.read(proc.stdout.fileno(), 256)
            if not more:
                break
            shown += more
        return proc

    def run_pair(self, n):
        """Two runs let go together, each splitting its own input into the
        same piece names; the outcome of each, and the pieces left."""
        where = self.dir / str(n)
        inputs = [self.data(2 * n + k) for k in (0, 1)]
        for k, data in enumerate(inputs):
            (where / f"in{k}").mkdir(parents=True)
            (where / f"in{k}" / "FOO.BAR").write_bytes(data)
        procs = [self.start(where, k) for k in (0, 1)]
        for proc in procs:
            os.write(proc.stdin.fileno(), b"n\n")
        outcomes = []
        for proc in procs:
            out, _ = proc.communicate(timeout=60)
            outcomes.append((proc.returncode, out.decode()))
        pieces = [(where / f"FOO.{i}").read_bytes() if (where / f"FOO.{i}").is_file() else None
                  for i in range(1, self.PIECES + 1)]
        return inputs, outcomes, pieces

    def test_no_run_ends_with_0_unless_every_piece_is_its_own(self):
        with concurrent.futures.ThreadPoolExecutor(self.AT_ONCE) as pool:
            trials = list(pool.map(self.run_pair, range(self.PAIRS)))
        for n, (inputs, outcomes, pieces) in enumerate(trials):
            for data, (rc, out) in zip(inputs, outcomes):
                with self.subTest(trial=n, rc=rc):
                    if rc == 0:
                        self.assertEqual(pieces, chunks(data, self.PIECE))
                    else:
                        self.assertEqual(rc, 1, out)
                        self.assertIn("already exists.", out)


class TwoThreadedRunsOneDirectory(TwoRunsOneDirectory):
    """The same with pieces large enough for the copy threads: pieces are
    created while those before them are still being copied."""
    PAIRS = 60
    PIECE = 96 << 10
    THREADS = ["--threads=4"]

    def data(self, seed):
        return random.Random(seed).randbytes(self.PIECE * self.PIECES)


@harness.posix_only("FIFOs, sockets and devices")
class NotAFile(harness.TempDirTest):
    def setUp(self):
        super().setUp()
        self.data = b"line\r\n" * 100
        self.write("FOO.BAR", self.data)

    def make_fifo(self):
        os.mkfifo(self.dir / "FOO.1")

    def make_socket(self):
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(sock.close)
        sock.bind(str(self.dir / "FOO.1"))

    def link_to(self, device):
        return lambda: os.symlink(device, self.dir / "FOO.1")

    def test_a_fifo_with_a_reader_gets_nothing(self):
        self.make_fifo()
        reader = os.open(self.dir / "FOO.1", os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, reader)
        r = self.vorn(["FOO.BAR", "-p2", "-t"], timeout=20)
        self.assertEqual((r.rc, r.lines[-1]), (5, "Access denied"), r)
        try:
            got = os.read(reader, 65536)
        except BlockingIOError:
            got = b""
        self.assertEqual(got, b"")
        self.assertTrue(stat.S_ISFIFO(os.lstat(self.dir / "FOO.1").st_mode))

    def test_names_that_are_no_file_are_refused_with_trample(self):
        big = pattern(300000)  # more than a pipe holds: written to a FIFO it would wait
        cases = [
            # what is in FOO.1's place, the input
            ("a FIFO nobody reads", self.make_fifo, big),
            ("a socket", self.make_socket, self.data),
            ("a link to /dev/zero", self.link_to("/dev/zero"), self.data),
        ]
        for what, make, data in cases:
            with self.subTest(what=what):
                (self.dir / "FOO.1").unlink(missing_ok=True)
                self.write("FOO.BAR", data)
                make()
                r = self.vorn(["FOO.BAR", "-p2", "-t"], timeout=20)
                self.assertEqual((r.rc, r.lines[-1]), (5, "Access denied"), r)
                self.assertFalse((self.dir / "FOO.2").exists())
                self.assertEqual((self.dir / "FOO.BAR").read_bytes(), data)

    def test_without_trample_they_already_exist(self):
        for what, make in [("a FIFO", self.make_fifo), ("a socket", self.make_socket)]:
            with self.subTest(what=what):
                (self.dir / "FOO.1").unlink(missing_ok=True)
                make()
                r = self.vorn(["FOO.BAR", "-p2"], timeout=20)
                self.assertEqual(r.rc, 1, r)
                self.assertEqual(r.lines[-2:], [ALREADY_EXISTS.format("FOO.1"),
                                                "Use -T switch to trample over it."])

    def test_the_null_device_takes_a_piece_with_trample(self):
        os.symlink(os.devnull, self.dir / "FOO.1")
        r = self.vorn(["FOO.BAR", "-p2", "-t", "-q"], timeout=20)
        self.assertEqual(r.rc, 0, r)
        self.assertTrue((self.dir / "FOO.1").is_symlink())
        self.assertTrue((self.dir / "FOO.2").read_bytes().endswith(EOF_MARK))


@harness.posix_only("names that differ only in case")
class OtherSpelling(harness.TempDirTest):
    def setUp(self):
        super().setUp()
        self.data = b"".join(b"post %03d\r\n" % n for n in range(300))
        self.write("forum.txt", self.data)

    def pieces(self, where, count):
        return b"".join((where / f"FORUM.{n}").read_bytes()[:-1] for n in range(1, count + 1))

    def test_a_file_of_another_spelling_beside_the_pieces_is_left_alone(self):
        self.write("Out/forum.1", b"another program's file")
        self.write("forum.2", b"another program's file")
        cases = [
            # arguments, where the pieces go
            (["-p3"], self.dir),
            (["-p3", "-t"], self.dir),
            (["-p3", "-oout"], self.dir / "Out"),  # a typed directory is found in any case
            (["-p3", "-oout", "-t"], self.dir / "Out"),
        ]
        for args, where in cases:
            with self.subTest(args=args):
                r = self.vorn(["forum.txt", "-q", *args])
                self.assertEqual(r.rc, 0, r)
                self.assertEqual(self.pieces(where, 3), self.data)
                self.assertEqual((self.dir / "forum.2").read_bytes(), b"another program's file")
                self.assertEqual((self.dir / "Out/forum.1").read_bytes(),
                                 b"another program's file")
        self.assertFalse((self.dir / "out").exists())

    def test_many_pieces_go_past_another_programs_number(self):
        posts = b"".join(b"#: post %04d\r\n" % n for n in range(1100))
        self.write("forum.txt", posts)
        self.write("forum.1000", b"another program's file")
        for args in ([], ["-t"]):
            with self.subTest(args=args):
                for piece in self.dir.glob("FORUM.*"):
                    piece.unlink()
                r = self.vorn(["forum.txt", "-h", "-n#:", "-w", "-m4000", "-q", *args])
                self.assertEqual(r.rc, 0, r)
                self.assertEqual((self.dir / "FORUM.1000").read_bytes(),
                                 b"#: post 0999\r\n" + EOF_MARK)
                self.assertEqual((self.dir / "forum.1000").read_bytes(), b"another program's file")


if __name__ == "__main__":
    harness.main()
