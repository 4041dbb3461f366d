#!/usr/bin/env python3
"""crlines against tr '\\n' '\\r' on the same file of LF-ended text lines, in the same run. Both
read the file on standard input and write a file beside it; their outputs must be the same
bytes (checked once, outside the timing)."""
import pathlib

import benchlib
from benchlib import CRLINES, Cmd


def rows(ctx):
    lf = ctx.inputs.lf()
    where = benchlib.run_dir(ctx.root, "crlines", [lf])
    ours = Cmd([CRLINES], where, stdin=lf, stdout=where / "out", keep=(lf.name,))
    peer = Cmd(["tr", "\n", "\r"], where, stdin=lf, stdout=where / "out", keep=(lf.name,))
    yield benchlib.ratio_result(f"`{ours.text()}` vs `{peer.text()}`", 0.25, ours, peer,
                                ctx.runs, lambda: same_as_tr(lf, where / "out"))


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
