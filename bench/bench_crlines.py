#!/usr/bin/env python3
"""Benchmark of crlines against tr on the same file of text lines, in the same run.

Both programs read the file on standard input and write a new file in the same temporary
directory (the output of the run before is deleted outside the timed part). Each ratio comes
from one run of both programs, in turns of order, and the median of the ratios counts. Two
inputs:

- lines ending in LF alone, against tr '\\n' '\\r': the target is a median ratio of at most
  0.25;
- lines ending in CR LF, against tr -d '\\n', which gives the same bytes there: shown only.

Both pairs must write the same bytes, which is checked. The peak resident memory of crlines for
a small and for the big file shows whether memory grows with the input. Fails when the target
is missed, when the outputs differ, or when memory grows.

CRLINES_BENCH_MB sets the size of the big files in MiB (default 1024).
"""
import os
import pathlib
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

CRLINES = os.environ.get(
    "CRLINES", str(pathlib.Path(__file__).resolve().parents[1] / "build-bench" / "crlines"))
SIZE_MB = int(os.environ.get("CRLINES_BENCH_MB", "1024"))
RUNS = 7
TARGET_RATIO = 0.25
MIB = 1 << 20
GNU_TIME = "/usr/bin/time"
# Memory counts as flat when the big file needs at most this much more than the small one.
RSS_SLACK_KB = 1024
ENV = dict(os.environ, LC_ALL="C")


def text_block(rng, size, line_end="\n"):
    """About size bytes of text lines of 0 to 120 characters, each ending in line_end."""
    words = ["".join(rng.choices("abcdefghijklmnopqrstuvwxyz", k=rng.randint(1, 10)))
             for _ in range(500)]
    lines = []
    total = 0
    while total < size:
        line = " ".join(rng.choices(words, k=rng.randint(0, 20)))[:120] + line_end
        lines.append(line)
        total += len(line)
    return "".join(lines).encode()


def write_input(path, size_mb, rng, line_end="\n"):
    block = text_block(rng, 4 * MIB, line_end)
    with open(path, "wb") as f:
        left = size_mb * MIB
        while left > 0:
            left -= f.write(block[:left])


def timed_run(command, src, dst):
    """Seconds taken by command reading src and writing dst, a new file."""
    if os.path.exists(dst):
        os.unlink(dst)
    with open(src, "rb") as stdin, open(dst, "wb") as stdout:
        start = time.perf_counter()
        subprocess.run(command, stdin=stdin, stdout=stdout, env=ENV, check=True)
        return time.perf_counter() - start


def same_content(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            block_a, block_b = fa.read(8 * MIB), fb.read(8 * MIB)
            if block_a != block_b:
                return False
            if not block_a:
                return True


def peak_rss_kb(src, dst):
    """Peak resident memory of crlines in KiB, as GNU time reports it, or None without it."""
    if not os.access(GNU_TIME, os.X_OK):
        return None
    with open(src, "rb") as stdin, open(dst, "wb") as stdout:
        proc = subprocess.run([GNU_TIME, "-f", "%M", CRLINES], stdin=stdin, stdout=stdout,
                              stderr=subprocess.PIPE, env=ENV, check=True)
    return int(proc.stderr.decode().strip().splitlines()[-1])


def compare_speed(label, big, work, peer, peer_text, target):
    """Median ratio crlines/peer over RUNS runs of both; fails above target (None: shown only)."""
    commands = {"crlines": [CRLINES], "peer": peer}
    times = {"crlines": [], "peer": []}
    ratios = []
    for run in range(RUNS):
        # Each pair runs in turns of order, so that a change in the machine's load between
        # the two runs weighs on both programs alike.
        for name in ("crlines", "peer") if run % 2 == 0 else ("peer", "crlines"):
            times[name].append(timed_run(commands[name], big, work / f"out.{name}"))
        ratios.append(times["crlines"][-1] / times["peer"][-1])
    ratio = statistics.median(ratios)
    print(f"{label}, {SIZE_MB} MiB: crlines median {statistics.median(times['crlines']):.3f} s, "
          f"{peer_text} median {statistics.median(times['peer']):.3f} s, "
          f"median ratio {ratio:.3f}" + (f" (target <= {target})" if target else " (shown only)"))
    ok = True
    if not same_content(work / "out.crlines", work / "out.peer"):
        print(f"FAIL: crlines and tr wrote different output for {label}")
        ok = False
    if target is not None and ratio > target:
        print(f"FAIL: crlines/tr ratio {ratio:.3f} above {target}")
        ok = False
    return ok


def compare_memory(small, big, work):
    small_kb = peak_rss_kb(small, work / "out.small")
    big_kb = peak_rss_kb(big, work / "out.crlines")
    if small_kb is None:
        print(f"peak RSS: not measured ({GNU_TIME} not found)")
        return True
    print(f"crlines peak RSS: {small_kb} KiB for 1 MiB, {big_kb} KiB for {SIZE_MB} MiB")
    if big_kb > small_kb + RSS_SLACK_KB:
        print("FAIL: crlines needs more memory for the bigger input")
        return False
    return True


def main():
    tr = shutil.which("tr")
    if tr is None:
        print("FAIL: tr not found, nothing to compare with")
        return 1
    rng = random.Random(1)
    with tempfile.TemporaryDirectory(prefix="crlines-bench-") as tmp:
        work = pathlib.Path(tmp)
        small, lf, crlf = work / "small.txt", work / "lf.txt", work / "crlf.txt"
        write_input(small, 1, rng)
        write_input(lf, SIZE_MB, rng)
        fast = compare_speed("LF lines", lf, work, [tr, "\n", "\r"], "tr '\\n' '\\r'",
                             TARGET_RATIO)
        lf.unlink()
        write_input(crlf, SIZE_MB, rng, "\r\n")
        shown = compare_speed("CR LF lines", crlf, work, [tr, "-d", "\n"], "tr -d '\\n'", None)
        flat = compare_memory(small, crlf, work)
    return 0 if fast and shown and flat else 1


if __name__ == "__main__":
    sys.exit(main())
