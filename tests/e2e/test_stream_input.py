"""An input that can be neither measured nor positioned (a pipe, a FIFO, a
character device) is read as a stream, in one pass.  Each split of a stream
must leave the pieces, report lines, totals and stops of the same split of a
regular file holding the same bytes; only the panel differs, where it shows
the word "stream" for what the stream's end alone would tell."""
import os
import random
import shutil
import signal
import subprocess
import sys
import threading
import time

import harness
from harness import files, run_piped

PANEL_ROWS = 9   # the panel and the empty row under it; the report follows
REFUSAL = ["The input is a stream, whose size is not known: it cannot be",
           "split into a number of partitions (-P, or 2 by default). Use -S or -W."]
EMPTY_RANGE_LINE = "No bytes to extract: no output file written."


def text(lines, seed=1):
    """Lines of random length with CR LF ends, a '#:' now and then."""
    rng = random.Random(seed)
    out = bytearray()
    for _ in range(lines):
        out += bytes(rng.choice(b"abcdef ") for _ in range(rng.randint(0, 150)))
        if rng.random() < 0.1:
            out += b"#:"
        out += b"\r\n"
    return bytes(out)


class FifoWriter:
    """A FIFO at `path` that a thread fills with `data`, then closes."""

    def __init__(self, path, data):
        os.mkfifo(path)
        self.path, self.data = path, data
        self.thread = threading.Thread(target=self._write, daemon=True)
        self.thread.start()

    def _write(self):
        try:
            with open(self.path, "wb") as f:
                f.write(self.data)
        except BrokenPipeError:
            pass

    def join(self):
        self.thread.join(timeout=10)


@harness.posix_only("pipes named as /dev/stdin, FIFOs and signals")
class StreamAgainstFile(harness.TempDirTest):
    """The same split of a pipe and of a regular file named STDIN."""

    def setUp(self):
        super().setUp()
        (self.dir / "pipe").mkdir()
        (self.dir / "file").mkdir()

    def both(self, args, data, before=None):
        """Runs the split on a pipe and on a file; returns both results and
        the files each left."""
        for side in ("pipe", "file"):
            shutil.rmtree(self.dir / side)
            (self.dir / side).mkdir()
            if before:
                before(self.dir / side)
        (self.dir / "file" / "STDIN").write_bytes(data)
        piped = run_piped(["/dev/stdin", *args], data, self.dir / "pipe")
        filed = harness.vorn(["STDIN", *args], cwd=self.dir / "file")
        return piped, filed, files(self.dir / "pipe"), files(self.dir / "file", {"STDIN"})

    def assert_same(self, args, data, before=None, quiet=False):
        piped, filed, got, want = self.both(args, data, before)
        self.assertEqual(piped.rc, filed.rc, (piped.lines[-4:], piped.err))
        self.assertEqual(sorted(got), sorted(want))
        for name in want:
            self.assertEqual(got[name], want[name], name)
        shown = piped.lines if quiet else piped.lines[PANEL_ROWS:]
        expected = filed.lines if quiet else filed.lines[PANEL_ROWS:]
        self.assertEqual(shown, expected)
        return piped, want

    def test_the_splits_that_need_no_size(self):
        data = text(3000)
        cases = [
            ["-S20000"],
            ["-S20000", "-Z"],
            ["-S20000", "-N$0A"],                  # a code decoded: no byte is a key
            ["-S4096", "-X"],
            ["-S4000", "-X", "-Z"],
            ["-S1", "-X", "-M40000", "-Q"],
            ["-S7000", "-L30"],                    # limits reached: the note
            ["-S5000", "-H", "-N#:", "-C"],
            ["-W", "-N#:"],
            ["-W", "-H", "-N#:", "-Z"],
            ["-W", "-P3", "-M2000", "-Q"],
            ["-B1000", "-E70000", "-S9000"],
            ["-B4097", "-E8192", "-S100", "-X"],
            ["-B77777"],                           # the rest as one piece
            ["-E5000"],
            ["-B3000", "-E3999", "-P1", "-G5", "-Osub"],
            ["-B99999999", "-S1000"],              # beyond the end: no piece
        ]
        for args in cases:
            with self.subTest(args=args):
                self.assert_same(args, data, quiet="-Q" in args)

    def test_return_strings_across_the_stream_reads(self):
        # The string straddles block ends and read ends: the pipe delivers
        # its bytes in pieces of whatever size, the blocks are still 4096.
        data = bytearray(b"." * 40000)
        for at in (4095, 8191, 12287, 16383, 20479, 65535, 24575):
            data[at:at + 2] = b"\r\n"
        for args in (["-S3000"], ["-S3000", "-H"], ["-W"], ["-S4000", "-L100"]):
            with self.subTest(args=args):
                self.assert_same(args, bytes(data))

    def test_stops_in_the_middle(self):
        data = text(2000)

        def existing(d):
            (d / "STDIN.3").write_bytes(b"old")

        cases = [
            (["-S10000", "-M2"], None),           # too many output files
            (["-S10000"], existing),              # an existing piece
            (["-W", "-M5", "-Q"], None),
        ]
        for args, before in cases:
            with self.subTest(args=args):
                piped, _ = self.assert_same(args, data, before, quiet="-Q" in args)
                self.assertEqual(piped.rc, 1)

    def test_an_empty_stream_writes_no_piece(self):
        for args in (["-S100"], ["-W"]):
            with self.subTest(args=args):
                piped, _ = self.assert_same(args, b"")
                self.assertEqual(piped.lines[-1], EMPTY_RANGE_LINE)

    def test_a_full_disk_stops_as_it_does_for_a_file(self):
        # The file size limit stands for the full disk: a piece cannot grow
        # past 39 blocks of 512 bytes.
        data = text(1000)
        limit = "ulimit -f 39; exec \"$0\" \"$@\""
        results = []
        for name, cwd, feed in (("/dev/stdin", self.dir / "pipe", data),
                                ("STDIN", self.dir / "file", None)):
            if feed is None:
                (cwd / "STDIN").write_bytes(data)
            proc = subprocess.run(["sh", "-c", limit, harness.VORN, name, "-S30000"],
                                  input=feed or b"", cwd=cwd, capture_output=True, timeout=60)
            results.append(harness.Result(proc))
        piped, filed = results
        self.assertEqual(piped.rc, 1)
        self.assertEqual(piped.rc, filed.rc)
        self.assertEqual(piped.lines[PANEL_ROWS:], filed.lines[PANEL_ROWS:])
        self.assertEqual(piped.lines[-1], "Disk full writing STDIN.1")
        self.assertEqual(files(self.dir / "pipe"), files(self.dir / "file", {"STDIN"}))


NULL_DEVICE = "NUL" if harness.HOST == "windows" else "/dev/null"


class Refusals(harness.TempDirTest):
    @harness.posix_only("a pipe named as /dev/stdin")
    def test_a_number_of_partitions_is_refused(self):
        for args in (["-P3"], [], ["-P2", "-S100", "-P4"], ["-B5", "-P2"]):
            with self.subTest(args=args):
                got = run_piped(["/dev/stdin", *args], text(50), self.dir)
                self.assertEqual(got.rc, 1)
                self.assertEqual(got.lines, REFUSAL)
                self.assertEqual(list(self.dir.iterdir()), [])

    def test_the_null_device_is_an_empty_stream(self):
        # It has no size: partitions are refused, and a split by size finds
        # no byte to extract.
        got = harness.vorn([NULL_DEVICE, "-P3"], cwd=self.dir)
        self.assertEqual((got.rc, got.lines), (1, REFUSAL))
        got = harness.vorn([NULL_DEVICE, "-S100", "-Q"], cwd=self.dir)
        self.assertEqual((got.rc, got.lines), (0, [EMPTY_RANGE_LINE]))
        self.assertEqual(list(self.dir.iterdir()), [])

    @harness.posix_only("/dev/zero")
    def test_a_character_device_is_a_stream(self):
        # /dev/zero can be positioned but has no size: its bytes are read.
        got = harness.vorn(["/dev/zero", "-E10000", "-S3000", "-X", "-Z", "-Q"], cwd=self.dir)
        self.assertEqual(got.rc, 0, got)
        self.assertEqual({k: len(v) for k, v in files(self.dir).items()},
                         {"ZERO.1": 3000, "ZERO.2": 3000, "ZERO.3": 3000, "ZERO.4": 1000})
        self.assertEqual(files(self.dir)["ZERO.4"], bytes(1000))


@harness.posix_only("pipes named as /dev/stdin, FIFOs and signals")
class Fifo(harness.TempDirTest):
    def test_a_fifo_is_split_as_its_bytes_in_a_file_are(self):
        data = text(2500, seed=7)
        (self.dir / "fifo").mkdir()
        (self.dir / "file").mkdir()
        (self.dir / "file" / "FOO.BAR").write_bytes(data)
        for args in (["-S15000"], ["-W", "-N#:", "-Q"], ["-B500", "-E90000", "-S7000", "-X"]):
            with self.subTest(args=args):
                for side in ("fifo", "file"):
                    for p in (self.dir / side).iterdir():
                        if p.name != "FOO.BAR" or side == "fifo":
                            p.unlink()
                writer = FifoWriter(self.dir / "fifo" / "FOO.BAR", data)
                piped = harness.vorn(["FOO.BAR", *args], cwd=self.dir / "fifo")
                writer.join()
                filed = harness.vorn(["FOO.BAR", *args], cwd=self.dir / "file")
                self.assertEqual(piped.rc, 0, piped)
                skip = 0 if "-Q" in args else PANEL_ROWS
                self.assertEqual(piped.lines[skip:], filed.lines[skip:])
                self.assertEqual(files(self.dir / "fifo"), files(self.dir / "file", {"FOO.BAR"}))

    def test_a_numeric_extension_is_kept_clear_of_every_piece_number(self):
        # FOO.5 split by size: a file of 3 pieces could never reach FOO.5,
        # but the count of a stream's pieces is not known until its end, so
        # every number up to -G + -M - 1 is kept clear of it.
        two = ["You cannot vorn a file with a numeric extension if that",
               "file would be overwritten by an output file."]
        for args, refused in ((["-S1000", "-Q"], True), (["-S1000", "-M4", "-Q"], False),
                              (["-S1000", "-G6", "-Q"], False), (["-W", "-N$00", "-Q"], False)):
            with self.subTest(args=args):
                for p in self.dir.iterdir():
                    p.unlink()
                writer = FifoWriter(self.dir / "FOO.5", text(20))
                got = harness.vorn(["FOO.5", *args], cwd=self.dir)
                os.close(os.open(self.dir / "FOO.5", os.O_RDONLY | os.O_NONBLOCK))
                writer.join()
                self.assertEqual(got.rc, 1 if refused else 0, got)
                self.assertEqual(got.lines == two, refused)
                self.assertEqual(len(list(self.dir.iterdir())) == 1, refused)

    def test_the_stream_panel(self):
        data = text(200)
        writer = FifoWriter(self.dir / "FOO.BAR", data)
        got = harness.vorn(["FOO.BAR", "-B10", "-S5000"], cwd=self.dir)
        writer.join()
        rows = [r[2:-1].rstrip() for r in got.lines[1:7]]
        self.assertEqual(rows, [
            "              Vornping: FOO.BAR",
            "       Input file size:    stream          First byte:        10",
            "                                            Last byte:    stream",
            "  Number of partitions:    stream",
            "        Partition size:      5000",
            ""])

    def test_ctrl_c_from_the_keyboard_stops_as_for_a_file(self):
        # The keys come from standard input, the bytes from the FIFO: the
        # Ctrl-C waiting at the start ends the run before the first piece.
        data = text(500)
        writer = FifoWriter(self.dir / "FOO.BAR", data)
        got = harness.vorn(["FOO.BAR", "-S1000"], stdin=b"\x03", cwd=self.dir)
        os.unlink(self.dir / "FOO.BAR")
        self.write("FOO.BAR", data)
        filed = harness.vorn(["FOO.BAR", "-S1000"], stdin=b"\x03", cwd=self.dir)
        writer.thread.join(timeout=0)
        self.assertEqual(got.rc, 1)
        self.assertEqual(got.rc, filed.rc)
        self.assertEqual(got.lines[PANEL_ROWS:], filed.lines[PANEL_ROWS:])
        self.assertEqual(sorted(files(self.dir)), ["FOO.BAR"])


@harness.posix_only("pipes named as /dev/stdin, FIFOs and signals")
class CtrlBreak(harness.TempDirTest):
    def test_ctrl_break_while_the_stream_waits_ends_the_run(self):
        # Two blocks and a bit, then the writer waits: the run waits in its
        # read, where the interrupt signal reaches it. The pieces of the two
        # blocks are written, the ninth holding what the second block gave it.
        proc = subprocess.Popen(harness.command(harness.VORN, ["/dev/stdin", "-S1000", "-X"]),
                                cwd=self.dir, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        try:
            proc.stdin.write(b"a" * 8292)
            proc.stdin.flush()
            deadline = time.monotonic() + 20
            while (not (self.dir / "STDIN.9").exists() or
                   (self.dir / "STDIN.9").stat().st_size < 192) and time.monotonic() < deadline:
                time.sleep(0.02)
            time.sleep(0.2)
            proc.send_signal(signal.SIGINT)
            out, _ = proc.communicate(timeout=20)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        lines = out.decode().splitlines()
        self.assertEqual(proc.returncode, 255)
        self.assertEqual(lines[PANEL_ROWS:],
                         [f"Created STDIN.{n}        1001 bytes" for n in range(1, 9)] + ["^C"])
        want = {f"STDIN.{n}": b"a" * 1000 + b"\x1a" for n in range(1, 9)}
        want["STDIN.9"] = b"a" * 192
        self.assertEqual(files(self.dir), want)


@harness.posix_only("pipes named as /dev/stdin, FIFOs and signals")
class StandardInputGivesNoKeys(harness.TempDirTest):
    """Standard input that is the input holds the split's bytes: none of them
    is read as a key or as an answer."""

    def test_a_ctrl_c_byte_in_the_input_is_data(self):
        data = b"ab\x03cd" * 1000
        for through_pipe in (True, False):
            with self.subTest(pipe=through_pipe):
                for p in self.dir.iterdir():
                    p.unlink()
                if through_pipe:
                    got = run_piped(["/dev/stdin", "-S1000", "-X", "-Z", "-Q"], data, self.dir)
                else:
                    got = harness.vorn(["/dev/stdin", "-S1000", "-X", "-Z", "-Q"], stdin=data,
                                       cwd=self.dir)
                self.assertEqual(got.rc, 0, got)
                joined = b"".join(files(self.dir)[f"STDIN.{n}"] for n in range(1, 6))
                self.assertEqual(joined, data)

    def test_the_question_of_a_missing_parameter_file_is_answered_empty(self):
        data = b"yes\r\n" + text(100)
        got = run_piped(["/dev/stdin", "-Fmissing", "-S1000000", "-Z", "-Q"], data, self.dir)
        self.assertEqual(got.rc, 0, got)
        self.assertEqual(got.lines, ["Parameter file not found--missing", "Continue?"])
        self.assertEqual(files(self.dir), {"STDIN.1": data})


@harness.posix_only("GNU time measures the peak resident size")
class Memory(harness.TempDirTest):
    def peak_kib(self, args, data_mib):
        """vorn's peak resident size (GNU time's %M), its input piped from
        head. Not this script's ru_maxrss of a child: the kernel carries the
        high-water mark across exec, so that would count Python's pages."""
        if not os.access(harness.GNU_TIME, os.X_OK):
            self.skipTest("no GNU time")
        report = self.dir / "rss"
        feed = subprocess.Popen(["head", "-c", str(data_mib << 20), "/dev/zero"],
                                stdout=subprocess.PIPE)
        rc = subprocess.run([harness.GNU_TIME, "-q", "-f", "%M", "-o", str(report), harness.VORN,
                             "/dev/stdin", *args], stdin=feed.stdout, cwd=self.dir,
                            timeout=120).returncode
        feed.stdout.close()
        feed.wait()
        self.assertEqual(rc, 0)
        kib = int(report.read_text().split()[-1])
        report.unlink()
        return kib

    def test_memory_stays_flat_whatever_the_limit_or_the_piece_size(self):
        for args in (["-S1K", "-L1G", "-Q", "-Z"],     # one piece searching on
                     ["-S1G", "-X", "-Q", "-Z"],
                     ["-W", "-Q", "-Z"]):
            with self.subTest(args=args):
                for p in self.dir.iterdir():
                    p.unlink()
                peak = self.peak_kib(args, 96)
                if not harness.sanitized():
                    self.assertLess(peak, 8 * 1024)
                # No return string in the zeros: the whole stream is one piece.
                self.assertEqual(sorted(p.name for p in self.dir.iterdir()), ["STDIN.1"])
                self.assertEqual((self.dir / "STDIN.1").stat().st_size, 96 << 20)


if __name__ == "__main__":
    harness.main()
