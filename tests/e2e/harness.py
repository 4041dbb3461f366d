"""Shared helpers for the end-to-end tests: run the built programs in a fresh
temporary directory, as a user would, and compare what they leave behind.

VORN_RUNNER, split into words, is put before every program the tests start
(wine's loader for the Windows programs; empty here), and VORN_HOST names the
host the programs were built for (posix, the default, or windows): a test
that only makes sense on one host carries posix_only or windows_only."""
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

VORN = os.environ.get("VORN", str(pathlib.Path(__file__).resolve().parents[2] / "build" / "vorn"))
CRLINES = os.environ.get(
    "CRLINES", str(pathlib.Path(__file__).resolve().parents[2] / "build" / "crlines"))

RUNNER = os.environ.get("VORN_RUNNER", "").split()
HOST = os.environ.get("VORN_HOST", "posix")


def command(program, args=()):
    """The command that starts program with args on this host: the runner's words first.
    The paths in it are this machine's; wine maps them to its drive Z:.

    vorn on Windows reads its command tail as typed, split at blanks and without
    quoting, and the runner builds that tail from the arguments, quoting each one
    that holds a blank or a double quote: such an argument never reaches vorn as a
    user types it, so a test (or a subTest) that passes one is skipped there."""
    if HOST == "windows" and program == VORN and any(
            char in str(arg) for arg in args for char in ' \t"'):
        raise unittest.SkipTest("POSIX only: an argument holding a blank or a double quote "
                                "reaches vorn on Windows quoted")
    return [*RUNNER, program, *args]


GNU_TIME = "/usr/bin/time"


def sanitized():
    """True when vorn was built with AddressSanitizer or ThreadSanitizer,
    which cannot start under an address-space limit and whose own memory
    makes a resident size say nothing of vorn's."""
    program = pathlib.Path(VORN).read_bytes()
    return b"__asan_init" in program or b"__tsan_init" in program


def posix_only(reason):
    """Skips a test or a class of tests unless the programs are POSIX ones."""
    return unittest.skipUnless(HOST == "posix", f"POSIX only: {reason}")


def windows_only(reason):
    """Skips a test or a class of tests unless the programs are Windows ones."""
    return unittest.skipUnless(HOST == "windows", f"Windows only: {reason}")


def numbered_lines(count):
    """Lines of numbers ending in CR LF, each of the same length."""
    return b"".join(b"%06d a line of numbers\r\n" % n for n in range(count))


def change_byte(path, at):
    """Flips one bit of the byte at `at` of the file: its length stays."""
    data = bytearray(path.read_bytes())
    data[at] ^= 0x01
    path.write_bytes(bytes(data))


def files(directory, skip=()):
    """The files of a directory, by name, with their bytes."""
    return {p.name: p.read_bytes() for p in directory.iterdir()
            if p.is_file() and p.name not in skip}


def run_piped(args, data, cwd, timeout=60):
    """vorn with `data` through a pipe on its standard input."""
    proc = subprocess.run(command(VORN, args), input=data, cwd=cwd,
                          capture_output=True, timeout=timeout)
    return Result(proc)

class Result:
    def __init__(self, proc):
        self.rc = proc.returncode
        self.out = proc.stdout
        self.err = proc.stderr

    @property
    def lines(self):
        """The transcript as text lines (UTF-8)."""
        return self.out.decode("utf-8", "replace").split("\n")[:-1]

    def __repr__(self):
        return f"Result(rc={self.rc}, out={self.out!r}, err={self.err!r})"


def run(program, args, stdin=b"", cwd=None, timeout=60):
    """Runs program with args; stdin is bytes (or None for /dev/null).

    The bytes come from a regular file, so that all of them are waiting when
    the program starts: through a pipe, a program that looks for a key before
    the bytes arrive would see none, and the result would depend on timing."""
    if stdin is None:
        proc = subprocess.run(command(program, args), stdin=subprocess.DEVNULL, cwd=cwd,
                              capture_output=True, timeout=timeout)
        return Result(proc)
    with tempfile.TemporaryFile() as keys:
        keys.write(stdin)
        keys.seek(0)
        proc = subprocess.run(command(program, args), stdin=keys, cwd=cwd, capture_output=True,
                              timeout=timeout)
    return Result(proc)


def vorn(args, stdin=b"", cwd=None, timeout=60):
    return run(VORN, args, stdin, cwd, timeout)


class TempDirTest(unittest.TestCase):
    """Each test runs in a fresh temporary directory, self.dir."""

    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="vorn-e2e-")
        self.dir = pathlib.Path(self._tmp.name)

    def tearDown(self):
        self._tmp.cleanup()

    def write(self, name, data):
        path = self.dir / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data if isinstance(data, bytes) else data.encode())
        return path

    def vorn(self, args, stdin=b"", timeout=60):
        return vorn(args, stdin, cwd=self.dir, timeout=timeout)


def main():
    unittest.main(verbosity=1)
