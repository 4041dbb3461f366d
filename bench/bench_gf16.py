#!/usr/bin/env python3
"""The multiply-add of GF(2^16), dst ^= c * src, the recovery set's hot loop: gf16_bench times
each kernel this processor runs over 64 MiB regions on one thread (bytes of src per second), and
the row holds the best kernel to its target. Built with ISA-L, its GF(2^8) ec_encode_data from
one source to one parity over the same bytes follows as a comparison, with no target."""
import os
import subprocess

import benchlib
from benchlib import Result

GF16_BENCH = os.environ.get("GF16_BENCH", str(benchlib.REPO / "build-bench" / "bench" /
                                              "gf16_bench"))
REGION_MIB = 64
PASSES = 5
TARGET_GBPS = 8.0


def measure():
    """Each kernel's figure in GB/s by name, the best kernel's name, and ISA-L's figure (None
    when the program was built without it)."""
    run = subprocess.run([GF16_BENCH, str(REGION_MIB), str(PASSES)], capture_output=True,
                         text=True, timeout=600)
    if run.returncode != 0:
        raise benchlib.CommandFailed(f"gf16_bench ended with exit code {run.returncode}: "
                                     f"{run.stderr.strip()[:500]}")
    kernels, best, isal = {}, None, None
    for line in run.stdout.splitlines():
        words = line.split()
        if words[:1] == ["kernel"] and len(words) == 3:
            kernels[words[1]] = float(words[2])
        elif words[:1] == ["best"] and len(words) == 2:
            best = words[1]
        elif words[:1] == ["isa-l-gf8"] and len(words) == 2:
            isal = float(words[1])
    if best not in kernels:
        raise benchlib.CommandFailed(f"gf16_bench named no best kernel: {run.stdout.strip()}")
    return kernels, best, isal


def rows(ctx):
    del ctx  # the regions are the program's own, in memory
    target = f"at least {TARGET_GBPS:g} GB/s per core"
    case = f"GF(2^16) multiply-add `dst ^= c * src`, {REGION_MIB} MiB regions, one thread"
    if not os.access(GF16_BENCH, os.X_OK):
        yield Result(case, "-", target, "SKIP", f"{GF16_BENCH} not built")
        return
    kernels, best, isal = measure()
    each = ", ".join(f"{name} {rate:.2f}" for name, rate in kernels.items())
    rate = kernels[best]
    yield Result(f"{case}, best kernel ({best})", f"{rate:.2f} GB/s", target,
                 "PASS" if rate >= TARGET_GBPS else "FAIL",
                 f"GB/s of src, best of {PASSES} passes for each of 4 constants: {each}")
    comparison = (f"ISA-L GF(2^8) ec_encode_data, 1 source to 1 parity, {REGION_MIB} MiB, "
                  "one thread")
    if isal is None:
        yield Result(comparison, "-", "-", "SKIP", "ISA-L not installed (libisal-dev)")
    else:
        yield Result(comparison, f"{isal:.2f} GB/s", "-", "INFO",
                     f"a comparison: {rate / isal:.2f} times its speed for vorn's {best}")


if __name__ == "__main__":
    benchlib.main(__import__(__name__))
