#!/usr/bin/env python3
"""Each-occurrence runs (-W): vorn cutting the big file at 1000 marker lines against csplit(1)
doing the same, and a run of 20,000 short records into an existing output directory (-Oout)
against the same run into the current directory, where the names of the pieces cost nothing
to resolve."""
import benchlib
from benchlib import VORN, Cmd

RECORDS = 20000
# A run that resolves piece names in time quadratic in their number takes minutes here; it
# fails the row after this long instead of holding up the whole benchmark.
RECORDS_TIMEOUT = 60


def rows(ctx):
    yield marker_row(ctx)
    yield directory_row(ctx)


def marker_row(ctx):
    marked = ctx.inputs.marked()
    where = benchlib.run_dir(ctx.root, "each", [marked])
    keep = (marked.name,)
    ours = Cmd([VORN, marked.name, "-w", "-n#:", "-h", "-q", "-m2000"], where, keep=keep)
    peer = Cmd(["csplit", "-s", marked.name, "/^#:/", "{*}"], where, keep=keep)
    # The text before the first marker is a piece of its own.
    check = benchlib.expect_pieces(where, "MARKED", ctx.size, 1001, end_marks=True)
    return benchlib.ratio_result(f"`{ours.text()}` (1000 occurrences) vs `{peer.text()}`", 0.2,
                                 ours, peer, ctx.runs, check)


def directory_row(ctx):
    where = benchlib.run_dir(ctx.root, "records")
    records = where / "recs"
    records.write_bytes(b"".join(b"#:record %05d\r\n" % n for n in range(RECORDS)))
    (where / "out").mkdir()
    keep = ("recs", "out")
    args = [VORN, "recs", "-w", "-n#:", "-h", "-q", "-m30000"]
    into_out = Cmd(args + ["-Oout"], where, keep=keep, timeout=RECORDS_TIMEOUT)
    into_here = Cmd(args, where, keep=keep)
    check = benchlib.expect_pieces(where / "out", "RECS", records.stat().st_size, RECORDS,
                                   end_marks=True)
    return benchlib.ratio_result(
        f"`{into_out.text()}` ({RECORDS} pieces, out existing) vs `{into_here.text()}`", 1.2,
        into_out, into_here, ctx.runs, check)


if __name__ == "__main__":
    benchlib.main(__import__(__name__))
