#!/usr/bin/env python3
"""crlines against tr '\\n' '\\r' on the same file of LF-ended text lines, in the same run. Both
read the file on standard input and write a file beside it; their outputs must be the same
bytes (checked once, outside the timing)."""
import pathlib
import statistics

import benchlib
from benchlib import CRLINES, Cmd


def rows(ctx):
    lf = ctx.inputs.lf()
    where = benchlib.run_dir(ctx.root, "crlines", [lf])
    ours = Cmd([CRLINES], where, stdin=lf, stdout=where / "out", keep=(lf.name,))
    peer = Cmd(["tr", "\n", "\r"], where, stdin=lf, stdout=where / "out", keep=(lf.name,))
    result = benchlib.ratio_result(f"`{ours.text()}` vs `{peer.text()}`", 0.25, ours, peer,
                                   ctx.runs, lambda: same_as_tr(lf, where / "out"))
    result.detail += "; " + copy_floor(lf, where, ctx.runs)
    yield result


def copy_floor(lf, where, runs):
    """What it costs here to put the same number of bytes into a new file without a program
    touching them (cat lets the kernel copy the file): the floor under any filter's time, as
    the output's pages cost the system more than reading and converting the input."""
    cat = Cmd(["cat"], where, stdin=lf, stdout=where / "out", keep=(lf.name,))
    times = []
    for _ in range(runs):
        times.append(benchlib.timed(cat))
        benchlib.clean(cat)
    return f"`{cat.text()}` {statistics.median(times):.3f} s (median of {runs})"


def same_as_tr(lf, out):
    """Runs tr once beside crlines' output and compares the two."""
    expected = pathlib.Path(f"{out}.tr")
    benchlib.run_once(Cmd(["tr", "\n", "\r"], out.parent, stdin=lf, stdout=expected))
    same = benchlib.same_content(out, expected)
    expected.unlink()
    if not same:
        raise benchlib.CommandFailed("crlines and tr wrote different output")


if __name__ == "__main__":
    benchlib.main(__import__(__name__))
