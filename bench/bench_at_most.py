#!/usr/bin/env python3
"""Pieces of at most a size (--at-most): vorn cutting the file of LF lines into pieces of at
most 64 MiB each, cut after a line feed, against split(1) -C making the same cut."""
import os

import benchlib
from benchlib import VORN, Cmd, MIB

PIECE = 64 * MIB


def expect_capped_pieces(where, stem, size, count):
    """The pieces hold the whole input, none more than the cap, each but the last ending with a
    line feed, and there are at least as many as the cap requires."""

    def check():
        found, total = benchlib.count_pieces(where, stem)
        sizes = [os.path.getsize(where / f"{stem}.{n}") for n in range(1, found + 1)]
        if total != size or found < count or max(sizes) > PIECE:
            raise benchlib.CommandFailed(f"{stem}.N in {where}: {found} pieces, {total} bytes, "
                                         f"the largest {max(sizes)}; expected at least {count} "
                                         f"pieces of at most {PIECE} bytes, {size} in all")
        for n in range(1, found):
            with open(where / f"{stem}.{n}", "rb") as f:
                f.seek(-1, os.SEEK_END)
                if f.read(1) != b"\n":
                    raise benchlib.CommandFailed(f"{stem}.{n} does not end with a line feed")

    return check


def rows(ctx):
    data = ctx.inputs.lf()
    where = benchlib.run_dir(ctx.root, "at_most", [data])
    keep = (data.name,)
    count = -(-ctx.size // PIECE)
    vorn = Cmd([VORN, data.name, f"-s{PIECE // MIB}M", "--at-most", "-n$0A", "-z", "-q",
                f"-m{max(256, 2 * count)}"], where, keep=keep)
    peer = Cmd(["split", "-C", f"{PIECE // MIB}M", data.name], where, keep=keep)
    yield benchlib.ratio_result(f"`{vorn.text()}` vs `{peer.text()}`", 0.5, vorn, peer, ctx.runs,
                                expect_capped_pieces(where, data.name.upper(), ctx.size, count))


if __name__ == "__main__":
    benchlib.main(__import__(__name__))
