#!/usr/bin/env python3
"""The recovery set: a split with --recovery=4 against split(1) followed by par2 create over its
pieces, and against the same split with --manifest alone (the recovery data is made on the
hashing threads, behind the range's one SHA-256); --repair of 4 deleted pieces against par2
repair of the same set; and the peak resident memory of the split and the repair."""
import os
import shutil
import subprocess

import benchlib
from benchlib import VORN, Cmd, MIB, Result

PAR2 = shutil.which("par2")
PIECE = "64M"
SLICES = 4
PEER_SPLIT = (f"split -b {PIECE} big && par2 create -s{64 * MIB} -c{SLICES} -n{SLICES} -u "
              "x.par2 x??")
# The pieces the repair rows delete, spread through the set.
DELETED = ("BIG.2", "BIG.7", "BIG.11", "BIG.16")


def memory_limit_kib():
    """32 MiB, and 1 MiB for each thread a run may start (one per core at most)."""
    return (32 + (os.cpu_count() or 1)) * 1024


def split_rows(ctx, big):
    where = benchlib.run_dir(ctx.root, "recovery", [big])
    keep = (big.name,)
    base = [VORN, big.name, f"-s{PIECE}", "-x", "-z", "-q"]
    with_recovery = Cmd(base + [f"--recovery={SLICES}"], where, keep=keep)
    pieces = benchlib.expect_pieces(where, "BIG", ctx.size)

    def recovered():
        pieces()
        for n in range(SLICES):
            if not (where / f"BIG.vol{n}+1.par2").is_file():
                raise benchlib.CommandFailed(f"--recovery wrote no BIG.vol{n}+1.par2")

    yield benchlib.ratio_result(f"`{with_recovery.text()}` vs `{PEER_SPLIT}`", 0.15,
                                with_recovery, Cmd(["sh", "-c", PEER_SPLIT], where, keep=keep),
                                ctx.runs, recovered)
    with_manifest = Cmd(base + ["--manifest"], where, keep=keep)
    yield benchlib.ratio_result(f"`{with_recovery.text()}` vs `{with_manifest.text()}`", 1.3,
                                with_recovery, with_manifest, ctx.runs, recovered)
    yield memory_row(with_recovery)


def repairable(ctx, big):
    """A directory holding vorn's pieces of big with their manifest and recovery set, the
    pieces DELETED gone: both repairs write them back, and the bench deletes them again."""
    where = benchlib.run_dir(ctx.root, "repair", [big])
    subprocess.run([VORN, big.name, f"-s{PIECE}", "-x", "-z", "-q", f"--recovery={SLICES}"],
                   cwd=where, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    (where / big.name).unlink()
    for name in DELETED:
        (where / name).unlink()
    return where, tuple(sorted(os.listdir(where)))


def repair_rows(ctx, big):
    where, keep = repairable(ctx, big)
    repair = Cmd([VORN, "--repair", "BIG.sha256"], where, keep=keep)
    peer = Cmd([PAR2, "repair", "-q", "BIG.par2"], where, keep=keep)

    def repaired():
        for name in DELETED:
            if (where / name).stat().st_size != 64 * MIB:
                raise benchlib.CommandFailed(f"--repair left {name} of the wrong size")

    yield benchlib.ratio_result(f"`{repair.text()}` ({len(DELETED)} of 16 pieces deleted) vs "
                                f"`par2 repair -q BIG.par2`", 0.15, repair, peer, ctx.runs,
                                repaired)
    yield memory_row(repair)


def memory_row(cmd):
    limit = memory_limit_kib()
    target = f"at most {limit // 1024} MiB"
    case = f"peak resident memory of `{cmd.text()}`"
    if not benchlib.have_gnu_time():
        return Result(case, "-", target, "SKIP",
                      f"{benchlib.GNU_TIME} not found (Debian package time)")
    kib = benchlib.peak_rss_kib(cmd)
    benchlib.clean(cmd)
    return Result(case, f"{kib / 1024:.1f} MiB", target, "PASS" if kib <= limit else "FAIL",
                  "32 MiB and 1 MiB per core")


def rows(ctx):
    if not PAR2:
        yield Result("--recovery and --repair vs par2", "-", "-", "SKIP",
                     "par2 not found (Debian package par2)")
        return
    big = ctx.inputs.big()
    yield from split_rows(ctx, big)
    yield from repair_rows(ctx, big)


if __name__ == "__main__":
    benchlib.main(__import__(__name__))
