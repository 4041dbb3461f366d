#!/usr/bin/env python3
"""Split throughput: vorn cutting a file into exact pieces, against the
system's split(1) doing the same cut, measured side by side in one run.

Size in MiB from VORN_BENCH_MB (default 512). Prints the times and the ratio
vorn/split; informative only (vorn moves data in 4096-byte blocks by design)."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

VORN = os.path.abspath(os.environ.get("VORN", "build/vorn"))
MB = int(os.environ.get("VORN_BENCH_MB", "512"))
PIECE = 8 * 1024 * 1024


def best_of(runs, cmd, cwd):
    best = None
    for _ in range(runs):
        for f in os.listdir(cwd):
            if f != "INPUT.DAT":
                os.unlink(os.path.join(cwd, f))
        start = time.perf_counter()
        subprocess.run(cmd, cwd=cwd, check=True, stdout=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    if not shutil.which("split"):
        print("split(1) not found; skipped")
        return 0
    with tempfile.TemporaryDirectory(prefix="vorn-bench-") as tmp:
        block = os.urandom(1024 * 1024)
        with open(os.path.join(tmp, "INPUT.DAT"), "wb") as f:
            for _ in range(MB):
                f.write(block)
        vorn = best_of(3, [VORN, "INPUT.DAT", f"-s{PIECE}", "-x", "-z", "-q", "-m1000"], tmp)
        peer = best_of(3, ["split", "-b", str(PIECE), "INPUT.DAT", "piece."], tmp)
    print(f"{MB} MiB into {PIECE // (1024 * 1024)} MiB pieces: vorn {vorn:.3f} s, "
          f"split {peer:.3f} s, ratio vorn/split {vorn / peer:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
