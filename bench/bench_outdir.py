#!/usr/bin/env python3
"""Many pieces into an output directory: 20,000 one-line pieces (-W) into an
existing directory given as -Oout (and as -OOUT, found in another case),
against the same run into the current directory. The output directory is
resolved once per run, so the ratio should stay within 1.2. The three kinds
of run take turns, VORN_BENCH_RUNS rounds (default 5), and the best time of
each kind is compared, so that a busy machine disturbs them alike."""
import os
import subprocess
import sys
import tempfile
import time

VORN = os.path.abspath(os.environ.get("VORN", "build/vorn"))
PIECES = int(os.environ.get("VORN_BENCH_PIECES", "20000"))
RUNS = int(os.environ.get("VORN_BENCH_RUNS", "5"))


def timed(cmd, cwd, pieces_dir):
    for f in os.listdir(pieces_dir):
        if f.startswith("IN."):
            os.unlink(os.path.join(pieces_dir, f))
    start = time.perf_counter()
    subprocess.run(cmd, cwd=cwd, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    with tempfile.TemporaryDirectory(prefix="vorn-bench-") as tmp:
        with open(os.path.join(tmp, "in.txt"), "wb") as f:
            f.write(b"a line\r\n" * PIECES)
        out = os.path.join(tmp, "out")
        os.mkdir(out)
        args = [VORN, "in.txt", "-w", "-z", "-q", "-m32767"]
        kinds = {"here": (args, tmp), "-Oout": (args + ["-Oout"], out),
                 "-OOUT": (args + ["-OOUT"], out)}
        best = {}
        for _ in range(RUNS):
            for kind, (cmd, pieces_dir) in kinds.items():
                t = timed(cmd, tmp, pieces_dir)
                best[kind] = min(best.get(kind, t), t)
    here = best["here"]
    print(f"{PIECES} pieces with -W, best of {RUNS}: current directory {here:.3f} s, "
          f"-Oout {best['-Oout']:.3f} s (ratio {best['-Oout'] / here:.2f}), "
          f"-OOUT {best['-OOUT']:.3f} s (ratio {best['-OOUT'] / here:.2f})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
