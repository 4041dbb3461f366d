#!/usr/bin/env python3
"""Benchmark of crlines against tr '\\n' '\\r' on the same file of text lines, in the same run.

Both programs read the file on standard input and write a file in the same temporary
directory; the best of three runs of each is compared. The input ends its lines with LF alone,
so both produce the same bytes, which is checked. The peak resident memory of crlines for a
small and for the big file shows whether memory grows with the input. Fails when crlines is
slower than tr, when the outputs differ, or when memory grows.

CRLINES_BENCH_MB sets the size of the big file in MiB (default 1024).
"""
import os
import pathlib
import random
import shutil
import subprocess
import sys
import tempfile
import time

CRLINES = os.environ.get(
    "CRLINES", str(pathlib.Path(__file__).resolve().parents[1] / "build-bench" / "crlines"))
SIZE_MB = int(os.environ.get("CRLINES_BENCH_MB", "1024"))
RUNS = 3
MIB = 1 << 20
GNU_TIME = "/usr/bin/time"
# Memory counts as flat when the big file needs at most this much more than the small one.
RSS_SLACK_KB = 1024
ENV = dict(os.environ, LC_ALL="C")


def text_block(rng, size):
    """About size bytes of text lines of 0 to 120 characters, each ending in LF."""
    words = ["".join(rng.choices("abcdefghijklmnopqrstuvwxyz", k=rng.randint(1, 10)))
             for _ in range(500)]
    lines = []
    total = 0
    while total < size:
        line = " ".join(rng.choices(words, k=rng.randint(0, 20)))[:120] + "\n"
        lines.append(line)
        total += len(line)
    return "".join(lines).encode()


def write_input(path, size_mb, rng):
    block = text_block(rng, 4 * MIB)
    with open(path, "wb") as f:
        left = size_mb * MIB
        while left > 0:
            left -= f.write(block[:left])


def timed_run(command, src, dst):
    """Seconds taken by command reading src and writing dst (emptied beforehand)."""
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


def compare_speed(big, work, tr):
    best = {"crlines": float("inf"), "tr": float("inf")}
    commands = {"crlines": [CRLINES], "tr": [tr, "\n", "\r"]}
    for _ in range(RUNS):
        for name, command in commands.items():
            best[name] = min(best[name], timed_run(command, big, work / f"out.{name}"))
    ratio = best["crlines"] / best["tr"]
    print(f"crlines < {SIZE_MB} MiB: best {best['crlines']:.3f} s")
    print(f"tr '\\n' '\\r' < {SIZE_MB} MiB: best {best['tr']:.3f} s")
    print(f"ratio crlines/tr: {ratio:.3f}")
    ok = True
    if not same_content(work / "out.crlines", work / "out.tr"):
        print("FAIL: crlines and tr wrote different output")
        ok = False
    if ratio > 1.0:
        print("FAIL: crlines is slower than tr")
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
        small, big = work / "small.txt", work / "big.txt"
        write_input(small, 1, rng)
        write_input(big, SIZE_MB, rng)
        fast = compare_speed(big, work, tr)
        flat = compare_memory(small, big, work)
    return 0 if fast and flat else 1


if __name__ == "__main__":
    sys.exit(main())
