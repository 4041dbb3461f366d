#!/usr/bin/env python3
"""What a piece and a start cost: a sparse input whose holes stay holes in the pieces, against
split(1) writing them out; 2,000 runs on a small file, where the start-up is all there is; and
32,767 pieces of 100 bytes, where each piece's system calls are."""
import os
import random

import benchlib
from benchlib import VORN, Cmd, CommandFailed, MIB

SPARSE_SIZE = 6 << 30
SPARSE_DATA_AT = (0, 3 << 30, SPARSE_SIZE - 3 * 4096)  # 4 KiB of text at each
SMALL_SIZE = 10 * 1000
SMALL_RUNS = 2000
TINY_PIECES = 32767


def make_sparse(path):
    with open(path, "wb") as f:
        block = benchlib.text_block(random.Random(6), 4096, b"\r\n")[:4096]
        for at in SPARSE_DATA_AT:
            f.seek(at)
            f.write(block)
        f.truncate(SPARSE_SIZE)


def allocated(path):
    return os.stat(path).st_blocks * 512


def holes_kept(where, sparse):
    """A check of vorn's pieces: three, holding the input's bytes, in no more blocks than the
    input holds plus 1 MiB."""
    count = benchlib.expect_pieces(where, "SPARSE", SPARSE_SIZE, 3)

    def check():
        count()
        pieces = [where / f"SPARSE.{n}" for n in (1, 2, 3)]
        used, limit = sum(map(allocated, pieces)), allocated(sparse) + MIB
        if used > limit:
            raise CommandFailed(f"the pieces allocate {used} bytes, more than {limit}")

    return check


def rows(ctx):
    sparse = ctx.inputs._get("sparse", make_sparse)
    small = ctx.inputs._get("small", lambda p: p.write_bytes(
        benchlib.text_block(random.Random(7), SMALL_SIZE, b"\r\n")[:SMALL_SIZE]))
    tenmb = ctx.inputs._get("tenmb", lambda p: p.write_bytes(
        random.Random(8).randbytes(100 * TINY_PIECES)))
    where = benchlib.run_dir(ctx.root, "pieces", [sparse, small, tenmb])
    keep = (sparse.name, small.name, tenmb.name)

    def cmd(*argv):
        return Cmd(list(argv), where, keep=keep)

    def repeated(command):
        """command run SMALL_RUNS times by one shell; "$0" is vorn."""
        return cmd("sh", "-c", f'for i in $(seq {SMALL_RUNS}); do {command}; done', VORN)

    a, b = cmd(VORN, sparse.name, "-p3", "-x", "-z", "-q"), cmd("split", "-n", "3", sparse.name)
    yield benchlib.ratio_result(
        f"6 GiB sparse file with 12 KB of data: `{a.text()}` vs `{b.text()}`, the pieces "
        "allocating at most the input's blocks + 1 MiB", 0.1, a, b, min(ctx.runs, 3),
        holes_kept(where, sparse))
    a, b = repeated('"$0" small -p4 -q -t'), repeated("split -n l/4 small")
    yield benchlib.ratio_result(
        f"{SMALL_RUNS:,} runs of `vorn small -p4 -q -t` on a 10 KB file vs `split -n l/4 small`",
        0.9, a, b, ctx.runs, benchlib.expect_pieces(where, "SMALL", SMALL_SIZE, 4, True))
    a = cmd(VORN, tenmb.name, "-s100", "-x", "-z", "-q", f"-m{TINY_PIECES}")
    b = cmd("split", "-a", "4", "-b", "100", tenmb.name)
    yield benchlib.ratio_result(
        f"`{a.text()}` ({TINY_PIECES:,} pieces) vs `{b.text()}`", 0.2, a, b, ctx.runs,
        benchlib.expect_pieces(where, "TENMB", 100 * TINY_PIECES, TINY_PIECES))


if __name__ == "__main__":
    benchlib.main(__import__(__name__))
