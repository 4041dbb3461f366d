#!/usr/bin/env python3
"""Many pieces into an output directory: 20,000 one-line pieces (-W) into an
existing directory given as -Oout, against the same run into the current
directory. The names are resolved against cached directory listings, so the
ratio should stay within 1.2; it prints the times and the ratio."""
import os
import subprocess
import sys
import tempfile
import time

VORN = os.path.abspath(os.environ.get("VORN", "build/vorn"))
PIECES = int(os.environ.get("VORN_BENCH_PIECES", "20000"))


def timed(cmd, cwd, pieces_dir):
    best = None
    for _ in range(3):
        for f in os.listdir(pieces_dir):
            if f.startswith("IN."):
                os.unlink(os.path.join(pieces_dir, f))
        start = time.perf_counter()
        subprocess.run(cmd, cwd=cwd, check=True, stdout=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    with tempfile.TemporaryDirectory(prefix="vorn-bench-") as tmp:
        with open(os.path.join(tmp, "in.txt"), "wb") as f:
            f.write(b"a line\r\n" * PIECES)
        os.mkdir(os.path.join(tmp, "out"))
        args = [VORN, "in.txt", "-w", "-z", "-q", "-m32767"]
        here = timed(args, tmp, tmp)
        there = timed(args + ["-Oout"], tmp, os.path.join(tmp, "out"))
        # Typed in another case, "OUT" is found by its listing.
        folded = timed(args + ["-OOUT"], tmp, os.path.join(tmp, "out"))
    print(f"{PIECES} pieces with -W: current directory {here:.3f} s, -Oout {there:.3f} s, "
          f"ratio {there / here:.2f}; -OOUT {folded:.3f} s, ratio {folded / here:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
