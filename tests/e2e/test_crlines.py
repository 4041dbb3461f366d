"""End-to-end tests of crlines: bytes in from standard input or named files, bytes out on
standard output."""
import array
import fcntl
import os
import pty
import random
import resource
import select
import subprocess
import termios
import threading
import time
import tty

from harness import CRLINES, HOST, TempDirTest, command, main, posix_only, run

LF, CR, CTRL_Z = 10, 13, 26
CHUNK = 255


def error_text(text):
    """Standard error as crlines writes it: text, so on Windows each line ends in CR LF."""
    return text.replace(b"\n", b"\r\n") if HOST == "windows" else text


NO_OUTPUT_MESSAGE = error_text(b"Couldn't open output: Bad file number\n")
USAGE_LINE = error_text(b"Usage: crlines [FILE]...  (crlines --help tells more)\n")
# The system's own words for a name that is not there (on Windows, a missing file and an empty
# name are told apart; the words are wine's, Windows words them at more length), and crlines'
# own for a directory.
NO_FILE = b"File not found." if HOST == "windows" else b"No such file or directory"
NO_PATH = b"Path not found." if HOST == "windows" else b"No such file or directory"


def translated_input(raw):
    """The input as the program reads it: CR LF is one LF, a lone CR stays, Ctrl-Z ends it."""
    text = bytearray()
    i = 0
    while i < len(raw) and raw[i] != CTRL_Z:
        if raw[i] == CR and i + 1 < len(raw) and raw[i + 1] == LF:
            text.append(LF)
            i += 2
        else:
            text.append(raw[i])
            i += 1
    return bytes(text)


def reference_output(raw):
    """Chunks of at most 255 bytes, each ending at an LF or at its 255th byte; a chunk that ends
    in LF has it replaced by CR. NUL bytes are copied like any other byte."""
    text = translated_input(raw)
    out = bytearray()
    start = 0
    while start < len(text):
        lf = text.find(b"\n", start, start + CHUNK)
        end = lf + 1 if lf >= 0 else min(start + CHUNK, len(text))
        chunk = text[start:end]
        if chunk.endswith(b"\n"):
            chunk = chunk[:-1] + b"\r"
        out += chunk
        start = end
    return bytes(out)


# (name, input, expected output)
EDGE_CASES = [
    ("empty input", b"", b""),
    ("CR LF lines, then Ctrl-Z and more", b"one\r\ntwo\r\n\x1amore\r\nbytes", b"one\rtwo\r"),
    ("lone LF lines", b"one\ntwo\n", b"one\rtwo\r"),
    ("CR inside a line", b"a\rb\r\n", b"a\rb\r"),
    ("last line without line end", b"one\r\nlast", b"one\rlast"),
    ("600-byte line", b"x" * 600 + b"\r\n", b"x" * 600 + b"\r"),
    ("255-byte line", b"y" * 255 + b"\n", b"y" * 255 + b"\r"),
    ("254-byte line ending in CR LF", b"y" * 254 + b"\r\n", b"y" * 254 + b"\r"),
    ("empty line", b"\r\n", b"\r"),
    ("empty lone-LF lines", b"\n\n", b"\r\r"),
    ("LF then CR", b"\n\r", b"\r\r"),
    ("CR at the very end", b"a\r", b"a\r"),
    ("CR CR LF", b"a\r\r\n", b"a\r\r"),
    ("CR CR LF LF", b"\r\r\n\n", b"\r\r\r"),
    ("CR, Ctrl-Z, LF", b"a\r\x1a\n", b"a\r"),
    ("Ctrl-Z first", b"\x1aabc\r\n", b""),
    ("Ctrl-Z mid-line", b"ab\x1acd", b"ab"),
    # NUL bytes are kept together with the rest of their line.
    ("NUL mid-line", b"ab\x00cd\r\nef\n", b"ab\x00cd\ref\r"),
    ("line starting with NUL", b"\x00rest\r\n", b"\x00rest\r"),
    ("NUL alone on a line", b"\x00\n", b"\x00\r"),
    ("NUL on a chunk border", b"x" * 254 + b"\x00" + b"y" * 10 + b"\n",
     b"x" * 254 + b"\x00" + b"y" * 10 + b"\r"),
    ("NULs only", b"\x00" * 300, b"\x00" * 300),
]


def run_with_stdin_file(path, args=()):
    with open(path, "rb") as f:
        proc = subprocess.run(command(CRLINES, args), stdin=f, capture_output=True, timeout=60)
    return proc


def pipe_fill(fd):
    """Bytes written to the pipe fd and not read yet."""
    count = array.array("i", [0])
    fcntl.ioctl(fd, termios.FIONREAD, count)
    return count[0]


def read_with_timeout(fd, count, timeout=10):
    """Reads count bytes from fd, or what arrived before the timeout or the end."""
    got = b""
    give_up = time.monotonic() + timeout
    while len(got) < count:
        ready, _, _ = select.select([fd], [], [], max(0, give_up - time.monotonic()))
        more = os.read(fd, count - len(got)) if ready else b""
        if not more:
            break
        got += more
    return got


def feed_in_pieces(pieces, deadline=30):
    """Runs crlines with each piece written separately into its input pipe. Before the next
    piece is written the pipe is empty, so no read of the program spans two pieces."""
    proc = subprocess.Popen(command(CRLINES), stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    collected = []
    reader = threading.Thread(target=lambda: collected.append(proc.stdout.read()))
    reader.start()
    fd = proc.stdin.fileno()
    give_up = time.monotonic() + deadline
    try:
        for piece in pieces:
            view = memoryview(piece)
            while view:
                view = view[os.write(fd, view):]
            while pipe_fill(fd) and proc.poll() is None:
                if time.monotonic() > give_up:
                    raise AssertionError("crlines stopped reading its input")
                time.sleep(0.0002)
    except BrokenPipeError:
        pass  # The program stops reading at a Ctrl-Z.
    finally:
        proc.stdin.close()
        reader.join(deadline)
        proc.stdout.close()
        proc.wait(deadline)
    return proc.returncode, collected[0]


def random_text(rng, size):
    """Lines of letters and high bytes, with CR, LF, CR LF and NUL mixed in, no Ctrl-Z."""
    parts = []
    total = 0
    pieces = [b"\r\n", b"\n", b"\r", b"\x00", b"\r\r\n", b"\n\r", b"\x00\r\n"]
    while total < size:
        roll = rng.random()
        if roll < 0.55:
            part = bytes(rng.choice(b"abcdefgh \t\x80\xff") for _ in range(rng.randint(0, 80)))
        elif roll < 0.58:
            part = b"z" * rng.randint(200, 2000)
        else:
            part = rng.choice(pieces)
        parts.append(part)
        total += len(part)
    return bytearray(b"".join(parts)[:size])


class EdgeCases(TempDirTest):
    def test_model_agrees_with_the_table(self):
        for name, data, expected in EDGE_CASES:
            with self.subTest(name):
                self.assertEqual(reference_output(data), expected)

    def test_table_through_a_pipe(self):
        for name, data, expected in EDGE_CASES:
            with self.subTest(name):
                result = run(CRLINES, [], data)
                self.assertEqual((result.rc, result.out, result.err), (0, expected, b""))

    def test_table_from_a_file(self):
        for index, (name, data, expected) in enumerate(EDGE_CASES):
            with self.subTest(name):
                proc = run_with_stdin_file(self.write(f"case{index}", data))
                self.assertEqual((proc.returncode, proc.stdout, proc.stderr), (0, expected, b""))

    def test_every_byte_value(self):
        body = bytes(b for b in range(256) if b != CTRL_Z) * 3
        result = run(CRLINES, [], body + b"\x1a" + bytes(range(256)))
        # No CR is followed by LF in body, so only the LFs change.
        self.assertEqual((result.rc, result.out), (0, body.replace(b"\n", b"\r")))


class LargeAndRandomInput(TempDirTest):
    def test_random_file_with_pairs_across_block_borders(self):
        rng = random.Random(20240607)
        data = random_text(rng, 3 << 20)
        # A CR LF pair straddles every 4 KiB border, whatever block size the program reads.
        for border in range(4096, len(data) - 1, 4096):
            data[border - 1:border + 1] = b"\r\n"
        tail = random_text(rng, 64 << 10)
        data += b"\x1a" + tail + b"\x1a" + tail
        expected = reference_output(bytes(data))
        proc = run_with_stdin_file(self.write("random", bytes(data)))
        self.assertEqual(proc.returncode, 0)
        self.assertEqual(len(proc.stdout), len(expected))
        self.assertTrue(proc.stdout == expected, "output differs from the reference model")

    def test_random_pipe_with_pairs_split_between_reads(self):
        rng = random.Random(7)
        text = bytes(random_text(rng, 2 << 20))
        data = text + b"\x1a" + bytes(random_text(rng, 4096))
        pair_ends = [i + 1 for i in range(len(text) - 1) if text[i] == CR and text[i + 1] == LF]
        cuts = sorted(rng.sample(pair_ends, 400))
        pieces = [data[a:b] for a, b in zip([0, *cuts], [*cuts, len(data)])]
        self.assertTrue(all(piece.endswith(b"\r") for piece in pieces[:-1]))
        rc, out = feed_in_pieces(pieces)
        self.assertEqual(rc, 0)
        self.assertTrue(out == reference_output(data), "output differs from the reference model")

    def test_many_short_inputs_of_line_end_bytes(self):
        rng = random.Random(99)
        for case in range(150):
            data = bytes(rng.choice(b"a\r\n\x00\r\n\x1a") for _ in range(rng.randint(0, 600)))
            with self.subTest(case=case):
                result = run(CRLINES, [], data)
                self.assertEqual((result.rc, result.out), (0, reference_output(data)))

    def test_megabytes_without_a_line_end(self):
        rng = random.Random(3)
        line = bytes(rng.choice(b"abc\x00\xfe ") for _ in range(6 << 20))
        path = self.write("long", line)
        proc = run_with_stdin_file(path)
        self.assertEqual(proc.returncode, 0)
        self.assertTrue(proc.stdout == line, "a line without line end was not copied unchanged")
        result = run(CRLINES, [], line + b"\r\n")
        self.assertEqual(result.rc, 0)
        self.assertTrue(result.out == line + b"\r", "a long line lost bytes or its line end")


class Streams(TempDirTest):
    def test_standard_output_closed(self):
        path = self.write("input", b"one\r\ntwo\r\n")
        with open(path, "rb") as f:
            proc = subprocess.run(command(CRLINES), stdin=f, stderr=subprocess.PIPE,
                                  preexec_fn=lambda: os.close(1), timeout=30)
            consumed = os.lseek(f.fileno(), 0, os.SEEK_CUR)
        self.assertEqual((proc.returncode, proc.stderr), (1, NO_OUTPUT_MESSAGE))
        self.assertEqual(consumed, 0, "the input was read although the output is closed")

    @posix_only("a directory as standard input")
    def test_a_directory_as_input_is_the_end_of_input(self):
        directory = os.open(self.dir, os.O_RDONLY)
        try:
            proc = subprocess.run(command(CRLINES), stdin=directory, capture_output=True,
                                  timeout=30)
            self.assertEqual((proc.returncode, proc.stdout, proc.stderr), (0, b"", b""))
        finally:
            os.close(directory)

    def test_closed_input_is_the_end_of_input(self):
        proc = subprocess.run(command(CRLINES), capture_output=True, timeout=30,
                              preexec_fn=lambda: os.close(0))
        self.assertEqual((proc.returncode, proc.stdout, proc.stderr), (0, b"", b""))

    @posix_only("/dev/full and a file size limit")
    def test_failed_writes_are_reported(self):
        data = b"line\r\n" * 100000
        limit = 10000

        def file_size_limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        cases = [("/dev/full", "/dev/full", {}, b"No space left on device", 0),
                 ("a file size limit", self.dir / "out", {"preexec_fn": file_size_limit},
                  b"File too large", limit)]
        for name, target, how, reason, kept in cases:
            with self.subTest(name), open(target, "wb") as out:
                proc = subprocess.run(command(CRLINES), input=data, stdout=out,
                                      stderr=subprocess.PIPE, timeout=30, **how)
                self.assertEqual((proc.returncode, proc.stderr),
                                 (1, b"Couldn't write output: " + reason + b"\n"))
        # What was written before the failure is the start of the output.
        self.assertEqual((self.dir / "out").read_bytes(), (b"line\r" * 100000)[:kept])

    @posix_only("/dev/full")
    def test_failed_write_of_help_and_version(self):
        for args in (["--help"], ["--version"]):
            with self.subTest(args=args), open("/dev/full", "wb") as full:
                proc = subprocess.run(command(CRLINES, args), stdout=full, stderr=subprocess.PIPE,
                                      timeout=30)
                self.assertEqual((proc.returncode, proc.stderr),
                                 (1, b"Couldn't write output: No space left on device\n"))

    def test_closed_output_pipe_ends_the_copy(self):
        big = self.write("big", b"a line of text\r\n" * (2 << 20))
        for source in ("/dev/zero", big):
            with self.subTest(source=str(source)), open(source, "rb") as stdin:
                proc = subprocess.Popen(command(CRLINES), stdin=stdin, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
                head = read_with_timeout(proc.stdout.fileno(), 10)
                proc.stdout.close()
                try:
                    rc = proc.wait(timeout=20)
                finally:
                    proc.kill()
                self.assertEqual(len(head), 10)
                self.assertEqual((rc, proc.stderr.read()), (0, b""))
                proc.stderr.close()

    @posix_only("a non-blocking descriptor")
    def test_non_blocking_input_waits_for_data(self):
        read_end, write_end = os.pipe()
        os.set_blocking(read_end, False)
        proc = subprocess.Popen(command(CRLINES), stdin=read_end, stdout=subprocess.PIPE)
        os.close(read_end)
        time.sleep(0.2)
        os.write(write_end, b"late\r\n")
        os.close(write_end)
        out, _ = proc.communicate(timeout=30)
        self.assertEqual((proc.returncode, out), (0, b"late\r"))

    @posix_only("a Unix terminal")
    def test_each_line_reaches_a_terminal_at_once(self):
        master, slave = pty.openpty()
        tty.setraw(slave)
        proc = subprocess.Popen(command(CRLINES), stdin=subprocess.PIPE, stdout=slave)
        os.close(slave)
        try:
            for line, shown in ((b"first\r\n", b"first\r"), (b"second\n", b"second\r")):
                proc.stdin.write(line)
                proc.stdin.flush()
                self.assertEqual(read_with_timeout(master, len(shown)), shown)
        finally:
            proc.stdin.close()
            proc.wait(30)
            os.close(master)
        self.assertEqual(proc.returncode, 0)


# Files for the command-line table, by name.
FILES = {
    "a": b"one\r\ntwo\n",
    "cr": b"ends in CR\r",
    "lf": b"\nstarts with LF\r\n",
    "stop": b"before\r\n\x1aafter\r\n",
    "-x": b"dash\n",
}

# (name, arguments, standard input, exit code, standard output, standard error)
COMMAND_LINES = [
    ("one file", ["a"], b"not read\n", 0, b"one\rtwo\r", b""),
    ("two files", ["a", "a"], b"", 0, b"one\rtwo\r" * 2, b""),
    ("a pair split between files", ["cr", "lf"], b"", 0,
     b"ends in CR\rstarts with LF\r", b""),
    ("- is standard input", ["a", "-", "cr"], b"in\r\n", 0, b"one\rtwo\rin\rends in CR\r", b""),
    ("- alone", ["-"], b"in\n", 0, b"in\r", b""),
    ("a Ctrl-Z ends every input", ["stop", "a", "-"], b"in\n", 0, b"before\r", b""),
    ("-- ends the options", ["--", "-x", "--help"], b"", 1, b"dash\r",
     error_text(b"Couldn't open input --help: %s\n" % NO_FILE)),
    ("a missing file among good ones", ["a", "missing", "cr"], b"", 1,
     b"one\rtwo\rends in CR\r", error_text(b"Couldn't open input missing: %s\n" % NO_FILE)),
    ("a directory", ["sub", "a"], b"", 1, b"one\rtwo\r",
     error_text(b"Couldn't open input sub: Is a directory\n")),
    ("every unopenable file reported, after a Ctrl-Z too", ["nope1", "stop", "nope2"], b"", 1,
     b"before\r", error_text(b"Couldn't open input nope1: %s\n"
                             b"Couldn't open input nope2: %s\n" % (NO_FILE, NO_FILE))),
    # Reading a process's own memory at offset 0 fails with EIO on Linux.
    ("a read error among good files", ["a", "/proc/self/mem", "cr"], b"", 1,
     b"one\rtwo\rends in CR\r", b"Couldn't read input /proc/self/mem: Input/output error\n"),
    ("an empty name", [""], b"", 1, b"", error_text(b"Couldn't open input : %s\n" % NO_PATH)),
    ("--version", ["--version"], b"", 0, b"crlines 3.0\n", b""),
    ("--version with a file", ["--version", "a"], b"", 1, b"",
     error_text(b"--version takes no other argument\n") + USAGE_LINE),
    ("--help with a file", ["a", "--help"], b"", 1, b"",
     error_text(b"--help takes no other argument\n") + USAGE_LINE),
    ("an unknown option", ["a", "-p3"], b"", 1, b"",
     error_text(b"Unknown option -p3\n") + USAGE_LINE),
]
# Rows whose case cannot be made on Windows, with the reason.
POSIX_ONLY_ROWS = {"a read error among good files": "a file whose reads fail (/proc/self/mem)"}


class CommandLine(TempDirTest):
    def setUp(self):
        super().setUp()
        for name, data in FILES.items():
            self.write(name, data)
        (self.dir / "sub").mkdir()

    def test_table(self):
        for name, args, stdin, rc, out, err in COMMAND_LINES:
            with self.subTest(name):
                if HOST != "posix" and name in POSIX_ONLY_ROWS:
                    self.skipTest(f"POSIX only: {POSIX_ONLY_ROWS[name]}")
                result = run(CRLINES, args, stdin, cwd=self.dir)
                self.assertEqual((result.rc, result.out, result.err), (rc, out, err))

    def test_help(self):
        result = run(CRLINES, ["--help"])
        self.assertEqual((result.rc, result.err), (0, b""))
        self.assertTrue(result.out.startswith(b"Usage: crlines [FILE]...\n"), result.out)
        for option in (b"--help", b"--version"):
            self.assertIn(option, result.out)

    @posix_only("under wine a standard handle inherited from a POSIX process has no file "
                "identity (no name, no volume), so it cannot be matched with the output")
    def test_input_that_is_the_output_is_refused(self):
        refusal = b"Couldn't open input %s: Input file is output file\n"
        # (name, flags of the output, arguments, input from the file, name in the message)
        cases = [("appended to, named", os.O_APPEND, ["a", "cr"], False, b"a"),
                 ("appended to, standard input", os.O_APPEND, ["cr", "-"], True, b"-"),
                 ("written from its start, named", 0, ["a"], False, b"a")]
        for name, flags, args, from_stdin, shown in cases:
            with self.subTest(name):
                self.write("a", FILES["a"])
                out = os.open(self.dir / "a", os.O_WRONLY | flags)
                stdin = os.open(self.dir / "a", os.O_RDONLY) if from_stdin else subprocess.DEVNULL
                try:
                    proc = subprocess.run(command(CRLINES, args), stdin=stdin, stdout=out,
                                          stderr=subprocess.PIPE, cwd=self.dir, timeout=30)
                finally:
                    os.close(out)
                    if from_stdin:
                        os.close(stdin)
                self.assertEqual((proc.returncode, proc.stderr), (1, refusal % shown))
                converted_cr = b"ends in CR\r" if "cr" in args else b""
                expected = FILES["a"] + converted_cr if flags else FILES["a"]
                self.assertEqual((self.dir / "a").read_bytes(), expected)

    def test_large_files_in_order(self):
        rng = random.Random(11)
        parts = [bytes(random_text(rng, size)) for size in (1 << 20, 5, 700000)]
        names = [self.write(f"part{i}", part) for i, part in enumerate(parts)]
        result = run(CRLINES, [str(name) for name in names])
        self.assertEqual(result.rc, 0)
        self.assertTrue(result.out == reference_output(b"".join(parts)),
                        "the files were not converted as one input")


if __name__ == "__main__":
    main()
