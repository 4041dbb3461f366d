#!/usr/bin/env python3
"""Record files (--header): vorn cutting a CSV file of LF lines into pieces of 64 MiB, each
beginning with the header line, against split(1) doing the same with the shell pipeline users
write for it, and against the same vorn run without --header, which the header may slow by a
few per cent at most."""
import random

import benchlib
from benchlib import VORN, Cmd, MIB

HEADER = b"id,when,name,amount,note\n"
PIECE = 64 * MIB


def csv_block(size):
    """About size bytes of CSV rows ending with LF, quoted fields among them."""
    rng = random.Random(5)
    rows, total = [], 0
    while total < size:
        row = b"%d,2024-%02d-%02d,%s,%d.%02d,%s\n" % (
            total, rng.randint(1, 12), rng.randint(1, 28),
            bytes(rng.choices(b"abcdefghijklmnopqrstuvwxyz", k=rng.randint(3, 12))),
            rng.randint(0, 99999), rng.randint(0, 99),
            b'"%d, more or less"' % rng.randint(0, 999) if rng.random() < 0.3 else b"plain")
        rows.append(row)
        total += len(row)
    return b"".join(rows)


def write_csv(path, size):
    """size bytes: the header line, then rows, the last of them padded to end the file."""
    block = csv_block(4 * MIB)
    with open(path, "wb") as f:
        f.write(HEADER)
        left = size - len(HEADER)
        while left >= len(block):
            left -= f.write(block)
        left -= f.write(block[:block.rfind(b"\n", 0, left) + 1])
        if left:
            f.write(b"x" * (left - 1) + b"\n")


def expect_header_pieces(where, stem, size, count):
    """Every piece after the first holds the header in front of its share of the input."""

    def check():
        found, total = benchlib.count_pieces(where, stem)
        want = size + (found - 1) * len(HEADER)
        if total != want or found < max(2, count - 1):
            raise benchlib.CommandFailed(f"{stem}.N in {where}: {found} pieces, {total} bytes; "
                                         f"expected at least {count} pieces, {want} bytes")
        with open(where / f"{stem}.2", "rb") as f:
            if f.read(len(HEADER)) != HEADER:
                raise benchlib.CommandFailed(f"{stem}.2 does not begin with the header")

    return check


def rows(ctx):
    data = ctx.inputs._get("big.csv", lambda p: write_csv(p, ctx.size))
    where = benchlib.run_dir(ctx.root, "header", [data])
    keep = (data.name,)
    count = -(-ctx.size // PIECE)
    args = [VORN, data.name, f"-s{PIECE // MIB}M", "-n$0A", "-z", "-q", f"-m{max(256, count)}"]
    with_header = Cmd(args + ["--header"], where, keep=keep)
    without = Cmd(args, where, keep=keep)
    peer = Cmd(["sh", "-c", f"tail -n +2 {data.name} | split -C {PIECE // MIB}M "
                f"--filter='{{ head -n 1 {data.name}; cat; }} > $FILE'"], where, keep=keep)
    check = expect_header_pieces(where, "BIG", ctx.size, count)
    yield benchlib.ratio_result(f"`{with_header.text()}` vs `{peer.text()}`", 0.25, with_header,
                                peer, ctx.runs, check)
    yield benchlib.ratio_result(f"`{with_header.text()}` vs `{without.text()}`", 1.05,
                                with_header, without, ctx.runs, check)


if __name__ == "__main__":
    benchlib.main(__import__(__name__))
