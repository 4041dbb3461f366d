"""Shared pieces of vorn's benchmarks: the work directory on a real disk, the inputs (made once
per run and kept between rows), timing of interleaved command pairs, peak resident memory, and
the table of results.

Every row compares two commands measured in the same run: after one untimed warm-up of each
(so the page cache holds the input), the two run alternately, A then B, then B then A, and the
row's ratio is the median of the ratios of each pair. The files a command leaves are deleted
after it ends, outside the timed part, and the disk is synced before the next command starts.

Settings from the environment:
  BENCH_SIZE_MIB  size of the big inputs in MiB (default 1024)
  BENCH_RUNS      timed runs of each command per row (default 5)
  BENCH_TMPDIR    where to make the inputs (default: VORN's build tree, else /var/tmp)
  VORN, CRLINES   the programs (default: build-bench/ of this repository)
"""
import dataclasses
import datetime
import os
import pathlib
import platform
import random
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

MIB = 1 << 20
REPO = pathlib.Path(__file__).resolve().parents[1]
VORN = os.path.abspath(os.environ.get("VORN", str(REPO / "build-bench" / "vorn")))
CRLINES = os.path.abspath(os.environ.get("CRLINES", str(REPO / "build-bench" / "crlines")))
SIZE_MIB = int(os.environ.get("BENCH_SIZE_MIB", "1024"))
RUNS = max(1, int(os.environ.get("BENCH_RUNS", "5")))
GNU_TIME = "/usr/bin/time"
ENV = dict(os.environ, LC_ALL="C")
# File systems that live in memory: a benchmark there measures no disk at all.
MEMORY_FILE_SYSTEMS = {"tmpfs", "ramfs"}
# Words shown as they are in a row's command; any other is quoted ('\n', '/^#:/', '{*}').
SHELL_SAFE = re.compile(r"[A-Za-z0-9_./:#=+-]+")
# A timed command that runs longer than this is stopped and its row fails.
DEFAULT_TIMEOUT = 600


class CommandFailed(Exception):
    """A command ended with an error or wrote something other than it should: the benchmark
    cannot stand for it, so the whole run ends with a failure."""


class TimedOut(Exception):
    """A timed command ran past its row's time limit."""

    def __init__(self, seconds):
        super().__init__(f"stopped after {seconds:.0f} s")
        self.seconds = seconds


def end_on_signals():
    """Turns SIGTERM and SIGHUP into an exception, as SIGINT already is, so that every
    `finally` (unmounting a loop device, deleting the work directory) runs on the way out."""

    def stop(signum, _frame):
        raise SystemExit(128 + signum)

    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, stop)


# ---------------------------------------------------------------- machine and work directory


def fs_type(path):
    """The name of the file system that holds path, as the mount table gives it, else as
    stat -f reports it (where ext4 shows as ext2/ext3: they share a magic number)."""
    for argv in (["findmnt", "-n", "-o", "FSTYPE", "-T", str(path)],
                 ["stat", "-f", "-c", "%T", str(path)]):
        try:
            out = subprocess.run(argv, capture_output=True, text=True).stdout.strip()
        except OSError:
            continue
        if out:
            return out.splitlines()[-1]  # the mount on top, where several are stacked
    return "unknown"


def work_root():
    """A directory on a real disk for the inputs: BENCH_TMPDIR when given, else the build tree
    next to VORN, else /var/tmp; the first that is not held in memory."""
    given = os.environ.get("BENCH_TMPDIR")
    candidates = [pathlib.Path(given)] if given else [
        pathlib.Path(VORN).parent / "bench-tmp", pathlib.Path("/var/tmp")]
    for root in candidates:
        root.mkdir(parents=True, exist_ok=True)
        if fs_type(root) not in MEMORY_FILE_SYSTEMS:
            return root
    print(f"note: {candidates[-1]} is on {fs_type(candidates[-1])}, not a disk", flush=True)
    return candidates[-1]


def cpu_model():
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown CPU"


def vorn_commit():
    """The commit of the sources the programs were built from, marked when the tree holds
    changes to them that are not committed."""
    git = ["git", "-C", str(REPO)]
    head = subprocess.run(git + ["rev-parse", "--short=12", "HEAD"], capture_output=True,
                          text=True).stdout.strip() or "unknown"
    changed = subprocess.run(git + ["status", "--porcelain", "--", "vorn", "crlines"],
                             capture_output=True, text=True).stdout.strip()
    return head + (" (with uncommitted changes)" if changed else "")


def machine_line(workdir):
    device = subprocess.run(["df", "--output=source", str(workdir)], capture_output=True,
                            text=True).stdout.split()[-1:]
    return (f"machine: {cpu_model()}, {os.cpu_count()} cores, Linux {platform.release()}, "
            f"temp dir {workdir} on {fs_type(workdir)} ({' '.join(device)}), "
            f"{datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M UTC}, "
            f"load average {os.getloadavg()[0]:.1f} at the start, "
            f"vorn {vorn_commit()}")


# The most threads that copy by default (CopyWorkers::DefaultCount).
DEFAULT_MOST_THREADS = 8


def default_threads(path):
    """The threads that copy by default for an input at path, worked out as
    CopyWorkers::DefaultCount does: one on a disk that turns (a virtio disk is never taken
    for one, whatever it says), else a core less than the machine has, from 1 to 8."""
    cores = os.cpu_count() or 1
    return 1 if on_turning_disk(path) else max(1, min(cores - 1, DEFAULT_MOST_THREADS))


def on_turning_disk(path, depth=0):
    """As the program asks it: the block device that holds path says it turns; a loop device
    turns as the device of its backing file does."""
    dev = os.stat(path).st_dev
    block = pathlib.Path(f"/sys/dev/block/{os.major(dev)}:{os.minor(dev)}")
    try:
        if "/virtio" in os.readlink(block):
            return False
    except OSError:
        return False
    try:
        backing = (block / "loop" / "backing_file").read_text().strip()
    except OSError:
        backing = ""
    if backing:
        try:
            return depth < 4 and on_turning_disk(backing, depth + 1)
        except OSError:
            return False
    for queue in ("queue/rotational", "../queue/rotational"):
        try:
            return (block / queue).read_text().strip() == "1"
        except OSError:
            continue
    return False


# ---------------------------------------------------------------- inputs


def text_block(rng, size, line_end):
    """About size bytes of text lines of 0 to 120 characters (words of small letters), each
    ending in line_end and starting with a letter, so no line begins with a marker."""
    words = ["".join(rng.choices("abcdefghijklmnopqrstuvwxyz", k=rng.randint(1, 10)))
             for _ in range(500)]
    lines, total = [], 0
    while total < size:
        line = " ".join(rng.choices(words, k=rng.randint(0, 20)))[:120].encode() + line_end
        lines.append(line)
        total += len(line)
    return b"".join(lines)


def write_repeated(path, block, size):
    """Writes exactly size bytes to path: block over and over, the last copy cut short."""
    with open(path, "wb") as f:
        left = size
        while left > 0:
            left -= f.write(block[:left])


class Inputs:
    """The benchmark's input files, each made on first use and kept for the later rows."""

    def __init__(self, root, size):
        self.root = root
        self.size = size
        self.made = {}

    def _get(self, name, make):
        if name not in self.made:
            path = self.root / name
            start = time.perf_counter()
            make(path)
            os.sync()
            print(f"   (made {name}, {path.stat().st_size / MIB:.0f} MiB, in "
                  f"{time.perf_counter() - start:.1f} s)", flush=True)
            self.made[name] = path
        return self.made[name]

    def big(self):
        """The size in CR LF text lines of varied length."""
        block = text_block(random.Random(1), 4 * MIB, b"\r\n")
        return self._get("big", lambda p: write_repeated(p, block, self.size))

    def big_times(self, times):
        """The text of big (the same lines) over times its size."""
        block = text_block(random.Random(1), 4 * MIB, b"\r\n")
        return self._get(f"big{times}x",
                         lambda p: write_repeated(p, block, times * self.size))

    def lf(self):
        """The size in text lines that end with LF alone."""
        block = text_block(random.Random(2), 4 * MIB, b"\n")
        return self._get("lf", lambda p: write_repeated(p, block, self.size))

    def marked(self, markers=1000):
        """The size in CR LF text, with markers lines beginning "#:" spread evenly through it
        (the first after the first stretch of text)."""
        return self._get("marked", lambda p: self._write_marked(p, markers))

    def _write_marked(self, path, markers):
        stretch = self.size // markers
        block = text_block(random.Random(3), max(4 * MIB, 3 * stretch), b"\r\n")
        line_starts = [0] + [m.end() for m in re.finditer(b"\r\n", block)]
        rng = random.Random(4)
        with open(path, "wb") as f:
            for n in range(markers):
                marker = b"#: marker %d\r\n" % n
                start = rng.choice(line_starts[:len(line_starts) // 2])
                cut = block.rfind(b"\r\n", start, start + stretch - len(marker))
                if cut >= 0:
                    f.write(block[start:cut + 2])
                f.write(marker)
            f.write(block[:max(0, self.size - f.tell())])

    def sparse(self, size):
        """A file of size bytes that holds no data at all (a hole the whole way)."""
        return self._get(f"sparse{size // MIB}m", lambda p: os.truncate(_touch(p), size))


def _touch(path):
    path.touch()
    return path


# ---------------------------------------------------------------- commands and timing


@dataclasses.dataclass
class Cmd:
    """One command of a row: its arguments, the directory it runs in, what its standard input
    and output are ("null", "pipe" for a pipe held open with nothing written, or a path), and
    the names in cwd that belong to the benchmark (every other file there is the command's
    output and is deleted after each run; directories are kept but emptied)."""
    argv: list
    cwd: pathlib.Path
    stdin: object = "null"
    stdout: object = "null"
    keep: tuple = ()
    timeout: float = DEFAULT_TIMEOUT

    def text(self):
        words = [pathlib.Path(a).name if a in (VORN, CRLINES) else a for a in self.argv]
        shown = " ".join(w if SHELL_SAFE.fullmatch(w) else repr(w) for w in words)
        if isinstance(self.stdin, pathlib.Path):
            shown += f" < {self.stdin.name}"
        elif self.stdin == "pipe":
            shown += " < (open pipe)"
        if isinstance(self.stdout, pathlib.Path):
            shown += f" > {self.stdout.name}"
        return shown


def _stream(where, mode):
    """The stream a command reads or writes: "null", "pipe" (held open) or a file."""
    if where == "null":
        return open(os.devnull, mode)
    if where == "pipe":
        return subprocess.PIPE
    return open(where, mode)


def warm(cmd):
    """Reads the command's input files through once, outside the timing, so that every run
    starts with them in the page cache: a machine that pages out memory it finds cold (as
    this one's kernel may) would otherwise time a read from the disk now and then."""
    chunk = bytearray(16 * MIB)
    for name in cmd.keep:
        path = cmd.cwd / name
        if path.is_file():
            with open(path, "rb", buffering=0) as f:
                while f.readinto(chunk):
                    pass


def run_once(cmd, prefix=()):
    """Runs cmd once; its wall-clock time in seconds. Raises CommandFailed when it fails and
    TimedOut when it runs past its limit (it is then killed)."""
    warm(cmd)
    stdin, stdout = _stream(cmd.stdin, "rb"), _stream(cmd.stdout, "wb")
    try:
        start = time.perf_counter()
        proc = subprocess.Popen([*prefix, *cmd.argv], cwd=cmd.cwd, stdin=stdin, stdout=stdout,
                                stderr=subprocess.PIPE, env=ENV)
        try:
            _, err = proc.communicate(timeout=cmd.timeout) if cmd.stdin != "pipe" else (
                None, _wait_keeping_pipe(proc, cmd.timeout))
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            raise TimedOut(time.perf_counter() - start)
        elapsed = time.perf_counter() - start
    finally:
        for stream in (stdin, stdout):
            if stream not in (subprocess.PIPE, None):
                stream.close()
    if proc.returncode != 0:
        raise CommandFailed(f"{cmd.text()} ended with exit code {proc.returncode}: "
                            f"{err.decode(errors='replace').strip()[:500]}")
    return elapsed, err


def _wait_keeping_pipe(proc, timeout):
    """Waits for proc while its standard input stays an open pipe with nothing in it; the pipe
    closes only after the program has ended. The end is seen when its standard error closes:
    a wait with a timeout would poll, and add up to 50 ms to the run's time."""
    expired = threading.Event()

    def stop():
        expired.set()
        proc.kill()

    timer = threading.Timer(timeout, stop) if timeout else None
    try:
        if timer:
            timer.start()
        err = proc.stderr.read()
        proc.wait()
    finally:
        if timer:
            timer.cancel()
        proc.stdin.close()
    if expired.is_set():
        raise subprocess.TimeoutExpired(proc.args, timeout)
    return err


def clean(cmd):
    """Deletes what cmd left in its directory (outside any timing), then syncs the disk so
    that the next run does not pay for this one's writes."""
    for entry in os.scandir(cmd.cwd):
        if entry.is_dir(follow_symlinks=False):
            # A directory stays (a kept one is an existing output
            # directory), but not the pieces a run wrote into it.
            for inner in os.scandir(entry.path):
                os.unlink(inner.path)
        elif entry.name not in cmd.keep:
            os.unlink(entry.path)
    os.sync()


def timed(cmd):
    seconds, _ = run_once(cmd)
    return seconds


def measure_pair(a, b, runs=RUNS, check=None):
    """Times a and b alternately, runs times each after a warm-up of each; check(), when
    given, looks at the warm-up's output before it is deleted. The median of the pair ratios
    a/b and the median time of each."""
    timed(a)
    if check:
        check()
    clean(a)
    timed(b)
    clean(b)
    times_a, times_b = [], []
    for n in range(runs):
        for cmd, times in ((a, times_a), (b, times_b)) if n % 2 == 0 else (
                (b, times_b), (a, times_a)):
            times.append(timed(cmd))
            clean(cmd)
    ratios = [x / y for x, y in zip(times_a, times_b)]
    return statistics.median(ratios), statistics.median(times_a), statistics.median(times_b)


def peak_rss_kib(cmd):
    """Peak resident memory of cmd in KiB, as GNU time reports it (%M). Not wait4's
    ru_maxrss of a child of this script: the kernel carries the high-water mark across exec,
    so it counts the forked Python interpreter's pages (20 MiB for a 1.3 MiB crlines)."""
    with tempfile.NamedTemporaryFile("r", prefix="bench-time-") as report:
        run_once(cmd, prefix=(GNU_TIME, "-q", "-f", "%M", "-o", report.name))
        return int(report.read().split()[-1])


def have_gnu_time():
    return os.access(GNU_TIME, os.X_OK)


# ---------------------------------------------------------------- pieces


def count_pieces(directory, stem):
    """The number of files stem.N in directory and their total size."""
    count = total = 0
    for entry in os.scandir(directory):
        name, _, ext = entry.name.rpartition(".")
        if name == stem and ext.isdigit():
            count += 1
            total += entry.stat().st_size
    return count, total


def expect_pieces(directory, stem, size, count=None, end_marks=False):
    """A check for measure_pair: the pieces stem.N in directory hold size bytes of input in
    all (plus one end mark each when end_marks), count of them when count is given."""

    def check():
        found, total = count_pieces(directory, stem)
        want = size + (found if end_marks else 0)
        if total != want or (count is not None and found != count):
            raise CommandFailed(f"{stem}.N in {directory}: {found} pieces, {total} bytes; "
                                f"expected {count or 'any number of'} pieces, {want} bytes")

    return check


def same_content(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            block_a, block_b = fa.read(8 * MIB), fb.read(8 * MIB)
            if block_a != block_b:
                return False
            if not block_a:
                return True


def run_dir(root, name, inputs=()):
    """A fresh directory root/name holding a hard link to each input under its own name, so a
    command run there reads the input by a short name and writes its pieces beside it (vorn
    spells a new piece's name in capitals: big gives BIG.1, BIG.2, ...)."""
    directory = root / name
    if directory.exists():
        shutil.rmtree(directory)
    directory.mkdir()
    for path in inputs:
        os.link(path, directory / path.name)
    return directory


# ---------------------------------------------------------------- results


@dataclasses.dataclass
class Result:
    case: str
    measured: str
    target: str
    verdict: str  # PASS, FAIL, SKIP, ERROR, or INFO (a figure for comparison, no target)
    detail: str = ""


def ratio_result(case, limit, a, b, runs=RUNS, check=None):
    """A row whose target is a ratio a/b of at most limit; a timed-out a fails it, and a
    command that fails or writes the wrong pieces makes it an ERROR row."""
    target = f"at most {limit}"
    try:
        ratio, time_a, time_b = measure_pair(a, b, runs, check)
    except CommandFailed as fault:
        clean(a)
        clean(b)
        return Result(case, "-", target, "ERROR", str(fault))
    except TimedOut as stop:
        clean(a)
        time_b = timed(b)
        clean(b)
        return Result(case, f"> {stop.seconds / time_b:.1f}", target, "FAIL",
                      f"A stopped after {stop.seconds:.0f} s; B {time_b:.3f} s")
    return Result(case, f"{ratio:.3f}", target, "PASS" if ratio <= limit else "FAIL",
                  f"A {time_a:.3f} s, B {time_b:.3f} s (medians of {runs})")


@dataclasses.dataclass
class Context:
    """What the rows share in one benchmark run."""
    root: pathlib.Path
    inputs: Inputs
    size: int = SIZE_MIB * MIB
    runs: int = RUNS


def table(results):
    lines = ["| case | measured | target | result | detail |", "|---|---|---|---|---|"]
    for r in results:
        lines.append(f"| {r.case} | {r.measured} | {r.target} | {r.verdict} | {r.detail} |")
    return "\n".join(lines)


def run_rows(modules, save_dir=None):
    """Runs the rows of each module (a function rows(ctx) yielding Results) in a fresh work
    directory; prints one table at the end and, with save_dir, saves it there in a dated file.
    Exit code 1 when a command failed outright, otherwise 0, whatever the targets say."""
    end_on_signals()
    root = pathlib.Path(tempfile.mkdtemp(prefix="vorn-bench-", dir=work_root()))
    machine = machine_line(root)
    print(machine, flush=True)
    results, failed = [], False
    try:
        ctx = Context(root, Inputs(root, SIZE_MIB * MIB))
        for module in modules:
            try:
                for result in module.rows(ctx):
                    print(f"   {result.verdict}: {result.case}: {result.measured} "
                          f"({result.target}) {result.detail}", flush=True)
                    results.append(result)
                    failed = failed or result.verdict == "ERROR"
            except CommandFailed as fault:
                print(f"   ERROR: {fault}", flush=True)
                results.append(Result(module.__name__, "-", "-", "ERROR", str(fault)))
                failed = True
    finally:
        shutil.rmtree(root, ignore_errors=True)
    report = summary(machine, results)
    print("\n" + report, flush=True)
    if save_dir:
        save_dir.mkdir(parents=True, exist_ok=True)
        stamp = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H%M%SZ")
        path = save_dir / f"{stamp}.md"
        path.write_text(report + "\n")
        print(f"saved {path}")
    return 1 if failed else 0


METHOD = (f"Each ratio is A's time over B's in one pair of runs, the median of {RUNS} pairs that "
          "alternate which goes first, after one untimed run of each (the input then in the page "
          "cache); what a run wrote is deleted and the disk synced after it, outside the timing.")


def summary(machine, results):
    missed = [r.case for r in results if r.verdict in ("FAIL", "ERROR")]
    skipped = [r.case for r in results if r.verdict == "SKIP"]
    lines = [f"# vorn benchmarks, {SIZE_MIB} MiB inputs, {RUNS} timed runs per command", "",
             machine, "", METHOD, "", table(results), ""]
    lines.append("missed: " + ("; ".join(missed) if missed else "none"))
    if skipped:
        lines.append("skipped: " + "; ".join(skipped))
    return "\n".join(lines)


def main(module):
    """Runs one bench_*.py module on its own (its rows only, nothing saved)."""
    sys.exit(run_rows([module]))
