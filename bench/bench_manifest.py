#!/usr/bin/env python3
"""The manifest: a split with --manifest against split(1) followed by sha256sum, against the
same split without it, and against one SHA-256 of its input (the floor of a run that hashes every
byte); --join against sha256sum -c followed by cat, and against one SHA-256 of the range it
rebuilds; and the peak resident memory of both."""
import shutil
import subprocess

import benchlib
from benchlib import VORN, Cmd, MIB, Result

MEMORY_LIMIT_KIB = 16 * 1024
PEER_SPLIT = "split -n l/4 big && sha256sum x?? > sums"
PEER_JOIN = "sha256sum --quiet -c sums && cat xaa xab xac xad > big"
OPENSSL = shutil.which("openssl")


def joinable(ctx, big):
    """A directory holding the four pieces of big with their manifest, and split(1)'s four
    pieces with sha256sum's list, but not big itself: both joins write big there."""
    where = benchlib.run_dir(ctx.root, "join", [big])
    for argv in ([VORN, "big", "-p4", "-q", "--manifest"], ["sh", "-c", PEER_SPLIT]):
        subprocess.run(argv, cwd=where, check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL)
    (where / "big").unlink()
    return where, ("BIG.1", "BIG.2", "BIG.3", "BIG.4", "BIG.sha256", "xaa", "xab", "xac", "xad",
                   "sums")


def rows(ctx):
    big = ctx.inputs.big()
    where = benchlib.run_dir(ctx.root, "manifest", [big])
    keep = (big.name,)
    with_manifest = Cmd([VORN, big.name, "-p4", "-q", "--manifest"], where, keep=keep)
    pieces = benchlib.expect_pieces(where, "BIG", ctx.size, 4, True)
    pairs = [
        (0.35, with_manifest, Cmd(["sh", "-c", PEER_SPLIT], where, keep=keep)),
        (1.6, with_manifest, Cmd([VORN, big.name, "-p4", "-q"], where, keep=keep)),
    ]
    # One SHA-256 of the input, as a program built for nothing else makes it.
    digest = Cmd(["openssl", "dgst", "-sha256", big.name], where, keep=keep) if OPENSSL else None
    if digest:
        pairs.append((1.05, with_manifest, digest))
    for limit, a, b in pairs:
        yield benchlib.ratio_result(f"`{a.text()}` vs `{b.text()}`", limit, a, b, ctx.runs,
                                    pieces)
    join_dir, join_keep = joinable(ctx, big)
    join = Cmd([VORN, "--join", "BIG.sha256"], join_dir, keep=join_keep)

    def joined():
        if (join_dir / "big").stat().st_size != ctx.size:
            raise benchlib.CommandFailed("--join wrote a file of the wrong size")

    yield benchlib.ratio_result(f"`{join.text()}` vs `{PEER_JOIN}`", 0.35, join,
                                Cmd(["sh", "-c", PEER_JOIN], join_dir, keep=join_keep),
                                ctx.runs, joined)
    if digest:
        # The join hashes every byte it writes, the range's digest among them: that one
        # SHA-256 of the range, on one thread, is the least it can take.
        yield benchlib.ratio_result(f"`{join.text()}` vs `openssl dgst -sha256 big`", 1.15,
                                    join, digest, ctx.runs, joined)
    else:
        yield Result("--manifest and --join vs one SHA-256", "-", "-", "SKIP",
                     "openssl not found (Debian package openssl)")
    target = f"at most {MEMORY_LIMIT_KIB // 1024} MiB"
    if not benchlib.have_gnu_time():
        yield Result("peak resident memory of --manifest and --join", "-", target, "SKIP",
                     f"{benchlib.GNU_TIME} not found (Debian package time)")
        return
    for cmd in (with_manifest, join):
        kib = benchlib.peak_rss_kib(cmd)
        benchlib.clean(cmd)
        yield Result(f"peak resident memory of `{cmd.text()}` ({ctx.size / MIB:.0f} MiB range)",
                     f"{kib / 1024:.1f} MiB", target,
                     "PASS" if kib <= MEMORY_LIMIT_KIB else "FAIL")


if __name__ == "__main__":
    benchlib.main(__import__(__name__))
